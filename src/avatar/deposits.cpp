/*
 * Switches the astronaut's dig animation on and off as the player-tagged object enters and leaves
 * a deposit, and notes the kind being dug. The three deposit types share this code, and one
 * template reflects their equally named fields.
 */
#include "avatar/deposits.hpp"

#include "avatar/spaceman.hpp"

namespace ob {

void DepositSite::enter(GameObject& other, const char* kind) {
  if (other.tag != "Player") return;
  Spaceman* s = other.get<Spaceman>();
  if (!s) return;
  if (s->Anim) s->Anim->set_bool("Dig", true);
  // Stored even when no rig is linked; Spaceman::Add_Deposit_S compares this text with the kind
  // constants to choose the ledger call.
  s->Deposit_S_ID = kind;
}

void DepositSite::leave(GameObject& other) {
  if (other.tag != "Player") return;
  // The kind stays: a dig event still under way adds to it.
  if (Spaceman* s = other.get<Spaceman>(); s && s->Anim) s->Anim->set_bool("Dig", false);
}

template <class T>
static void reflect_deposit(Reflector<T>& r) {
  r.field("cursorNull", &T::cursorNull).field("cursorPickaxe", &T::cursorPickaxe)
      .field("destination_Point", &T::destination_Point);
}

void CrystalDeposits::reflect(Reflector<CrystalDeposits>& r) { reflect_deposit(r); }
void MeteoriteDeposits::reflect(Reflector<MeteoriteDeposits>& r) { reflect_deposit(r); }
void GoldDeposits::reflect(Reflector<GoldDeposits>& r) { reflect_deposit(r); }

OB_REGISTER_COMPONENT(CrystalDeposits)
OB_REGISTER_COMPONENT(MeteoriteDeposits)
OB_REGISTER_COMPONENT(GoldDeposits)

}  // namespace ob
