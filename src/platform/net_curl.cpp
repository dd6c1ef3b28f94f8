/*
 * Runs one blocking HTTP exchange per call and turns the outcome into either a response or an
 * error text. The address is checked before a libcurl handle is made; options are then set, and
 * the transfer is driven in short waits so a stop flag can end it. Body bytes collect in a buffer
 * on the caller's stack, which the write callback caps, and move into the response only after
 * success. Transport error texts pass through secret replacement on the way out.
 */
#include "platform/net_curl.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

namespace ob::net {
namespace {

// Each entry point calls this before other libcurl work; call_once makes threads arriving together
// wait until the one initialisation has finished.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
  std::string body;
  std::size_t max_body = 0;
  bool too_large = false;
};

// Checks the size before appending, so the body never grows past max_body: with a limit of 10 and
// 8 bytes held, a chunk of 2 is kept and a chunk of 3 ends the transfer.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t length = size * count;
  if (transfer->body.size() + length > transfer->max_body) {
    transfer->too_large = true;
    return 0;  // anything but `length` aborts the transfer
  }
  transfer->body.append(data, length);
  return length;
}

// Drives one transfer, waking every 50 ms so that a stopping service never
// waits for a slow peer. Returns the transfer's own result code.
CURLcode run_transfer(CURL* handle, const std::atomic<bool>& stopping, bool& cancelled) {
  CURLM* multi = curl_multi_init();
  if (!multi) return CURLE_OUT_OF_MEMORY;
  if (curl_multi_add_handle(multi, handle) != CURLM_OK) {
    curl_multi_cleanup(multi);
    return CURLE_OUT_OF_MEMORY;
  }
  CURLcode code = CURLE_OK;
  int running = 1;
  while (running > 0) {
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      code = CURLE_RECV_ERROR;
      break;
    }
    if (running == 0) break;
    // Tested after the perform step, so a transfer that has just finished still counts as
    // finished. On cancellation code stays CURLE_OK, so the caller must look at cancelled first.
    if (stopping) {
      cancelled = true;
      break;
    }
    curl_multi_poll(multi, nullptr, 0, 50, nullptr);
  }
  if (running == 0) {
    int left = 0;
    // The result is copied out here because removing the handle from the multi invalidates its
    // messages.
    while (CURLMsg* message = curl_multi_info_read(multi, &left))
      if (message->msg == CURLMSG_DONE && message->easy_handle == handle) code = message->data.result;
  }
  curl_multi_remove_handle(multi, handle);
  curl_multi_cleanup(multi);
  return code;
}

std::string redact(std::string text, const std::vector<std::string>& secrets) {
  for (const auto& secret : secrets) {
    if (secret.empty()) continue;
    // The search resumes after the three asterisks just written, so a secret that itself consists
    // of asterisks cannot match its own replacement forever. Empty secrets are skipped because
    // they match everywhere.
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3))
      text.replace(at, secret.size(), "***");
  }
  return text;
}

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

// Escapes by length, with a space becoming %20 rather than a plus: "a b&c" gives "a%20b%26c".
std::string form_escape(const std::string& text) {
  global_init();
  char* escaped = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
  if (!escaped) return {};
  std::string out(escaped);
  curl_free(escaped);
  return out;
}

Result<HttpResponse> perform(const HttpRequest& request, const HttpLimits& limits,
                             const std::atomic<bool>& stopping, const std::vector<std::string>& secrets) {
  if (auto checked = check_url(request.url, limits); !checked) return Result<HttpResponse>::failure(checked.error());
  global_init();
  std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
  if (!handle) return Result<HttpResponse>::failure("could not start an HTTP request");
  CURL* h = handle.get();

  Transfer transfer;
  transfer.max_body = limits.max_body_bytes;
  char error_buffer[CURL_ERROR_SIZE] = {};

  std::unique_ptr<curl_slist, ListDeleter> headers;
  auto add_header = [&headers](const std::string& line) {
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    if (grown) {
      // Appending to a non-empty list returns the same head, so ownership is released first; a
      // bare reset would free the list it is about to hold.
      headers.release();
      headers.reset(grown);
    }
  };
  for (const auto& line : request.headers) add_header(line);
  add_header("Expect:");  // no 100-continue round trip for small bodies

  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, limits.allow_insecure_http ? "http,https" : "https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // Zero would select libcurl's own default here and no limit at all on the next line, hence the
  // floor of 1 ms.
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, std::max(1L, limits.connect_timeout_ms));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, std::max(1L, limits.timeout_ms));
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!limits.ca_file.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, limits.ca_file.c_str());
  curl_easy_setopt(h, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  curl_easy_setopt(h, CURLOPT_USERAGENT, "orebase");
  // Refuses a reply early when its declared length is too big; on_body covers replies that declare
  // none.
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_body_bytes));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

  if (request.method == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "POST" || request.method == "PUT") {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    if (request.method == "PUT") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "PUT");
    // libcurl keeps this pointer without copying, so request.body must stay unchanged until the
    // transfer ends. The explicit size lets bodies contain zero bytes.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  } else {
    return Result<HttpResponse>::failure("unsupported HTTP method");
  }

  bool cancelled = false;
  const CURLcode code = run_transfer(h, stopping, cancelled);
  if (cancelled) return Result<HttpResponse>::failure("request cancelled");
  if (code != CURLE_OK) {
    std::string message;
    // Tested first because an abort from on_body surfaces as a generic write error.
    if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED) {
      message = "reply larger than " + std::to_string(limits.max_body_bytes) + " bytes";
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
      message = "request timed out";
    } else {
      message = curl_easy_strerror(code);
      if (error_buffer[0] != '\0') message += std::string(": ") + error_buffer;
    }
    return Result<HttpResponse>::failure(redact(std::move(message), secrets));
  }

  HttpResponse response;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  curl_header* etag = nullptr;
  // The header belongs to the handle, so its value is copied before the handle goes away.
  if (curl_easy_header(h, "ETag", 0, CURLH_HEADER, -1, &etag) == CURLHE_OK && etag && etag->value)
    response.etag = etag->value;
  response.body = std::move(transfer.body);
  return Result<HttpResponse>::success(std::move(response));
}

}  // namespace ob::net
