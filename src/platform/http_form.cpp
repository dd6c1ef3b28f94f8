/*
 * Sends URL-encoded forms from a worker and hands each result back through the main-thread queue.
 * A refused address, a failed transfer, a bad status and a good reply all go through the same
 * deliver step in post. A flag shared with the queued results lets them be dropped once the poster
 * is gone.
 */
#include "platform/http_form.hpp"

#include "platform/net_curl.hpp"
#include "platform/net_worker.hpp"

namespace ob {

FormPoster::FormPoster(MainThreadQueue& queue, FormPosterSettings settings)
    : queue_(queue),
      settings_(settings),
      alive_(std::make_shared<std::atomic<bool>>(true)),
      worker_(std::make_unique<NetWorker>()) {}

bool FormPoster::busy() { return !worker_->idle(); }

FormPoster::~FormPoster() {
  *alive_ = false;
  worker_.reset();
}

std::string FormPoster::encode(const FormFields& fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    // The fields ID=7 and n=2 give "ID=7&n=2"; an empty list gives an empty body.
    if (!body.empty()) body += '&';
    body += net::form_escape(name) + '=' + net::form_escape(value);
  }
  return body;
}

void FormPoster::post(std::string url, FormFields fields, Done done) {
  net::HttpLimits limits;
  limits.connect_timeout_ms = settings_.connect_timeout_ms;
  limits.timeout_ms = settings_.timeout_ms;
  limits.max_body_bytes = settings_.max_body_bytes;
  limits.allow_insecure_http = settings_.allow_insecure_http;
  limits.ca_file = settings_.ca_file;

  auto deliver = [this, alive = alive_](Done reply_to, Result<std::string> result) {
    // The queued function holds its own share of the flag and touches no member, so it can run
    // after the poster has been destroyed.
    queue_.post([alive, reply_to = std::move(reply_to), result = std::move(result)]() mutable {
      if (*alive && reply_to) reply_to(std::move(result));
    });
  };

  if (auto checked = net::check_url(url, limits); !checked) {
    deliver(std::move(done), Result<std::string>::failure("form post: " + checked.error()));
    return;
  }
  net::HttpRequest request{"POST", std::move(url), {"Content-Type: application/x-www-form-urlencoded"}, encode(fields)};
  worker_->submit([deliver, request = std::move(request), limits, done = std::move(done)](
                      const std::atomic<bool>& stopping) mutable {
    auto reply = net::perform(request, limits, stopping);
    if (!reply) {
      deliver(std::move(done), Result<std::string>::failure("form post: " + reply.error()));
    } else if (reply.value().status < 200 || reply.value().status >= 300) {
      deliver(std::move(done), Result<std::string>::failure("form post: " + net::status_error(reply.value().status)));
    } else {
      deliver(std::move(done), Result<std::string>::success(std::move(reply.value().body)));
    }
  });
}

}  // namespace ob
