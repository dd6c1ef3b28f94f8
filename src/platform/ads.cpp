/*
 * Runs the simulated advertisements as records in one state object, which the service owns and
 * which handles and queued events reach through weak pointers. load() adds a record or hands over
 * a spare, update() notices when its delay has passed, and show(), earn_reward() and
 * close_current() take it from there. Callbacks run from posted events that look the record up
 * again by id, so erasing a record silences whatever is still queued for it.
 */
#include "platform/ads.hpp"

#include <chrono>
#include <map>
#include <memory>

namespace ob {
namespace detail {

// An ad goes from loading through reporting to loaded or failed, and from loaded to showing and
// closed. Reporting means the outcome is queued but not delivered, which keeps the next update()
// from posting it twice.
enum class AdPhase { loading, reporting, loaded, failed, showing, closed };

struct AdRecord {
  AdFormat format = AdFormat::rewarded;
  std::string unit;
  AdCallbacks callbacks;
  AdPhase phase = AdPhase::loading;
  double ready_at = 0;
  bool fills = true;
};

struct AdState {
  // Not owned, so the queue has to outlive the service.
  MainThreadQueue* queue = nullptr;
  AdUnits units;
  AdSettings settings;
  AdService::Clock clock;
  std::map<std::uint64_t, AdRecord> records;
  // Ids start at 1 because 0 stands for an empty handle and for nothing on screen.
  std::uint64_t next_id = 1;
  std::map<std::string, std::uint64_t> spare;  // unit -> a record loading ahead, no handle yet
  std::optional<ShownAd> on_screen;
  std::uint64_t on_screen_id = 0;
};

// A handle holds the state weakly: it outlives the service safely.
struct AdLink {
  std::weak_ptr<AdState> state;
};

struct AdHome {
  std::shared_ptr<AdState> state;
};

}  // namespace detail

namespace {

using detail::AdPhase;
using detail::AdRecord;
using detail::AdState;

// Queues `deliver(record)` for the next drain. It runs only if the service and
// the advertisement's handle both still exist. `deliver` must copy the
// callback it calls: the callback may drop the handle and so the record.
template <class Deliver>
void post_event(const std::shared_ptr<AdState>& state, std::uint64_t id, Deliver deliver) {
  // The capture is weak because a strong one would keep the state alive in the queue after the
  // service is gone. While the event runs, `alive` holds the state, even if the callback destroys
  // the service.
  state->queue->post([weak = std::weak_ptr<AdState>(state), id, deliver = std::move(deliver)]() {
    const std::shared_ptr<AdState> alive = weak.lock();
    if (!alive) return;
    const auto found = alive->records.find(id);
    if (found == alive->records.end()) return;
    deliver(found->second);
  });
}

template <class Fn, class... Args>
void call(const Fn& callback, Args&&... args) {
  if (callback) callback(std::forward<Args>(args)...);
}

}  // namespace

Ad::~Ad() { drop(); }

Ad::Ad(Ad&& other) noexcept : link_(other.link_), id_(other.id_) {
  other.link_ = nullptr;
  other.id_ = 0;
}

Ad& Ad::operator=(Ad&& other) noexcept {
  if (this != &other) {
    drop();
    link_ = other.link_;
    id_ = other.id_;
    other.link_ = nullptr;
    other.id_ = 0;
  }
  return *this;
}

// The link belongs to the handle and is deleted whether or not the service still exists. An ad
// dropped while showing stays on screen until close_current().
void Ad::drop() {
  if (link_) {
    if (auto state = link_->state.lock()) state->records.erase(id_);
    delete link_;
  }
  link_ = nullptr;
  id_ = 0;
}

bool Ad::is_loaded() const {
  const auto state = link_ ? link_->state.lock() : nullptr;
  // One ad on screen makes every handle answer false, so show() cannot put a second one over it.
  if (!state || state->on_screen) return false;
  const auto found = state->records.find(id_);
  return found != state->records.end() && found->second.phase == AdPhase::loaded;
}

bool Ad::show() {
  if (!is_loaded()) return false;
  const auto state = link_->state.lock();
  AdRecord& record = state->records.at(id_);
  // Leaving the loaded phase is what makes an ad show once: is_loaded() stays false even after the
  // screen is free again.
  record.phase = AdPhase::showing;
  const double length = record.format == AdFormat::rewarded ? state->settings.rewarded_seconds
                                                            : state->settings.interstitial_seconds;
  state->on_screen = ShownAd{record.format, record.unit, state->clock(), std::max(0.0, length), false};
  state->on_screen_id = id_;
  post_event(state, id_, [](AdRecord& shown) {
    const auto opened = shown.callbacks.opened;
    call(opened);
  });
  return true;
}

namespace {
// A record for a known unit, loading with the settings of now.
detail::AdRecord fresh_record(const AdState& state, const std::string& unit, AdCallbacks callbacks) {
  detail::AdRecord record;
  record.unit = unit;
  record.callbacks = std::move(callbacks);
  record.format = unit == state.units.rewarded ? AdFormat::rewarded : AdFormat::interstitial;
  // A time on the service clock: with a delay of 1 s, a load started at 10.0 is reported by the
  // first update() at 11.0 or later. A negative delay counts as none.
  record.ready_at = state.clock() + std::max(0.0, state.settings.load_delay_s);
  record.fills = state.settings.fill;
  return record;
}

void keep_spares(AdState& state) {
  if (!state.settings.keep_one_ready) return;
  for (const std::string& unit : {state.units.rewarded, state.units.interstitial}) {
    // An empty name means there is no such unit, and a unit that already has a spare gets no
    // second one.
    if (unit.empty() || state.spare.count(unit)) continue;
    const std::uint64_t id = state.next_id++;
    state.records.emplace(id, fresh_record(state, unit, {}));
    state.spare[unit] = id;
  }
}

// Spares have no handle to erase their records, so that happens here. Ads already handed out have
// left the map and are not touched.
void drop_spares(AdState& state) {
  for (const auto& [unit, id] : state.spare) state.records.erase(id);
  state.spare.clear();
}
}  // namespace

AdService::AdService(MainThreadQueue& queue, AdUnits units, AdSettings settings, Clock clock)
    : home_(new detail::AdHome{std::make_shared<AdState>()}) {
  home_->state->queue = &queue;
  home_->state->units = std::move(units);
  home_->state->settings = std::move(settings);
  home_->state->clock = clock ? std::move(clock) : Clock([] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  });
  keep_spares(*home_->state);
}

