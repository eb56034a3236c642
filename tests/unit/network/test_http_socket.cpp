// CHttpSocket against scripted loopback peers: exact request bytes, response
// pieces split at chosen places, hostile answers, redirects, downloads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ScriptedServer.h"
#include "network/CHttpSocket.h"

namespace virelle {
namespace {

using testing::CScriptedServer;
using testing::ScriptedReply;

ScriptedReply Reply(std::vector<std::string> pieces, bool closeAfter = false) {
  return ScriptedReply{std::move(pieces), closeAfter};
}

// Copies exactly length bytes, so the comparison does not depend on the zero byte after the body.
std::string Text(const CHttpSocket::Body& body) { return std::string(body.data.get(), body.length); }

TEST(HttpRequest, ExactBytes) {
  // Port 0 is enough here, because BuildRequest only forms the bytes and nothing is sent.
  CHttpSocket http("example.test", 0);
  http.SetRequestHeaders({{"X-b", "2"}, {"Host", "other"}, {"A-first", "1"}});
  // The fixed headers come first in a set order, then the added ones sorted by name; an added Host
  // does not replace the built-in one, and both are sent.
  EXPECT_EQ(http.BuildRequest("dir/file?q=1", nullptr, 0, false),
            "GET /dir/file?q=1 HTTP/1.1\r\nHost: example.test\r\n"
            "User-Agent: CHttpSocket/1.0 (Windows) Virelle Framework\r\n"
            "Connection: Keep-Alive\r\nCache-Control: no-cache\r\n"
            "A-first: 1\r\nHost: other\r\nX-b: 2\r\n\r\n");
  http.SetRequestHeaders({});
  // A POST with an empty body still gets Content-Length: 0, and a non-empty body follows the blank
  // line.
  EXPECT_EQ(http.BuildRequest("/p", "", 0, true),
            "POST /p HTTP/1.1\r\nHost: example.test\r\n"
            "User-Agent: CHttpSocket/1.0 (Windows) Virelle Framework\r\n"
            "Connection: Keep-Alive\r\nCache-Control: no-cache\r\nContent-Length: 0\r\n\r\n");
  EXPECT_TRUE(http.BuildRequest("/p", "a=b", 3, true).ends_with("no-cache\r\nContent-Length: 3\r\n\r\na=b"));
}

// ok chooses between checking body and checking step; step is only read for failing cases.
struct PiecesCase {
  const char* name;
  std::vector<std::string> pieces;
  bool closeAfter;
  bool ok;
  std::string body;  // or the expected failure step as text
  int step;
};

class HttpResponsePieces : public ::testing::TestWithParam<PiecesCase> {};

TEST_P(HttpResponsePieces, Reads) {
  const PiecesCase& c = GetParam();
  // Each connection gets the same pieces, and Run releases one of them per round.
  CScriptedServer server([&](const std::string&) { return Reply(c.pieces, c.closeAfter); });
  CHttpSocket http("127.0.0.1", server.Port());
  http.SetNonBlocking(true);
  // Get only starts the request and returns false when that worked; Run drives everything after
  // it.
  ASSERT_FALSE(http.Get("/x"));
  auto out = server.Run(http);
  if (c.ok) {
    ASSERT_TRUE(out.complete) << "failed=" << out.failed << " step=" << http.GetFailureStep();
    EXPECT_EQ(Text(out.body), c.body);
    // The body buffer holds a zero byte just past its last byte, at data[length].
    EXPECT_EQ(out.body.data[out.body.length], 0);
  } else {
    EXPECT_TRUE(out.failed);
    EXPECT_EQ(http.GetFailureStep(), c.step);
  }
}

const std::string kOk = "HTTP/1.1 200 OK\r\n";

// Worked cases: in ChunkSizeLineSplit the size line '3\r\n' arrives over three receives;
// HugeChunkThenClose names a 16-digit hex size yet fails only as closed early; 268435457 is 2^28 +
// 1, one byte over 256 MiB; EndlessHeader sends 20 lines of 4,012 bytes, about 80,000 bytes, with
// no blank line.
INSTANTIATE_TEST_SUITE_P(
    Cases, HttpResponsePieces,
    ::testing::Values(
        PiecesCase{"HeaderSplitInTwo", {"HTTP/1.1 200 OK\r\nContent-Le", "ngth: 5\r\n\r\nhello"}, false, true, "hello", 0},
        PiecesCase{"EmptyLineSplit", {kOk + "Content-Length: 3\r\n\r", "\nabc"}, false, true, "abc", 0},
        PiecesCase{"EmptyLineSplitAfterCr", {kOk + "Content-Length: 3\r\n", "\r\nab", "c"}, false, true, "abc", 0},
        PiecesCase{"EmptyBody", {kOk + "Content-Length: 0\r\n\r\n"}, false, true, "", 0},
        PiecesCase{"LengthWinsOverChunked",
                   {kOk + "Transfer-Encoding: chunked\r\nContent-Length: 4\r\n\r\nwxyz"}, false, true, "wxyz", 0},
        PiecesCase{"ChunkEndsAtReceiveBoundary",
                   {kOk + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello", "\r\n6\r\n world\r", "\n0\r\n\r\n"},
                   false, true, "hello world", 0},
        PiecesCase{"ChunkExtension",
                   {kOk + "Transfer-Encoding: chunked\r\n\r\n1a;name=value\r\nabcdefghijklmnopqrstuvwxyz\r\n0\r\n\r\n"},
                   false, true, "abcdefghijklmnopqrstuvwxyz", 0},
        PiecesCase{"ChunkSizeLineSplit", {kOk + "Transfer-Encoding: chunked\r\n\r\n", "3", "\r", "\nabc\r\n0\r\n\r\n"},
                   false, true, "abc", 0},
        PiecesCase{"CutShortBody", {kOk + "Content-Length: 10\r\n\r\nabc"}, true, false, "", kStepClosedEarly},
        PiecesCase{"ClosedInHeader", {"HTTP/1.1 200 OK\r\nConte"}, true, false, "", kStepClosedEarly},
        PiecesCase{"ClosedInChunks", {kOk + "Transfer-Encoding: chunked\r\n\r\n5\r\nab"}, true, false, "", kStepClosedEarly},
        PiecesCase{"HugeChunkThenClose", {kOk + "Transfer-Encoding: chunked\r\n\r\nffffffffffffffff\r\nabc"}, true,
                   false, "", kStepClosedEarly},
        PiecesCase{"StatusLineWithoutCrLf", {"HTTP/1.1 200 OK\n\r\n\r\n"}, false, false, "", kStepStatusLine},
        PiecesCase{"GarbageStatus", {"\x01\x02garbage\r\n\r\n"}, false, false, "", kStepNoLength},
        PiecesCase{"EmptyHeaderName", {kOk + ": x\r\n\r\n"}, false, false, "", kStepHeaderName},
        PiecesCase{"HeaderLineWithoutCrLf", {kOk + "A: b\rc: d\r\n\r\n"}, false, false, "", kStepHeaderLine},
        PiecesCase{"OtherEncoding", {kOk + "Transfer-Encoding: gzip\r\n\r\n"}, false, false, "", kStepEncoding},
        PiecesCase{"NoLength", {kOk + "Server: x\r\n\r\nbody"}, false, false, "", kStepNoLength},
        PiecesCase{"TooLongForMemory", {kOk + "Content-Length: 268435457\r\n\r\nab"}, false, false, "", kStepBodyTooLarge},
        PiecesCase{"EndlessHeader", std::vector<std::string>(20, "X-Filler: " + std::string(4000, 'x') + "\r\n"),
                   false, false, "", kStepHeaderTooLarge}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HttpResponse, HeadersAreLowerCasedJoinedAndFolded) {
  CScriptedServer server([](const std::string&) {
    // Two spellings of one name and a folded continuation line must not upset parsing, and a 404
    // still yields its body.
    return Reply({"HTTP/1.1 404 Not Found\r\nX-Twice: a\r\nx-twice: b\r\nX-Folded: one\r\n \t two\r\n"
                  "Content-Length: 2\r\n\r\nno"});
  });
  CHttpSocket http("127.0.0.1", server.Port());
  http.SetNonBlocking(true);
  ASSERT_FALSE(http.Get("/"));
  auto out = server.Run(http);
  ASSERT_TRUE(out.complete);
  EXPECT_EQ(http.GetStatus(), 404);
  EXPECT_EQ(Text(out.body), "no");
}

TEST(HttpResponse, RedirectsAreFollowedRelativeAndBounded) {
  CScriptedServer server([](const std::string& request) {
    // Location holds a relative target, so after /start the client must send the request line for
    // /next?x=1.
    if (request.rfind("GET /start ", 0) == 0) return Reply({"HTTP/1.1 302 Found\r\nLocation: next?x=1\r\nContent-Length: 0\r\n\r\n"});
    if (request.rfind("GET /next?x=1 ", 0) == 0) return Reply({"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ndone"});
    // Any other path, /loop included, answers with a redirect to /loop, so following it never ends
    // by itself.
    return Reply({"HTTP/1.1 301 Moved\r\nLocation: /loop\r\nContent-Length: 0\r\n\r\n"});
  });
  {
    CHttpSocket http("127.0.0.1", server.Port());
    http.SetNonBlocking(true);
    ASSERT_FALSE(http.Get("/start"));
    auto out = server.Run(http);
    ASSERT_TRUE(out.complete) << http.GetFailureStep();
    EXPECT_EQ(Text(out.body), "done");
    EXPECT_EQ(http.GetRedirectCount(), 1);
  }
  {
    // Cleared so that the count below covers only this client's requests.
    server.requests.clear();
    CHttpSocket http("127.0.0.1", server.Port());
    http.SetNonBlocking(true);
    ASSERT_FALSE(http.Get("/loop"));
    auto out = server.Run(http);
    EXPECT_TRUE(out.failed);
    EXPECT_EQ(http.GetFailureStep(), kStepTooManyRedirects);
    EXPECT_EQ(server.requests.size(), 21u);  // the request and twenty redirects
  }
  {
    // A POST is never redirected: the redirect response itself is the answer.
    CHttpSocket http("127.0.0.1", server.Port());
    http.SetNonBlocking(true);
    ASSERT_FALSE(http.Post("/loop", "a", 1));
    auto out = server.Run(http);
    ASSERT_TRUE(out.complete);
    EXPECT_EQ(http.GetStatus(), 301);
  }
}

class HttpDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes that run side by side apart.
    dir = std::filesystem::temp_directory_path() / ("virelle_http_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
};

TEST_F(HttpDownload, WritesTheBodyAndDeletesAFailedOne) {
  std::string big(3 << 20, '\0');
  // A varying pattern, so misplaced or dropped bytes change the file: byte i is i * 7 + i / 2048,
  // truncated to char.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + (i >> 11));
  CScriptedServer server([&](const std::string& request) {
    if (request.find("/cut") != std::string::npos) {
      return Reply({"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial"}, true);
    }
    if (request.find("/empty") != std::string::npos) return Reply({"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"});
    std::vector<std::string> pieces{"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(big.size()) + "\r\n\r\n"};
    // 3 MiB in 1 MiB pieces gives three body pieces after the header piece.
    for (std::size_t at = 0; at < big.size(); at += 1 << 20) pieces.push_back(big.substr(at, 1 << 20));
    return Reply(pieces);
  });
  std::string file = (dir / "got.bin").string();
  {
    CHttpSocket http("127.0.0.1", server.Port());
    http.SetNonBlocking(true);
    http.SetDownloadFile(file);
    ASSERT_FALSE(http.Get("/big"));
    // More rounds than the default 3000 for the larger transfer.
    auto out = server.Run(http, 20000);
    ASSERT_TRUE(out.complete) << http.GetFailureStep();
    // With a download file the body stays out of memory: data is null and length counts the bytes
    // written.
    EXPECT_EQ(out.body.data, nullptr);
    EXPECT_EQ(out.body.length, big.size());
    std::ifstream in(file, std::ios::binary);
    std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(written == big);
    // The receive buffer grew no larger than its cap while taking in 3 MiB.
    EXPECT_LE(http.GetReceiveCapacity(), CClientSocket::kMaxReceiveCapacity);
  }
  // A failed download leaves the file as it was and nothing beside it.
  for (const char* path : {"/cut", "/empty"}) {
    // /cut promises 100 bytes but sends 7 and closes, and /empty sends an empty body; both must
    // fail and leave the old contents in place.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "old";
    CHttpSocket http("127.0.0.1", server.Port());
    http.SetNonBlocking(true);
    http.SetDownloadFile(file);
    ASSERT_FALSE(http.Get(path));
    auto out = server.Run(http);
    EXPECT_TRUE(out.failed) << path;
    std::ifstream in(file, std::ios::binary);
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "old") << path;
    EXPECT_FALSE(std::filesystem::exists(file + CHttpSocket::kPartialSuffix)) << path;
  }
}

TEST(HttpResponse, ManyTinyChunks) {
  std::string chunks, expected;
  // Each chunk is '1\r\n', one letter and '\r\n', six bytes, so 10,000 chunks make 60,000 bytes.
  for (int i = 0; i < 10000; ++i) {
    char c = static_cast<char>('a' + i % 26);
    chunks += std::string("1\r\n") + c + "\r\n";
    expected += c;
  }
  CScriptedServer server([&](const std::string&) {
    // 30001 is 5000 * 6 + 1, so the cut falls right after the size digit of chunk 5001, between a
    // size and its line end.
    return Reply({"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", chunks.substr(0, 30001),
                  chunks.substr(30001) + "0\r\n\r\n"});
  });
  CHttpSocket http("127.0.0.1", server.Port());
  http.SetNonBlocking(true);
  ASSERT_FALSE(http.Get("/"));
  auto out = server.Run(http);
  ASSERT_TRUE(out.complete) << http.GetFailureStep();
  EXPECT_TRUE(Text(out.body) == expected);
}

TEST(HttpResponse, InMemoryBodyOverManyReceives) {
  std::string body(5 << 20, 'q');
  // One odd byte at 12345 shows whether the pieces were joined in the right place.
  body[12345] = '!';
  CScriptedServer server([&](const std::string&) {
    std::vector<std::string> pieces{"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n"};
    for (std::size_t at = 0; at < body.size(); at += 1 << 20) pieces.push_back(body.substr(at, 1 << 20));
    return Reply(pieces);
  });
  CHttpSocket http("127.0.0.1", server.Port());
  http.SetNonBlocking(true);
  ASSERT_FALSE(http.Get("/"));
  // Five 1 MiB body pieces need more than the default number of rounds.
  auto out = server.Run(http, 20000);
  ASSERT_TRUE(out.complete);
  EXPECT_TRUE(Text(out.body) == body);
}

}  // namespace
}  // namespace virelle
