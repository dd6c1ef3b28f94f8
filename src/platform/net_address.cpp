// What the desktop (libcurl) and browser (fetch) transports share: address checks, the host a
// log line may name, and the text of a refused status. The transports themselves live in
// net_curl.cpp and web/net_fetch.cpp.
#include "platform/net_curl.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace ob::net {
namespace {

bool starts_with_nocase(const std::string& text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

}  // namespace

Result<void> check_url(const std::string& url, const HttpLimits& limits) {
  if (url.empty()) return Result<void>::failure("no address configured");
  if (starts_with_nocase(url, "https://")) return Result<void>::success();
  if (starts_with_nocase(url, "http://")) {
    if (limits.allow_insecure_http) return Result<void>::success();
    return Result<void>::failure("plain http is refused; use an https address");
  }
  return Result<void>::failure("unsupported address; only https is accepted");
}

std::string log_target(const std::string& url) {
  std::string rest = url;
  if (const auto scheme = rest.find("://"); scheme != std::string::npos) rest.erase(0, scheme + 3);
  rest = rest.substr(0, rest.find_first_of("?#"));
  const auto slash = rest.find('/');
  const auto at = rest.rfind('@', slash);
  if (at != std::string::npos) rest.erase(0, at + 1);
  return rest;
}

std::string status_error(long status) {
  if (status >= 300 && status < 400) return "HTTP " + std::to_string(status) + " (redirects are not followed)";
  return "HTTP " + std::to_string(status);
}

}  // namespace ob::net
