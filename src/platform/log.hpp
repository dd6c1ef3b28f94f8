#pragma once
// The game's log. Lines are formatted printf-style here so that a file that writes one does not
// compile the logging library; the compiler checks each format against its arguments.
namespace ob::log {

void info(const char* format, ...) __attribute__((format(printf, 1, 2)));
void warn(const char* format, ...) __attribute__((format(printf, 1, 2)));
void error(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace ob::log
