/*
 * Rebuilds the gate signs and the banner from live gate state on each update. One pass over Gate_S
 * refreshes the signs and picks the closed gate that lacks the fewest points; a second pass over
 * Point_S finds that gate's soonest point for the banner.
 */
#include "progression/gates_info.hpp"

#include "platform/math.hpp"
#include "progression/gate_point.hpp"
#include "progression/gates.hpp"

namespace ob {

// Null stands for no closed gate at this index, which includes an index past the end and an empty
// slot.
const ob::Gates* Gates_Info::closed(size_t i) const {
  const GameObject* o = i < Gate_S.size() ? Gate_S[i] : nullptr;
  if (!o || o->destroyed()) return nullptr;
  const ob::Gates* g = o->get<ob::Gates>();  // removed once the gate has opened
  return g && !g->removed() ? g : nullptr;
}

void Gates_Info::update() {
  auto points = [&](const ob::Gates& g) {
    return std::to_string(g.Point_S) + "/" + std::to_string(math::max(1, g.Need_Point_S)) + " " + Points_Word;
  };
  // On a tie the earlier gate in Gate_S stays: 2/3 and 4/5 both lack one point, and the comparison
  // is strict.
  const ob::Gates* nearest = nullptr;
  for (size_t i = 0; i < Gate_S.size(); ++i) {
    const ob::Gates* g = closed(i);
    if (Label* sign = i < Sign_S.size() ? Sign_S[i] : nullptr) {
      if (sign->object().active_self() != (g != nullptr)) sign->object().set_active(g != nullptr);
      if (g) sign->text = points(*g);
    }
    // The closed gate with the most of its points is the next to open.
    if (g && (!nearest || g->Need_Point_S - g->Point_S < nearest->Need_Point_S - nearest->Point_S)) nearest = g;
  }
  if (!Banner_Text) return;
  if (!nearest) {
    Banner_Text->text.clear();
    return;
  }
  // Negative means no point found yet, matching seconds_left, which is negative for a point not on
  // its way.
  double soonest = -1;
  for (const ob::Gate_Point* p : Point_S) {
    if (!p || p->Gates != nearest) continue;
    const double left = p->seconds_left();
    if (left >= 0 && (soonest < 0 || left < soonest)) soonest = left;
  }
  // Rounded up, so 2.1 seconds reads as 3 and 0 appears only once the point is due.
  Banner_Text->text = Gate_Word + " " + points(*nearest) + ", " +
                      (soonest >= 0 ? Next_Point_Text + " " + std::to_string(static_cast<int>(math::ceil(soonest))) + " s"
                                    : No_Point_Text);
}

void Gates_Info::reflect(Reflector<Gates_Info>& r) {
  r.field("Gate_S", &Gates_Info::Gate_S)
      .field("Sign_S", &Gates_Info::Sign_S)
      .field("Point_S", &Gates_Info::Point_S)
      .field("Banner_Text", &Gates_Info::Banner_Text)
      .field("Points_Word", &Gates_Info::Points_Word)
      .field("Gate_Word", &Gates_Info::Gate_Word)
      .field("Next_Point_Text", &Gates_Info::Next_Point_Text)
      .field("No_Point_Text", &Gates_Info::No_Point_Text);
}

OB_REGISTER_COMPONENT(Gates_Info)

}  // namespace ob
