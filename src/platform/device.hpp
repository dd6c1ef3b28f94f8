#pragma once
// Device services: whether the device has a network, and the screen's sleep
// setting. Main thread only.
#include <chrono>
#include <optional>

struct ifaddrs;

namespace ob {

class Reachability {
 public:
  // True when an override says so, otherwise when the operating system
  // reports a usable interface. The system is asked at most twice a second,
  // since callers test this every frame.
  bool reachable();

  // Set from `--network online|offline` or the automation driver; nullopt
  // returns to the operating system's answer.
  void set_override(std::optional<bool> reachable) { override_ = reachable; }
  std::optional<bool> override_value() const { return override_; }

  // The operating system's answer, asked now.
  static bool system_reachable();
  // A non-loopback interface that is up and running and has an IPv4 or IPv6
  // address counts as a network.
  static bool any_usable_interface(const ifaddrs* interfaces);

 private:
  std::optional<bool> override_;
  std::optional<bool> cached_;
  std::chrono::steady_clock::time_point asked_at_{};
};

enum class ScreenSleepMode { system_default, never };

// The front end applies the mode to the window (screen saver on or off).
class ScreenSleep {
 public:
  void set(ScreenSleepMode mode) { mode_ = mode; }
  ScreenSleepMode mode() const { return mode_; }

 private:
  ScreenSleepMode mode_ = ScreenSleepMode::system_default;
};

}  // namespace ob
