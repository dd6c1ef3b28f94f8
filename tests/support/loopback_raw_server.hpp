#pragma once
// A loopback server that answers every request with bytes chosen by the
// test, exactly as given: any status line, any headers, a body that is cut
// off, a connection reset, or a reply held back until the test lets it go.
// It serves one connection at a time on its own thread and stops when
// destroyed. Used by the network fault tests and the reply fuzzer.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace ob::test {

struct RawReply {
  std::string bytes;          // written as they are
  enum class End {
    close,  // orderly close (FIN) after the bytes
    reset,  // connection reset (RST) after the bytes
    hold,   // keep the connection open until released or the server stops
  } end = End::close;
};

class LoopbackRawServer {
 public:
  // `reply` runs on the server thread with the raw request (head and body).
  using Responder = std::function<RawReply(const std::string& request)>;

  explicit LoopbackRawServer(Responder reply = {}) : reply_(std::move(reply)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    const int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listener_, 64) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("raw loopback server could not listen");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }

  ~LoopbackRawServer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    thread_.join();
    ::close(listener_);
  }
  LoopbackRawServer(const LoopbackRawServer&) = delete;
  LoopbackRawServer& operator=(const LoopbackRawServer&) = delete;

  std::string url(const std::string& path = "/") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int port() const { return port_; }

  void set_responder(Responder reply) {
    std::lock_guard lock(mutex_);
    reply_ = std::move(reply);
  }
  // Lets a held reply end (its connection closes).
  void release() {
    std::lock_guard lock(mutex_);
    ++releases_;
  }
  // Requests fully read so far.
  int received() const { return received_; }
  // True while a reply is held back.
  bool holding() const { return holding_; }
  // True when no connection is open on the server's side.
  bool idle() const { return open_ == 0; }
  std::string last_request() const {
    std::lock_guard lock(mutex_);
    return last_request_;
  }

 private:
  static constexpr int kPollMs = 20;

  bool stopping() {
    std::lock_guard lock(mutex_);
    return stopping_;
  }

  // Reads the head and a Content-Length body; gives up on a silent client.
  bool read_request(int fd, std::string& request) {
    char buffer[4096];
    size_t head_end = std::string::npos;
    size_t wanted = 0;
    for (int idle = 0; idle < 250 && !stopping();) {
      if (head_end != std::string::npos && request.size() >= head_end + 4 + wanted) return true;
      pollfd p{fd, POLLIN, 0};
      const int ready = ::poll(&p, 1, kPollMs);
      if (ready == 0) {
        ++idle;
        continue;
      }
      const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) return false;
      request.append(buffer, static_cast<size_t>(got));
      if (head_end == std::string::npos && (head_end = request.find("\r\n\r\n")) != std::string::npos) {
        std::string head = request.substr(0, head_end);
        for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const size_t at = head.find("\r\ncontent-length:");
        if (at != std::string::npos) wanted = std::strtoull(head.c_str() + at + 17, nullptr, 10);
      }
    }
    return false;
  }

  static void send_all(int fd, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;  // the client went away
      sent += static_cast<size_t>(n);
    }
  }

  void serve() {
    while (!stopping()) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, kPollMs) <= 0) continue;
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      ++open_;
      std::string request;
      if (read_request(fd, request)) {
        Responder reply;
        {
          std::lock_guard lock(mutex_);
          last_request_ = request;
          reply = reply_;
        }
        ++received_;
        RawReply r = reply ? reply(request) : RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"};
        send_all(fd, r.bytes);
        if (r.end == RawReply::End::hold) {
          std::unique_lock lock(mutex_);
          const int seen = releases_;
          holding_ = true;
          // Also ends when the client gives up and closes its side.
          while (!stopping_ && releases_ == seen) {
            lock.unlock();
            pollfd c{fd, POLLIN, 0};
            char probe;
            const bool gone = ::poll(&c, 1, kPollMs) > 0 && ::recv(fd, &probe, 1, MSG_PEEK) <= 0;
            lock.lock();
            if (gone) break;
          }
          holding_ = false;
        }
        if (r.end == RawReply::End::reset) {
          linger hard{1, 0};
          ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
        }
      }
      ::close(fd);
      --open_;
    }
  }

  int listener_ = -1;
  int port_ = 0;
  Responder reply_;
  mutable std::mutex mutex_;
  bool stopping_ = false;
  int releases_ = 0;
  std::string last_request_;
  std::atomic<int> received_{0};
  std::atomic<bool> holding_{false};
  std::atomic<int> open_{0};
  std::thread thread_;  // last: starts after everything it uses
};

// "HTTP/1.1 <status> X" with the headers given and a correct Content-Length.
inline std::string http_reply(int status, const std::string& body, const std::string& extra_headers = {}) {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
         extra_headers + "Connection: close\r\n\r\n" + body;
}

}  // namespace ob::test
