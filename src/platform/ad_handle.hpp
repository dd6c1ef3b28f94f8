#pragma once
// What a component holds of the advertising service (ads.hpp) and asks of it: one
// advertisement's handle and the callbacks of its events. Components see this header, so the
// service's state (shared with the queued events and the handles) is in ads.cpp and the
// callbacks are the engine's own.
#include <cstdint>
#include <string>

#include "platform/copyable_callback.hpp"

namespace ob {

class Engine;

enum class AdFormat { rewarded, interstitial };

struct AdReward {
  std::string type;
  double amount = 0;
};

struct AdCallbacks {
  CopyableCallback<void()> loaded;
  CopyableCallback<void(const std::string& reason)> failed_to_load;
  CopyableCallback<void()> opened;
  CopyableCallback<void(const AdReward& reward)> reward_earned;
  CopyableCallback<void()> closed;
};

namespace detail {
struct AdLink;  // a handle's hold on the service's state, while both exist
struct AdHome;  // the service's state, shared with its queued events
}

// One loaded (or loading) advertisement. Move-only; destroying it or
// assigning over it drops the advertisement.
class Ad {
 public:
  Ad() = default;
  ~Ad();
  Ad(Ad&& other) noexcept;
  Ad& operator=(Ad&& other) noexcept;
  Ad(const Ad&) = delete;
  Ad& operator=(const Ad&) = delete;

  // True only when show() would put the advertisement on screen.
  bool is_loaded() const;
  // Returns whether it went on screen. An ad shows once; then load a new one.
  bool show();

 private:
  friend class AdService;
  Ad(detail::AdLink* link, std::uint64_t id) : link_(link), id_(id) {}
  void drop();

  detail::AdLink* link_ = nullptr;  // owned; null for an empty handle
  std::uint64_t id_ = 0;
};

// Starts loading an advertisement for a unit on the engine's service (AdService::load).
Ad load_ad(Engine& engine, const std::string& unit, AdCallbacks callbacks);

}  // namespace ob
