// The browser's HTTP transport in place of libcurl: one synchronous XMLHttpRequest on the
// service's worker thread (a Web Worker when threads are on; with threads off the worker runs
// its jobs on the page's thread, where a browser allows no timeout on such a request). The
// same checks and limits as the desktop's transport: https only unless allowed, the body size
// bounded, redirects refused; TLS is the browser's own.
#include <emscripten.h>

#include <cctype>
#include <cstdlib>
#include <string>

#include "platform/net_curl.hpp"

namespace ob::net {
namespace {

// Returns the HTTP status, or 0 with *error set. Bodies travel as bytes both ways.
// clang-format off
EM_JS(int, orebase_xhr, (const char* method, const char* url, const char* headers, const char* body,
                         int body_length, int timeout_ms, int max_body, char** out_body, int* out_length,
                         char** out_etag, char** out_error), {
  function give(text) {
    var length = lengthBytesUTF8(text) + 1;
    var at = _malloc(length);
    stringToUTF8(text, at, length);
    return at;
  }
  var address = UTF8ToString(url);
  try {
    var xhr = new XMLHttpRequest();
    xhr.open(UTF8ToString(method), address, false);
    if (typeof WorkerGlobalScope !== 'undefined' && timeout_ms > 0) xhr.timeout = timeout_ms;
    xhr.overrideMimeType('text/plain; charset=x-user-defined');
    var lines = UTF8ToString(headers).split('\n');
    for (var i = 0; i < lines.length; i++) {
      var colon = lines[i].indexOf(':');
      if (colon > 0) xhr.setRequestHeader(lines[i].substring(0, colon).trim(), lines[i].substring(colon + 1).trim());
    }
    xhr.send(body_length > 0 ? HEAPU8.slice(body, body + body_length) : null);
    if (xhr.responseURL && xhr.responseURL !== new URL(address, location.href).href) {
      HEAP32[out_error >> 2] = give('HTTP 302 (redirects are not followed)');
      return 0;
    }
    var text = xhr.responseText || String();
    if (text.length > max_body) {
      HEAP32[out_error >> 2] = give('reply larger than ' + max_body + ' bytes');
      return 0;
    }
    var at = _malloc(text.length + 1);
    for (var k = 0; k < text.length; k++) HEAPU8[at + k] = text.charCodeAt(k) & 255;
    HEAPU8[at + text.length] = 0;
    HEAP32[out_body >> 2] = at;
    HEAP32[out_length >> 2] = text.length;
    var etag = xhr.getResponseHeader('ETag');
    if (etag) HEAP32[out_etag >> 2] = give(etag);
    return xhr.status || 0;
  } catch (e) {
    HEAP32[out_error >> 2] = give(e && e.name === 'TimeoutError' ? 'request timed out' : 'could not reach the server');
    return 0;
  }
});
// clang-format on

std::string take(char* text) {
  if (!text) return {};
  std::string out(text);
  std::free(text);
  return out;
}

}  // namespace

std::string form_escape(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

Result<HttpResponse> perform(const HttpRequest& request, const HttpLimits& limits,
                             const std::atomic<bool>& stopping, const std::vector<std::string>&) {
  if (auto checked = check_url(request.url, limits); !checked) return Result<HttpResponse>::failure(checked.error());
  if (request.method != "GET" && request.method != "POST" && request.method != "PUT")
    return Result<HttpResponse>::failure("unsupported HTTP method");
  if (stopping) return Result<HttpResponse>::failure("request cancelled");
  std::string headers;
  for (const auto& line : request.headers) headers += line + "\n";
  char* body = nullptr;
  char* etag = nullptr;
  char* error = nullptr;
  int length = 0;
  const long timeout = limits.timeout_ms > 0 ? limits.timeout_ms : 1;
  const int status = orebase_xhr(request.method.c_str(), request.url.c_str(), headers.c_str(), request.body.data(),
                                 static_cast<int>(request.body.size()), static_cast<int>(timeout),
                                 static_cast<int>(limits.max_body_bytes), &body, &length, &etag, &error);
  if (status == 0) {
    std::free(body);
    std::free(etag);
    // Browser messages never quote the address, so there is no secret to hide.
    return Result<HttpResponse>::failure(error ? take(error) : std::string("could not reach the server"));
  }
  HttpResponse response;
  response.status = status;
  if (body) response.body.assign(body, static_cast<size_t>(length));
  std::free(body);
  response.etag = take(etag);
  return Result<HttpResponse>::success(std::move(response));
}

}  // namespace ob::net
