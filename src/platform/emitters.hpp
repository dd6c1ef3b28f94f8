#pragma once
// Effects a scene describes for the view to draw: particles thrown from an
// object, and the rise of a watched number shown where it happened. The game
// never reads them; headless runs load them and ignore them.
#include "platform/scene.hpp"
#include "platform/ui_types.hpp"

#include <string>

namespace ob {

// Throws glowing or plain particles from its object while the object shows
// (and, with `state`, only while the object's animation rig plays that state
// at a speed above 0). Offsets and velocities are in the object's own axes
// (z forward). `hide_burst` particles puff out where the object was when it
// stops showing (deactivated or destroyed).
class ParticleEmitter final : public Component {
  OB_COMPONENT(ParticleEmitter)
 public:
  std::string state;             // empty: always while shown
  float rate = 0;                // particles per second
  glm::vec3 offset{0.f};         // from the object, metres
  glm::vec3 velocity{0, 1, 0};   // metres per second
  float spread = 0;              // random velocity added on each axis, metres per second
  float jitter = 0;              // random start offset on x and z, metres
  Color color{1.f, 1.f, 1.f, 1.f};
  Color color_2{0.f, 0.f, 0.f, 0.f};  // every other particle, when its alpha is above 0
  float size = 0.1f;             // metres
  float life = 1;                // seconds; each particle lives 0.5 to 1 of it
  float gravity = 0;             // metres per second squared, downwards
  float glow = 0;                // 0: lit like the world; 1: its own light
  int hide_burst = 0;            // particles when the object stops showing

  static void reflect(Reflector<ParticleEmitter>& r);
};

// Shows "+n" above `At` whenever the watched integer field (`Field` of the
// component of type `Component_Type` on `Watched`) rises by n.
class AmountPopup final : public Component {
  OB_COMPONENT(AmountPopup)
 public:
  GameObject* Watched = nullptr;
  std::string Component_Type;
  std::string Field;
  GameObject* At = nullptr;
  float Lift = 2;  // metres above `At`
  Color color{1.f, 1.f, 1.f, 1.f};

  // The field's value now; false when it cannot be read (no object, no such
  // component or field, not a number).
  bool read(long& value) const;
  static void reflect(Reflector<AmountPopup>& r);
};

}  // namespace ob
