/*
 * Formats printf-style messages into strings and hands them to spdlog as the argument of a fixed
 * "{}" pattern, so braces inside a message are printed as they are.
 */
#include "platform/log.hpp"

#include <cstdarg>
#include <cstdio>
#include <string>

#include <spdlog/spdlog.h>

namespace ob::log {
namespace {

std::string formatted(const char* format, va_list args) {
  va_list again;
  // Measuring uses up a va_list, so it works on a copy and leaves args for the real write.
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, again);
  va_end(again);
  if (n <= 0) return {};
  std::string line(static_cast<std::size_t>(n), '\0');
  std::vsnprintf(line.data(), line.size() + 1, format, args);
  return line;
}

}  // namespace

#define OB_LOG_AT(level)                                 \
  void level(const char* format, ...) {                  \
    va_list args;                                        \
    va_start(args, format);                              \
    const std::string line = formatted(format, args);    \
    va_end(args);                                        \
    spdlog::level("{}", line);                           \
  }
OB_LOG_AT(info)
OB_LOG_AT(warn)
OB_LOG_AT(error)
#undef OB_LOG_AT

}  // namespace ob::log
