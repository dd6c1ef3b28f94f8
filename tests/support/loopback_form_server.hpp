#pragma once
// The exchange check endpoint on the loopback interface: POST
// /CheckData/CheckData.php with a form field "ID"; replies "true" for
// accepted identifiers and "false" otherwise, and records what it received.
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "support/loopback_server.hpp"

namespace ob::test {

class LoopbackFormServer {
 public:
  struct Seen {
    std::string target;
    std::string content_type;
    std::string body;                                         // raw, still encoded
    std::vector<std::pair<std::string, std::string>> fields;  // decoded
  };

  static constexpr const char* path = "/CheckData/CheckData.php";

  LoopbackFormServer() {
    server_.http().Post(path, [this](const httplib::Request& req, httplib::Response& res) {
      if (server_.apply_fault(req, res)) return;
      std::lock_guard lock(mutex_);
      Seen seen{req.target, req.get_header_value("Content-Type"), req.body, {}};
      for (const auto& [name, value] : req.params) seen.fields.emplace_back(name, value);
      const bool accepted = req.has_param("ID") && accepted_.count(req.get_param_value("ID")) > 0;
      seen_.push_back(std::move(seen));
      res.set_content(accepted ? "true" : "false", "text/plain");
    });
    server_.start();
  }

  std::string url() const { return server_.url() + path; }
  LoopbackServer& server() { return server_; }
  void set_fault(Fault fault) { server_.set_fault(fault); }

  void accept(const std::string& id) {
    std::lock_guard lock(mutex_);
    accepted_.insert(id);
  }
  std::vector<Seen> requests() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  mutable std::mutex mutex_;
  std::set<std::string> accepted_;
  std::vector<Seen> seen_;
  LoopbackServer server_;  // last: stops before the rest goes away
};

}  // namespace ob::test
