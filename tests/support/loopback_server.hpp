#pragma once
// HTTP servers on the loopback interface for network tests: each binds
// 127.0.0.1 on a free port, serves on its own thread and stops when
// destroyed. Faults can be switched on to see how clients cope.
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace ob::test {

enum class Fault {
  none,
  status_500,
  status_503,
  slow_reply,        // answers normally after `slow_delay`
  malformed_json,    // 200 with a truncated JSON body
  close_mid_reply,   // promises 1000 bytes, sends a few, drops the connection
  redirect,          // 307 to a copy of the request that answers normally
  oversized_body,    // 2 MiB with Content-Length
  oversized_chunked, // 2 MiB chunked, no length known in advance
};

inline const char* fault_name(Fault fault) {
  switch (fault) {
    case Fault::none: return "none";
    case Fault::status_500: return "status_500";
    case Fault::status_503: return "status_503";
    case Fault::slow_reply: return "slow_reply";
    case Fault::malformed_json: return "malformed_json";
    case Fault::close_mid_reply: return "close_mid_reply";
    case Fault::redirect: return "redirect";
    case Fault::oversized_body: return "oversized_body";
    case Fault::oversized_chunked: return "oversized_chunked";
  }
  return "?";
}

class LoopbackServer {
 public:
  explicit LoopbackServer(std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>())
      : server_(std::move(server)) {}
  ~LoopbackServer() { stop(); }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  httplib::Server& http() { return *server_; }

  // Call after the routes are registered.
  void start(const char* scheme = "http") {
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("loopback server could not bind");
    scheme_ = scheme;
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
      server_->stop();
      thread_.join();
    }
  }

  int port() const { return port_; }
  std::string url() const { return scheme_ + "://127.0.0.1:" + std::to_string(port_); }

  void set_fault(Fault fault) { fault_ = fault; }
  // Requests that reached a handler, counted before any fault delays them.
  int received() const { return received_; }
  Fault fault() const { return fault_; }
  std::chrono::milliseconds slow_delay{1500};

  // From now on every request that arrives waits, before it is answered, until
  // release_held(): a server exactly as slow as a test needs it to be.
  void hold_requests() {
    std::lock_guard lock(mutex_);
    hold_ = true;
  }
  void release_held() {
    {
      std::lock_guard lock(mutex_);
      hold_ = false;
    }
    wake_.notify_all();
  }
  // Requests waiting now for release_held().
  int held() const { return held_; }

  // Call first in a handler. Returns true when the fault has answered; a slow
  // reply only waits and lets the handler answer.
  bool apply_fault(const httplib::Request& req, httplib::Response& res) {
    ++received_;
    {
      std::unique_lock lock(mutex_);
      if (hold_) {
        ++held_;
        wake_.wait(lock, [this] { return !hold_ || stopping_; });
        --held_;
      }
    }
    switch (fault_.load()) {
      case Fault::none:
        return false;
      case Fault::status_500:
        res.status = 500;
        res.set_content("{\"error\":\"internal\"}", "application/json");
        return true;
      case Fault::status_503:
        res.status = 503;
        res.set_content("busy", "text/plain");
        return true;
      case Fault::slow_reply: {
        std::unique_lock lock(mutex_);
        wake_.wait_for(lock, slow_delay, [this] { return stopping_; });
        return false;
      }
      case Fault::malformed_json:
        res.set_content("{\"Users\": [1, 2", "application/json");
        return true;
      case Fault::close_mid_reply:
        res.set_content_provider(1000, "application/json", [](size_t offset, size_t, httplib::DataSink& sink) {
          if (offset > 0) return false;  // abandons the reply: the connection closes
          sink.write("{\"partial\":", 11);
          return true;
        });
        return true;
      case Fault::redirect: {
        // 307 keeps the method and body; the target answers normally, so
        // only a client that refuses to follow sees an error.
        if (req.target.find("redirected=1") != std::string::npos) return false;
        res.status = 307;
        res.set_header("Location", url() + req.target + (req.target.find('?') == std::string::npos ? "?" : "&") +
                                       "redirected=1");
        res.set_content("null", "application/json");
        return true;
      }
      case Fault::oversized_body:
        res.set_content("\"" + std::string(2 << 20, 'a') + "\"", "application/json");
        return true;
      case Fault::oversized_chunked:
        res.set_chunked_content_provider("application/json", [](size_t offset, httplib::DataSink& sink) {
          static const std::string block(64 << 10, 'a');
          if (offset == 0) sink.write("\"", 1);
          if (offset < (2u << 20)) {
            sink.write(block.data(), block.size());
          } else {
            sink.write("\"", 1);
            sink.done();
          }
          return true;
        });
        return true;
    }
    return false;
  }

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::string scheme_ = "http";
  std::atomic<Fault> fault_{Fault::none};
  std::atomic<int> received_{0};
  std::atomic<int> held_{0};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool hold_ = false;
};

// A loopback port with nothing accepting: bound so no one else takes it, but
// never listening, so connections are refused.
class ClosedPort {
 public:
  ClosedPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("could not reserve a loopback port");
    port_ = ntohs(address.sin_port);
  }
  ~ClosedPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace ob::test
