#pragma once
// Form POST client: sends application/x-www-form-urlencoded fields to an
// address and reports the reply body as text. Requests run on a worker
// thread; the completion runs on the main thread through the
// MainThreadQueue, never inside post() and never after destruction.
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/main_thread.hpp"
#include "platform/net_result.hpp"

namespace ob {

class NetWorker;

struct FormPosterSettings {
  long connect_timeout_ms = 5000;
  long timeout_ms = 10000;
  std::size_t max_body_bytes = 1 << 20;
  bool allow_insecure_http = false;  // loopback test servers only
  std::string ca_file;               // authorities to trust instead of the system's (PEM)
};

using FormFields = std::vector<std::pair<std::string, std::string>>;

class FormPoster {
 public:
  using Done = std::function<void(Result<std::string>)>;

  explicit FormPoster(MainThreadQueue& queue, FormPosterSettings settings = {});
  ~FormPoster();
  FormPoster(const FormPoster&) = delete;
  FormPoster& operator=(const FormPoster&) = delete;

  // A transport failure, a status that is not 2xx (redirects are not
  // followed) or an unusable address is an error. Field values travel only
  // in the request body.
  void post(std::string url, FormFields fields, Done done);
  // Whether requests are still on their way (their completions not yet queued).
  bool busy();

  // The encoded body that post() sends for `fields`.
  static std::string encode(const FormFields& fields);

 private:
  MainThreadQueue& queue_;
  FormPosterSettings settings_;
  std::shared_ptr<std::atomic<bool>> alive_;
  std::unique_ptr<NetWorker> worker_;
};

}  // namespace ob
