#pragma once
// Sends the default logger's lines to memory while it lives, so tests can count what the game
// said.
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace ob::test {

class LogCapture {
 public:
  LogCapture() : previous_(spdlog::default_logger()) {
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_);
    sink->set_pattern("%l|%v");
    auto logger = std::make_shared<spdlog::logger>("capture", sink);
    logger->set_level(spdlog::level::info);
    spdlog::set_default_logger(logger);
  }
  ~LogCapture() { spdlog::set_default_logger(previous_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Lines of one level ("error", "warning", "info").
  std::vector<std::string> lines(const std::string& level) const {
    std::vector<std::string> result;
    std::istringstream in(stream_.str());
    for (std::string line; std::getline(in, line);)
      if (line.rfind(level + "|", 0) == 0) result.push_back(line.substr(level.size() + 1));
    return result;
  }
  // Every line's message, without its level, each ending in a newline.
  std::string text() const {
    std::string result;
    std::istringstream in(stream_.str());
    for (std::string line; std::getline(in, line);) result += line.substr(line.find('|') + 1) + "\n";
    return result;
  }

 private:
  std::shared_ptr<spdlog::logger> previous_;
  std::ostringstream stream_;
};

}  // namespace ob::test
