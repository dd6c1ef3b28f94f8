#include "progression/multifunctional_btn.hpp"

namespace ob {

// A bought element has destroyed its object; it then takes no message.
void MultifunctionalBTN::Buy() {
  if (Sell_Zone && !Sell_Zone->destroyed()) Sell_Zone->send_message("Buy");
}

void MultifunctionalBTN::voiFree() {
  if (Sell_Zone && !Sell_Zone->destroyed()) Sell_Zone->send_message("PoiFree");
}

void MultifunctionalBTN::reflect(Reflector<MultifunctionalBTN>& r) {
  r.field("Sell_Zone", &MultifunctionalBTN::Sell_Zone);
  r.op("Buy", &MultifunctionalBTN::Buy).op("voiFree", &MultifunctionalBTN::voiFree);
}

OB_REGISTER_COMPONENT(MultifunctionalBTN)

}  // namespace ob
