#include "progression/gate_point.hpp"

#include "platform/math.hpp"
#include "progression/gates.hpp"

namespace ob {

void Gate_Point::start() {
  started_ = true;
  wait_ = start_routine(Give_Point(Timer));
}

// The point is given once per life of the component: an object switched off
// during the wait keeps what is left of it instead of losing the point.
void Gate_Point::on_disable() {
  if (started_ && !given_) remaining_ = math::max(0.0, due_ - time().time);
}

void Gate_Point::on_enable() {
  // A disabled component keeps its routine running; only an inactive object ends it.
  if (started_ && !given_ && !world().scheduler().alive(wait_)) wait_ = start_routine(Give_Point(remaining_));
}

double Gate_Point::seconds_left() const {
  if (!started_ || given_ || removed() || !object().active_in_hierarchy()) return -1;
  return math::max(0.0, due_ - time().time);
}

Routine Gate_Point::Give_Point(double delay) {
  due_ = time().time + delay;
  co_await wait(delay);
  given_ = true;
  // A gate that has opened is gone; the point reaches nothing.
  if (Gates && !Gates->removed()) Gates->Add_Point();
}

void Gate_Point::reflect(Reflector<Gate_Point>& r) {
  r.field("Gates", &Gate_Point::Gates).field("Timer", &Gate_Point::Timer);
  r.property<bool>("given", [](const Gate_Point& g) { return g.given(); }, [](Gate_Point&, const bool&) {});
}

OB_REGISTER_COMPONENT(Gate_Point)

}  // namespace ob
