#pragma once
// Replies for the service fuzzers, built from fuzzer input: mostly a status line, headers and a
// body, sometimes framed wrongly (no length, a length that lies, a reset), sometimes raw bytes.
// A reply is "clean" when it is well formed with an exact length and no header that changes
// the framing: what it means is then known, so the client's verdict can be checked.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "support/loopback_raw_server.hpp"

namespace ob::fuzz {

inline bool success_status(int status) { return status >= 200 && status < 300; }

struct Reply {
  std::string bytes;
  ob::test::RawReply::End end = ob::test::RawReply::End::close;
  bool clean = false;  // a well-formed reply with an exact length: its meaning is known
  int status = 0;
  std::string body;
};

inline Reply make_reply(FuzzedDataProvider& in) {
  Reply r;
  if (in.ConsumeIntegralInRange(0, 5) == 0) {  // raw bytes where a reply should be
    r.bytes = in.ConsumeRandomLengthString(512);
    r.end = in.ConsumeBool() ? ob::test::RawReply::End::close : ob::test::RawReply::End::reset;
    return r;
  }
  static const int statuses[] = {200, 201, 204, 299, 300, 301, 302, 304, 307, 400, 401, 404, 412, 500, 503, 100, 199, 999};
  r.status = in.ConsumeBool() ? statuses[in.ConsumeIntegralInRange<size_t>(0, std::size(statuses) - 1)]
                              : in.ConsumeIntegralInRange(0, 1200);
  std::string headers;
  bool odd = r.status < 200 || r.status == 204 || r.status == 304;  // replies that carry no body
  if (in.ConsumeBool()) headers += "ETag: \"e" + std::to_string(in.ConsumeIntegralInRange(0, 9)) + "\"\r\n";
  const int count = in.ConsumeIntegralInRange(0, 6);
  static const char* names[] = {"ETag", "Content-Type", "Location", "Transfer-Encoding", "Content-Encoding",
                                "Content-Length", "Connection", "Set-Cookie", "X-Other"};
  for (int i = 0; i < count; ++i) {
    const size_t which = in.ConsumeIntegralInRange<size_t>(0, std::size(names) - 1);
    std::string value = in.ConsumeRandomLengthString(48);
    if (which >= 3 && which <= 6) odd = true;  // framing headers change what the body is
    for (unsigned char ch : value)             // control bytes break the header itself
      if ((ch < 0x20 && ch != '\t') || ch == 0x7f) odd = true;
    std::string name = names[which];
    if (in.ConsumeIntegralInRange(0, 7) == 0) {
      name = in.ConsumeRandomLengthString(16);
      odd = true;
    }
    headers += name + ": " + value + "\r\n";
  }
  // Bodies the services really meet (counts, texts, null), or anything at all.
  static const char* values[] = {"null", "41", "\"41\"", "7.5", "true", "{}", "[]", "\"abc\"", "2147483647",
                                 "-2147483648", "2147483648", "1e400", " 12 ", "\"true\"", "false", "{\"a\":1}",
                                 "100",  "99", "150", "\"150\"", "-5"};
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: r.body = values[in.ConsumeIntegralInRange<size_t>(0, std::size(values) - 1)]; break;
    case 1: r.body = std::to_string(in.ConsumeIntegral<int32_t>()); break;
    default: r.body = in.ConsumeRandomLengthString(in.remaining_bytes());
  }
  const int framing = in.ConsumeIntegralInRange(0, 5);
  std::string head = "HTTP/1.1 " + std::to_string(r.status) + " X\r\n" + headers;
  if (framing == 0) {  // no length: the body ends with the connection
    r.bytes = head + "\r\n" + r.body;
    odd = true;
  } else if (framing == 1) {  // a length that does not match
    r.bytes = head + "Content-Length: " + std::to_string(r.body.size() + 1 + r.body.size() % 7) + "\r\n\r\n" + r.body;
    odd = true;
  } else {
    r.bytes = head + "Content-Length: " + std::to_string(r.body.size()) + "\r\n\r\n" + r.body;
  }
  if (framing == 2) {
    r.end = ob::test::RawReply::End::reset;
    odd = true;
  }
  r.clean = !odd;
  return r;
}

}  // namespace ob::fuzz
