#include "avatar/pickup.hpp"

#include "core/pickup_pool.hpp"
#include "platform/engine.hpp"
#include "platform/ui.hpp"

namespace ob {

void pickup_entered(Component& pickup, GameObject& other, const PickupParts& parts, const PickupRules& rules,
                    bool taker_has_room) {
  GameObject& self = pickup.object();
  // A pickup taken earlier in this step has left play; a second taker gets nothing.
  if (!self.active_in_hierarchy()) return;

  if (other.tag == "Player" && parts.ledger) {
    const int count = parts.ledger->*rules.carried;
    if (count <= rules.take_max) {
      for (int i = 0; i < rules.adds; ++i) (parts.ledger->*rules.add)();
      if (parts.collect) parts.collect->play();
      self.set_active(false);
    } else if (count >= rules.spark_min) {
      if (parts.warning) parts.warning->play("Image_Red_Spark");
    }
    // In between (a rock with 19 carried) nothing happens: it would not fit.
  }

  if (other.tag == rules.thief_tag) {
    self.set_active(false);
    other.send_message("Add_Barell");  // every thief takes its kind through the same message
  } else if (other.tag == rules.taker_tag && taker_has_room) {
    self.set_active(false);
    other.send_message(rules.taker_message);
  }
}

void pickup_left_play(Component& pickup, std::vector<GameObject*>* pool) {
  if (pool) pool_return(*pool, pickup.object());
}

void pickup_cursor(Component& pickup, const std::string& image) {
  if (Engine* e = pickup.world().engine()) e->ui().set_cursor(image, {0, 0});
}

}  // namespace ob
