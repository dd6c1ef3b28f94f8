/*
 * Recomputes the panel's texts from scratch on each update, keeping nothing between calls. A first
 * pass over the machine lists sorts each active machine into its kind's rate or its idle count. A
 * second pass writes the rate and idle labels per kind. The last part sets those rates against
 * what the ship still lacks, so it depends on the first pass being complete.
 */
#include "production/production_overview.hpp"

#include "core/save_keys.hpp"
#include "platform/math.hpp"
#include "platform/store.hpp"

namespace ob {

namespace {
constexpr int kKinds = 5;  // four resources and energy
template <class T>
T at_or(const std::vector<T>& v, size_t i, T fallback) {
  // The parallel lists may differ in length; a missing entry reads as the fallback instead of
  // running past the end.
  return i < v.size() ? v[i] : fallback;
}
}  // namespace

void Production_Overview::update() {
  if (!GameController) return;
  const ob::GameController& g = *GameController;
  double per_minute[kKinds] = {};
  int idle[kKinds] = {}, no_oil[kKinds] = {}, no_energy[kKinds] = {};
  for (size_t i = 0; i < Machine_S.size(); ++i) {
    const GameObject* m = Machine_S[i];
    // A machine without a kind gets -1 and is skipped below.
    const int kind = at_or(Kind_S, i, -1);
    if (!m || m->destroyed() || !m->active_in_hierarchy() || kind < 0 || kind >= kKinds) continue;  // not bought
    const int burns = at_or(Burns_S, i, 0), amount = math::max(1, at_or(Burn_Amount_S, i, 1));
    // Each machine is tested alone against the whole deposit, and stock equal to the cost is
    // enough: with 3 barrels, two machines burning 2 each both count as working.
    const bool short_of_oil = burns == 1 && g.D_Barrel_S < amount;
    const bool short_of_energy = burns == 2 && g.Energy < amount;
    if (short_of_oil || short_of_energy) {
      ++idle[kind];
      // The bool adds 0 or 1.
      no_oil[kind] += short_of_oil;
      no_energy[kind] += short_of_energy;
      continue;
    }
    per_minute[kind] += math::max(0.f, at_or(Per_Minute_S, i, 0.f));
  }
  for (int k = 0; k < kKinds; ++k) {
    if (Label* l = at_or<Label*>(Rate_Text_S, k, nullptr))
      l->text = "+" + std::to_string(static_cast<long long>(math::lround(per_minute[k]))) + Per_Minute_Word;
    if (Label* l = at_or<Label*>(Idle_Text_S, k, nullptr)) {
      if (idle[k] == 0) {
        l->text = None_Text;
      } else {
        // Machines of one kind can wait for different things, so both reasons may appear, joined
        // by a comma.
        std::string why;
        if (no_oil[k]) why = No_Oil_Text;
        if (no_energy[k]) why += (why.empty() ? "" : ", ") + No_Energy_Text;
        l->text = std::to_string(idle[k]) + Idle_Word + why;
      }
    }
  }
  if (!Ship_Text) return;
  // What the ship still needs beyond what is shipped and banked, at the rate above.
  const SaveStore& s = world().store();
  const int level = g.Global_Level;
  const LevelKey shipped_keys[kKinds] = {LevelKey::Barrel_S_inShip, LevelKey::Crystal_S_inShip,
                                         LevelKey::Meteorit_S_inShip, LevelKey::Gold_S_inShip,
                                         LevelKey::Energy_inShip};
  const int banked[kKinds] = {g.D_Barrel_S, g.D_Crystal_S, g.D_Meteorite_S, g.D_Gold_S, g.Energy};
  double minutes = 0;
  bool never = false, loaded = true;
  for (int k = 0; k < kKinds; ++k) {
    const long long target = k == 4 ? Need_Energy : Need_Total_Resurces;
    // Banked stock counts towards the target here: target 100, shipped 30 and banked 20 leave 50.
    const long long left = target - s.get_int(level_key(shipped_keys[k], level)) - banked[k];
    // Only shipped goods make the ship loaded; stock still in the deposit does not.
    if (target - s.get_int(level_key(shipped_keys[k], level)) > 0) loaded = false;
    if (left <= 0) continue;
    if (per_minute[k] <= 0) never = true;
    else minutes = math::max(minutes, static_cast<double>(left) / per_minute[k]);
  }
  if (loaded) Ship_Text->text = Ship_Full_Text;
  else if (never) Ship_Text->text = Ship_Never_Text;
  else Ship_Text->text = Ship_Time_Before + std::to_string(static_cast<long long>(math::ceil(minutes))) + Ship_Time_After;
}

void Production_Overview::reflect(Reflector<Production_Overview>& r) {
  using P = Production_Overview;
  r.field("GameController", &P::GameController).field("Machine_S", &P::Machine_S).field("Kind_S", &P::Kind_S)
      .field("Per_Minute_S", &P::Per_Minute_S).field("Burns_S", &P::Burns_S)
      .field("Burn_Amount_S", &P::Burn_Amount_S).field("Rate_Text_S", &P::Rate_Text_S)
      .field("Idle_Text_S", &P::Idle_Text_S).field("Ship_Text", &P::Ship_Text)
      .field("Need_Total_Resurces", &P::Need_Total_Resurces).field("Need_Energy", &P::Need_Energy)
      .field("Per_Minute_Word", &P::Per_Minute_Word).field("Idle_Word", &P::Idle_Word)
      .field("No_Oil_Text", &P::No_Oil_Text).field("No_Energy_Text", &P::No_Energy_Text)
      .field("None_Text", &P::None_Text).field("Ship_Full_Text", &P::Ship_Full_Text)
      .field("Ship_Time_Before", &P::Ship_Time_Before).field("Ship_Time_After", &P::Ship_Time_After)
      .field("Ship_Never_Text", &P::Ship_Never_Text);
}

OB_REGISTER_COMPONENT(Production_Overview)

}  // namespace ob
