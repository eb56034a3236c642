/*
 * Splits a URL string for CUrl into scheme (with "://"), host, port text and query (with "?"). The
 * path is normalised and stored in the CFileName base as Shift_JIS with "/" separators. Two static
 * helpers normalise "." and ".." path segments and turn a location into an absolute URL on a given
 * scheme, host and port.
 */
#include "network/CUrl.h"

#include <vector>

#include "system/Charset.h"

namespace virelle {

namespace {

std::size_t SchemeEnd(const std::string& url) {
  std::size_t p = url.find("://");
  return p == std::string::npos ? 0 : p + 3;
}

std::size_t PathStart(const std::string& url) { return url.find('/', SchemeEnd(url)); }

// The path without its query, normalised; with no path start it is empty.
std::string PathOf(const std::string& url, std::size_t pathStart) {
  if (pathStart == std::string::npos) return {};
  std::size_t query = url.find('?', pathStart);
  return CUrl::NormalisePath(url.substr(pathStart, query == std::string::npos ? std::string::npos
                                                                               : query - pathStart));
}

}  // namespace

CUrl::CUrl(const std::string& url) : CUrl(url, PathStart(url)) {}

CUrl::CUrl(const std::string& url, std::size_t pathStart)
    : CFileName(PathOf(url, pathStart), CHARSET_SJIS, '/') {
  // With no "/" after the host, the constructor stops here, so scheme, host, port and query all
  // stay empty.
  if (pathStart == std::string::npos) return;
  std::size_t schemeEnd = SchemeEnd(url);
  m_scheme = url.substr(0, schemeEnd);
  m_host = url.substr(schemeEnd, pathStart - schemeEnd);
  // A bracketed IPv6 literal keeps its colons; the port follows the bracket.
  std::size_t colon = m_host.find(':', m_host.size() > 0 && m_host[0] == '[' ? m_host.find(']') : 0);
  if (colon != std::string::npos) {
    m_port = m_host.substr(colon + 1);
    m_host.resize(colon);
  }
  // Searched from the path start, so the query keeps its leading "?".
  std::size_t query = url.find('?', pathStart);
  if (query != std::string::npos) m_query = url.substr(query);
}

// Reads leading digits and stops at the first other character: "8080x" gives 8080, "" gives 0, and
// "70000" gives 0.
std::uint16_t CUrl::GetPort() const {
  unsigned long value = 0;
  for (char c : m_port) {
    if (c < '0' || c > '9') break;
    value = value * 10 + static_cast<unsigned long>(c - '0');
    if (value > 65535) return 0;
  }
  return static_cast<std::uint16_t>(value);
}

bool CUrl::IsSecure() const { return LowerAscii(m_scheme) == "https://"; }

// "/a/./b/../c" closes the segments "", "a", ".", "b", ".." and "c". The kept list is "", "a",
// "c", which joins to "/a/c". The empty first segment is what keeps the leading "/". "/a/" keeps
// "" and "a", then adds the "/" back.
std::string CUrl::NormalisePath(const std::string& path) {
  std::vector<std::string> kept;
  std::string segment;
  auto close = [&] {
    if (segment == ".") {
    } else if (segment == "..") {
      if (!kept.empty()) kept.pop_back();
    } else {
      kept.push_back(segment);
    }
    segment.clear();
  };
  for (std::size_t i = 0; i < path.size();) {
    // Only a single-byte "/" separates segments; a multi-byte character is appended whole.
    std::size_t n = CharLengthAt(path, i, CHARSET_SJIS);
    if (n == 1 && path[i] == '/') {
      close();
    } else {
      segment.append(path, i, n);
    }
    i += n;
  }
  // No Shift_JIS trail byte is a "/", so a final "/" is always a separator.
  bool trailing = !path.empty() && path.back() == '/';
  if (!trailing) close();
  std::string out;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '/';
    out += kept[i];
  }
  if (trailing) out += '/';
  return out;
}

std::string CUrl::ResolveLocation(const std::string& location, const std::string& scheme,
                                  const std::string& host, std::uint16_t port,
                                  const std::string& basePath) {
  if (location.find("://") != std::string::npos) return location;
  std::string origin = scheme.empty() ? std::string("http://") : scheme;
  if (location.rfind("//", 0) == 0) return origin + location.substr(2);
  origin += host;
  if (port != 0) origin += ":" + std::to_string(port);
  if (!location.empty() && location[0] == '/') return origin + location;
  // Relative to the folder of the current path (its query left behind).
  std::string folder = basePath.substr(0, basePath.find('?'));
  std::size_t slash = folder.rfind('/');
  folder = slash == std::string::npos ? "/" : folder.substr(0, slash + 1);
  // A base path without a leading "/", such as "dir/page", still yields "/dir/".
  if (folder.empty() || folder[0] != '/') folder.insert(0, "/");
  return origin + folder + location;
}

}  // namespace virelle
