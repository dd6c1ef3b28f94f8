#pragma once
// Broken replies of an HTTP service, byte for byte, for the fault tests: what a refused
// connection, a reset, a cut-off body, a late reply, a server error, a redirect to another host
// and an oversized body look like on the wire. Clients under test should read at most
// kFaultMaxBody bytes and time out well before a held reply is released.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "support/loopback_raw_server.hpp"

namespace ob::test {

inline constexpr std::size_t kFaultMaxBody = 64 << 10;

struct FaultCase {
  const char* name;
  std::function<RawReply(const std::string& other_host)> reply;
  bool refused = false;  // no server at all
  bool late = false;     // the reply comes after the client's timeout
};

// Each fault as the server sends it; `other_host` is a second server a redirect points to.
// Oversized bodies are twice `max_body`, the client's limit.
inline std::vector<FaultCase> fault_cases(std::size_t max_body = kFaultMaxBody) {
  return {
      {"refused", nullptr, true},
      {"reset mid-reply",
       [](const std::string&) {
         return RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 200\r\n\r\n{\"Users\": {\"Ann\":", RawReply::End::reset};
       }},
      {"200 cut off",
       [](const std::string&) { return RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n\"tru"}; }},
      {"200 cut off, chunked",
       [](const std::string&) {
         return RawReply{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\ntrue\r\n10\r\nmo"};
       }},
      {"reply after the timeout", [](const std::string&) { return RawReply{"", RawReply::End::hold}; }, false, true},
      {"status 500", [](const std::string&) { return RawReply{http_reply(500, "true")}; }},
      {"status 503", [](const std::string&) { return RawReply{http_reply(503, "true")}; }},
      {"redirect to another host",
       [](const std::string& other) {
         return RawReply{http_reply(302, "true", "Location: " + other + "\r\n")};
       }},
      {"oversized with a length",
       [max_body](const std::string&) {
         return RawReply{http_reply(200, "\"" + std::string(max_body * 2, 't') + "\"")};
       }},
      {"oversized without a length",
       [max_body](const std::string&) {
         return RawReply{"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n\"" + std::string(max_body * 2, 't') + "\""};
       }},
  };
}

}  // namespace ob::test
