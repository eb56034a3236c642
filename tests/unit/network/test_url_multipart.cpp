// URL splitting and path normalisation, relative redirects, the multipart body,
// and password masking in the script log.
#include <gtest/gtest.h>

#include "interpreter/CScriptLog.h"
#include "network/CMimeMultiPart.h"
#include "network/CUrl.h"
#include "script/CScriptBlock.h"

namespace virelle {
namespace {

// Expected parts of one URL. Port 0 stands both for "no port given" and for a port that was
// rejected, as with 99999.
struct UrlCase {
  const char* url;
  const char* scheme;
  const char* host;
  std::uint16_t port;
  const char* requestPath;
};

// The cases show that "." and ".." segments are removed from the path but not from the query. A
// URL with no "/" after the host yields empty parts, even for the scheme. A missing scheme still
// yields a host and path.
TEST(Url, SplitsAndNormalises) {
  const UrlCase cases[] = {
      {"http://example.test/a/./b/../c/", "http://", "example.test", 0, "/a/c/"},
      {"http://h:8080/x/y.php?a=1&b=/../", "http://", "h", 8080, "/x/y.php?a=1&b=/../"},
      {"https://h/", "https://", "h", 0, "/"},
      {"http://h", "", "", 0, ""},               // no "/" after the host: nothing
      {"h/p", "", "h", 0, "/p"},                 // no scheme
      {"http://h/../../x", "http://", "h", 0, "x"},  // ".." may remove the leading empty segment
      {"http://[::1]:81/p", "http://", "[::1]", 81, "/p"},
      {"http://h:99999/p", "http://", "h", 0, "/p"},
      {"http://h/\x83\x5c/./z", "http://", "h", 0, "/\x83\x5c/z"},  // a Shift_JIS trail byte is no separator
  };
  for (const UrlCase& c : cases) {
    CUrl url(c.url);
    EXPECT_EQ(url.GetScheme(), c.scheme) << c.url;
    EXPECT_EQ(url.GetHost(), c.host) << c.url;
    EXPECT_EQ(url.GetPort(), c.port) << c.url;
    // Each failed expectation prints the URL under test, so a failing case can be told apart
    // within the loop.
    EXPECT_EQ(url.GetRequestPath(), c.requestPath) << c.url;
  }
  // The scheme is compared without regard to case, so "HTTPS" still counts as secure.
  EXPECT_TRUE(CUrl("HTTPS://h/").IsSecure());
  EXPECT_FALSE(CUrl("http://h/").IsSecure());
}

TEST(Url, ResolvesRelativeLocations) {
  EXPECT_EQ(CUrl::ResolveLocation("http://o/p", "http://", "h", 81, "/a/b"), "http://o/p");
  EXPECT_EQ(CUrl::ResolveLocation("/x?y", "http://", "h", 81, "/a/b"), "http://h:81/x?y");
  // A relative location replaces the last segment of the base path, and the base's query is
  // ignored first. So "/a/b?q=/z" plus "c/d" gives "/a/c/d", not a path under "/z".
  EXPECT_EQ(CUrl::ResolveLocation("c/d", "https://", "h", 443, "/a/b?q=/z"), "https://h:443/a/c/d");
  // "//" takes only the current scheme and adds no port. The case below shows that an explicit
  // port is written even when it is 80, and that a base without a leading "/" resolves from the
  // root.
  EXPECT_EQ(CUrl::ResolveLocation("//o/p", "https://", "h", 443, "/"), "https://o/p");
  EXPECT_EQ(CUrl::ResolveLocation("c", "http://", "h", 80, "b"), "http://h:80/c");
}

// Each part is written as "--boundary\r\n", its header, an empty line, the body and "\r\n". The
// body ends with "--boundary--\r\n". A binary body keeps its zero byte, and an empty body still
// gets its separating empty line.
TEST(MultiPart, BodyLayout) {
  std::vector<CMimeMultiPart> parts;
  parts.emplace_back("Content-Disposition: form-data; name=\"a\"", "text");
  parts.emplace_back("Content-Disposition: form-data; name=\"f\"; filename=\"x.bin\"", std::vector<char>{'\0', 'b'}, true);
  parts.emplace_back("Content-Disposition: form-data; name=\"e\"", "");
  CBinaryStream stream;
  // With the `With` variant the caller fixes the boundary, here "123", so the exact bytes can be
  // compared.
  WriteMultiPartBodyWith("123", stream, parts);
  std::vector<char> bytes = StreamBytes(stream);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
            std::string("--123\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\ntext\r\n"
                        "--123\r\nContent-Disposition: form-data; name=\"f\"; filename=\"x.bin\"\r\n\r\n") +
                std::string("\0b", 2) +
                "\r\n--123\r\nContent-Disposition: form-data; name=\"e\"\r\n\r\n\r\n--123--\r\n");
  std::string boundary;
  CBinaryStream timed;
  // Without a given boundary, one is generated and reported back. It must be non-empty and made of
  // decimal digits only.
  WriteMultiPartBody(boundary, timed, parts);
  EXPECT_FALSE(boundary.empty());
  EXPECT_EQ(boundary.find_first_not_of("0123456789"), std::string::npos);
}

// In httppost, value<n> is secret when key<n> names a password, and "Password" and "pass" both
// count. "valuex" has no matching key, and the key attribute itself is never masked.
TEST(ScriptLog, PasswordsAreSecret) {
  CScriptBlock post(CScriptBlock::TYPE_TAG, 1, "httppost",
                    {{"key0", "user"}, {"value0", "me"}, {"key1", "Password"}, {"value1", "pw"}, {"key2", "pass"},
                     {"value2", "pw"}, {"valuex", "v"}});
  EXPECT_FALSE(CScriptLog::IsSecret(post, "value0"));
  EXPECT_TRUE(CScriptLog::IsSecret(post, "value1"));
  EXPECT_TRUE(CScriptLog::IsSecret(post, "value2"));
  EXPECT_FALSE(CScriptLog::IsSecret(post, "valuex"));
  EXPECT_FALSE(CScriptLog::IsSecret(post, "key1"));
  // For unison the attribute named "pass" is secret by itself. In httpget a key of "pass" does not
  // hide its value.
  CScriptBlock unison(CScriptBlock::TYPE_TAG, 1, "unison", {{"pass", "pw"}, {"id", "me"}});
  EXPECT_TRUE(CScriptLog::IsSecret(unison, "pass"));
  EXPECT_FALSE(CScriptLog::IsSecret(unison, "id"));
  CScriptBlock get(CScriptBlock::TYPE_TAG, 1, "httpget", {{"key0", "pass"}, {"value0", "x"}});
  EXPECT_FALSE(CScriptLog::IsSecret(get, "value0"));
}

}  // namespace
}  // namespace virelle
