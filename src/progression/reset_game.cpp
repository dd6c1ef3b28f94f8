#include "progression/reset_game.hpp"

#include "platform/store.hpp"

namespace ob {

// The whole store goes, the nickname too; the scene then starts from nothing.
void Reset_Game::to_Reset_Game() {
  world().store().delete_all();
  world().request_load(world().scene_name());
}

void Reset_Game::to_Main_Menu() { world().request_load("Main Menu"); }

void Reset_Game::reflect(Reflector<Reset_Game>& r) {
  r.op("to_Reset_Game", &Reset_Game::to_Reset_Game).op("to_Main_Menu", &Reset_Game::to_Main_Menu);
}

OB_REGISTER_COMPONENT(Reset_Game)

}  // namespace ob
