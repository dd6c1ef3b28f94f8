/*
 * Describes two effect components by name to the reflector, registers both types, and reads the
 * number an amount popup watches. That reading goes through the same kind of field table, so the
 * popup finds its number by type and field name and needs no header of the watched class.
 */
#include "platform/emitters.hpp"

namespace ob {

void ParticleEmitter::reflect(Reflector<ParticleEmitter>& r) {
  r.field("state", &ParticleEmitter::state).field("rate", &ParticleEmitter::rate)
      .field("offset", &ParticleEmitter::offset).field("velocity", &ParticleEmitter::velocity)
      .field("spread", &ParticleEmitter::spread).field("jitter", &ParticleEmitter::jitter)
      .field("color", &ParticleEmitter::color).field("color_2", &ParticleEmitter::color_2)
      .field("size", &ParticleEmitter::size).field("life", &ParticleEmitter::life)
      .field("gravity", &ParticleEmitter::gravity).field("glow", &ParticleEmitter::glow)
      .field("hide_burst", &ParticleEmitter::hide_burst);
}

bool AmountPopup::read(long& value) const {
  if (!Watched) return false;
  for (const auto& c : Watched->components()) {
    if (c->type().name != Component_Type) continue;
    const FieldInfo* f = c->type().field(Field);
    // The first component of the named type decides: without the field the answer is false, and
    // later components are not searched.
    if (!f) return false;
    return f->whole_number(*c, value);
  }
  return false;
}

void AmountPopup::reflect(Reflector<AmountPopup>& r) {
  r.field("Watched", &AmountPopup::Watched).field("Component_Type", &AmountPopup::Component_Type)
      .field("Field", &AmountPopup::Field).field("At", &AmountPopup::At).field("Lift", &AmountPopup::Lift)
      .field("color", &AmountPopup::color);
}

OB_REGISTER_COMPONENT(ParticleEmitter)
OB_REGISTER_COMPONENT(AmountPopup)

}  // namespace ob
