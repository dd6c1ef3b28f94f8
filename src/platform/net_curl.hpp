#pragma once
// Blocking HTTP exchange over libcurl with the safety settings every online
// service shares: TLS verification, bounded time and body size, no redirects.
// Runs on a service's worker thread, never on the main thread.
#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/net_result.hpp"

namespace ob::net {

struct HttpLimits {
  long connect_timeout_ms = 5000;
  long timeout_ms = 10000;
  std::size_t max_body_bytes = 1 << 20;
  bool allow_insecure_http = false;
  // A PEM bundle of the authorities to trust instead of the system's (a service with a private
  // authority); empty for the system's.
  std::string ca_file;
};

struct HttpRequest {
  std::string method = "GET";  // GET, PUT or POST
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::string body;
};

struct HttpResponse {
  long status = 0;
  std::string body;
  std::string etag;  // empty when the reply had none
};

// Checks the scheme against the limits: https always, http only when allowed.
Result<void> check_url(const std::string& url, const HttpLimits& limits);

// Transport failures (refused, timed out, cut off, too large) are errors; any
// HTTP status comes back as a response for the caller to judge. Every text in
// `secrets` is replaced by "***" in error messages, in case a library message
// ever quotes the address.
Result<HttpResponse> perform(const HttpRequest& request, const HttpLimits& limits,
                             const std::atomic<bool>& stopping,
                             const std::vector<std::string>& secrets = {});

// "host/path" of an address for log lines: no scheme, no user name or password, no query (the
// tree's token travels there) and no fragment.
std::string log_target(const std::string& url);

// Error text for a status that is not a plain success (2xx).
std::string status_error(long status);

// application/x-www-form-urlencoded escaping (RFC 3986 unreserved kept).
std::string form_escape(const std::string& text);

}  // namespace ob::net
