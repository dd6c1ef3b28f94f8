#pragma once
// Spinners. X and Y are degrees per frame, so they follow the frame rate; Z is
// degrees per second of game time (the drills set it to spin their parts).
#include "platform/scene.hpp"

namespace ob {

class Rotate final : public Component {
  OB_COMPONENT(Rotate)
 public:
  float X = 0;
  float Y = 0;
  float Z = 0;

  void update() override;
  static void reflect(Reflector<Rotate>& r);
};

// The same spinner as a component of its own, for objects that carry both.
class Rotate_2 final : public Component {
  OB_COMPONENT(Rotate_2)
 public:
  float X = 0;
  float Y = 0;
  float Z = 0;

  void update() override;
  static void reflect(Reflector<Rotate_2>& r);
};

}  // namespace ob
