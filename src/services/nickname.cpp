/*
 * Copies the stored user name to the label at start only; without a label it does nothing.
 */
#include "services/nickname.hpp"

#include "core/save_keys.hpp"
#include "platform/store.hpp"
#include "platform/ui.hpp"

namespace ob {

void Nickname::start() {
  if (Label* label = object().get<Label>()) label->text = world().store().get_text(kUserNameKey);
}

void Nickname::reflect(Reflector<Nickname>&) {}

OB_REGISTER_COMPONENT(Nickname)

}  // namespace ob
