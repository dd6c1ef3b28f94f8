/*
 * Measures a level's run and reports it afterwards. Both components reach the same RunStats
 * through the world: Run_Watch begins it with the level number and adds time on each update, and
 * Run_Summary reads it once at its start. Without a begun run there are no figures and no next
 * base.
 */
#include "progression/run_summary.hpp"

#include "core/run_stats.hpp"
#include "core/save_keys.hpp"
#include "platform/math.hpp"
#include "platform/store.hpp"

namespace ob {

void Run_Watch::start() {
  // Without a ledger the run is filed under level 0.
  if (RunStats* run = RunStats::of(world())) run->begin(GameController ? GameController->Global_Level : 0);
}

void Run_Watch::update() {
  if (RunStats* run = RunStats::of(world())) run->seconds += time().delta;
}

void Run_Watch::reflect(Reflector<Run_Watch>& r) { r.field("GameController", &Run_Watch::GameController); }

namespace {
// Fractions are dropped and hours stay in the minutes: 125.9 gives "2:05" and 3725 gives "62:05".
std::string minutes(double seconds) {
  const long long s = static_cast<long long>(math::max(0.0, seconds));
  const long long rest = s % 60;
  return std::to_string(s / 60) + ":" + (rest < 10 ? "0" : "") + std::to_string(rest);
}
}  // namespace

// The run must be of the level that the next base follows, so finishing another level doesn't
// offer it even when its key is set.
bool Run_Summary::next_open() const {
  const RunStats* run = RunStats::of(world());
  if (!run || !run->started() || run->level() != Next_After_Level || Next_Key.empty()) return false;
  return world().store().get_int(Next_Key) == kDoneFlag;
}

void Run_Summary::start() {
  const RunStats* run = RunStats::of(world());
  const bool known = run && run->started();
  // A dash keeps an unknown figure apart from a real zero. This order is the order of Value_S.
  const std::string values[] = {known ? minutes(run->seconds) : "-", known ? std::to_string(run->bought) : "-",
                                known ? std::to_string(run->thefts) : "-", known ? std::to_string(run->stopped) : "-",
                                known ? std::to_string(run->shipped) : "-"};
  for (size_t i = 0; i < Value_S.size() && i < sizeof values / sizeof values[0]; ++i)
    if (Value_S[i]) Value_S[i]->text = values[i];
  if (Next_Button) Next_Button->set_active(next_open());
}

void Run_Summary::Next_Base() {
  // Tested again here because the button's visibility was settled only once, in start().
  if (next_open() && !Next_Scene.empty()) world().request_load(Next_Scene);
}

void Run_Summary::reflect(Reflector<Run_Summary>& r) {
  r.field("Value_S", &Run_Summary::Value_S)
      .field("Next_Button", &Run_Summary::Next_Button)
      .field("Next_Key", &Run_Summary::Next_Key)
      .field("Next_After_Level", &Run_Summary::Next_After_Level)
      .field("Next_Scene", &Run_Summary::Next_Scene)
      .op("Next_Base", &Run_Summary::Next_Base);
}

OB_REGISTER_COMPONENT(Run_Watch)
OB_REGISTER_COMPONENT(Run_Summary)

}  // namespace ob
