#pragma once
// A URL split into scheme, host, port, normalised path and query. The path is
// kept by the CFileName base with "/" as its separator.
#include <cstdint>
#include <string>

#include "system/CFileName.h"

namespace virelle {

class CUrl : public CFileName {
 public:
  explicit CUrl(const std::string& url);

  const std::string& GetScheme() const { return m_scheme; }
  const std::string& GetHost() const { return m_host; }
  // The port text as a decimal number; 0 when absent (or not a port).
  std::uint16_t GetPort() const;
  const std::string& GetPortText() const { return m_port; }
  const std::string& GetQuery() const { return m_query; }
  // The normalised path followed by the query.
  std::string GetRequestPath() const { return GetPath() + m_query; }
  // "https://" in any letter case.
  bool IsSecure() const;

  // Splits at "/", drops "." segments, lets ".." remove the last kept one, and
  // keeps a trailing "/". Shift_JIS characters are never split.
  static std::string NormalisePath(const std::string& path);

  // `location` (absolute, scheme-relative "//host/...", absolute-path "/..." or
  // relative to the folder of `basePath`) made into an absolute URL on the
  // given scheme, host and port.
  static std::string ResolveLocation(const std::string& location, const std::string& scheme,
                                     const std::string& host, std::uint16_t port,
                                     const std::string& basePath);

 private:
  CUrl(const std::string& url, std::size_t pathStart);

  std::string m_scheme;
  std::string m_host;
  std::string m_port;
  std::string m_query;
};

}  // namespace virelle