AdService::~AdService() { delete home_; }


Ad AdService::load(const std::string& unit, AdCallbacks callbacks) {
  const std::uint64_t id = home_->state->next_id++;
  AdRecord record;
  record.unit = unit;
  record.callbacks = std::move(callbacks);
  const bool rewarded = !unit.empty() && unit == home_->state->units.rewarded;
  const bool interstitial = !unit.empty() && unit == home_->state->units.interstitial;
  if (!rewarded && !interstitial) {
    record.phase = AdPhase::failed;
    home_->state->records.emplace(id, std::move(record));
    post_event(home_->state, id, [](AdRecord& failed) {
      const auto report = failed.callbacks.failed_to_load;
      call(report, std::string("unknown ad unit"));
    });
    return Ad(new detail::AdLink{home_->state}, id);
  }
  // The one loading ahead becomes this advertisement; another starts loading ahead.
  if (const auto spare = home_->state->spare.find(unit); spare != home_->state->spare.end()) {
    const std::uint64_t ahead = spare->second;
    // The entry has to go first, or keep_spares() below would find the unit served and start no
    // new load. The id drawn at the top goes unused.
    home_->state->spare.erase(spare);
    AdRecord& taken = home_->state->records.at(ahead);
    taken.callbacks = std::move(record.callbacks);
    // This spare's own report ran while its callbacks were empty, so the new holder needs another.
    // One still loading or reporting reaches the new callbacks through the event from update().
    if (taken.phase == AdPhase::loaded)
      post_event(home_->state, ahead, [](AdRecord& ready) {
        const auto report = ready.callbacks.loaded;
        call(report);
      });
    keep_spares(*home_->state);
    return Ad(new detail::AdLink{home_->state}, ahead);
  }
  record = fresh_record(*home_->state, unit, std::move(record.callbacks));
  home_->state->records.emplace(id, std::move(record));
  return Ad(new detail::AdLink{home_->state}, id);
}

void AdService::update() {
  const double now = home_->state->clock();
  for (auto& [id, record] : home_->state->records) {
    if (record.phase != AdPhase::loading || record.ready_at > now) continue;
    record.phase = AdPhase::reporting;
    post_event(home_->state, id, [](AdRecord& ready) {
      ready.phase = ready.fills ? AdPhase::loaded : AdPhase::failed;
      if (ready.fills) {
        const auto report = ready.callbacks.loaded;
        call(report);
      } else {
        const auto report = ready.callbacks.failed_to_load;
        call(report, std::string("no fill"));
      }
    });
  }
}

std::optional<ShownAd> AdService::current() const { return home_->state->on_screen; }

double AdService::now() const { return home_->state->clock(); }

bool AdService::earn_reward() {
  auto& shown = home_->state->on_screen;
  if (!shown || shown->format != AdFormat::rewarded || shown->reward_earned) return false;
  // The flag limits a showing to one reward, and posting while the ad is on screen queues the
  // reward ahead of the closed event.
  shown->reward_earned = true;
  const AdReward reward{home_->state->settings.reward_type, home_->state->settings.reward_amount};
  post_event(home_->state, home_->state->on_screen_id, [reward](AdRecord& earned) {
    const auto report = earned.callbacks.reward_earned;
    call(report, reward);
  });
  return true;
}

bool AdService::close_current() {
  if (!home_->state->on_screen) return false;
  const std::uint64_t id = home_->state->on_screen_id;
  home_->state->on_screen.reset();
  home_->state->on_screen_id = 0;
  auto& records = home_->state->records;
  // The handle may have been dropped during the showing; then there is no record to mark and the
  // event below does nothing.
  if (auto found = records.find(id); found != records.end()) found->second.phase = AdPhase::closed;
  post_event(home_->state, id, [](AdRecord& closed) {
    const auto report = closed.callbacks.closed;
    call(report);
  });
  return true;
}

void AdService::set_settings(AdSettings settings) {
  home_->state->settings = std::move(settings);
  // What loads ahead follows the new settings (a fill turned off, another delay).
  drop_spares(*home_->state);
  keep_spares(*home_->state);
}

const AdSettings& AdService::settings() const { return home_->state->settings; }

}  // namespace ob
