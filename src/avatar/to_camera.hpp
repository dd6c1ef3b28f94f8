#pragma once
// Billboards: turn an object toward the camera, once at a fixed angle or every frame.
#include "platform/scene.hpp"

namespace ob {

class toCamera final : public Component {
  OB_COMPONENT(toCamera)
 public:
  GameObject* Camera = nullptr;  // kept for the scene; the angle is fixed

  void start() override;
  static void reflect(Reflector<toCamera>& r);
};

class toCameraUpdate final : public Component {
  OB_COMPONENT(toCameraUpdate)
 public:
  GameObject* Camera = nullptr;

  void update() override;
  static void reflect(Reflector<toCameraUpdate>& r);
};

}  // namespace ob
