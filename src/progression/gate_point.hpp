#pragma once
// Gives its gate one point a fixed time after it first runs.
#include "platform/scene.hpp"

namespace ob {

class Gates;

class Gate_Point final : public Component {
  OB_COMPONENT(Gate_Point)
 public:
  ob::Gates* Gates = nullptr;
  float Timer = 0;

  void start() override;
  void on_enable() override;
  void on_disable() override;

  bool given() const { return given_; }
  // Game seconds until the point is given, while it is on its way (its object
  // active, its wait running); negative otherwise.
  double seconds_left() const;
  static void reflect(Reflector<Gate_Point>& r);

 private:
  Routine Give_Point(double delay);

  RoutineId wait_;
  bool started_ = false;
  bool given_ = false;
  double due_ = 0;        // game time at which the point is due
  double remaining_ = 0;  // left of the wait while the object is inactive
};

}  // namespace ob
