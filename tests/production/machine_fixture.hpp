#pragma once
// A level with its ledger, where machines stand inactive until a test buys
// them, as the shop does.
#include "support/engine_fixture.hpp"

#include "core/game_controller.hpp"
#include "core/resource_kind.hpp"
#include "production/scene_doc.hpp"

namespace ob::ptest {

class MachineFixture : public test::EngineFixture {
 protected:
  // Builds the scene; `doc` comes with ground and ledger already.
  void load_doc(SceneDoc& doc) {
    load_text(doc.text());
    frames(1);  // the ledger reads its (empty) store
  }
  static SceneDoc level() {
    SceneDoc doc;
    doc.ground();
    doc.ledger();
    return doc;
  }
  // A machine object that stays inactive until bought.
  static Json& machine(SceneDoc& doc, const std::string& id, const std::string& type, Json fields,
                       Json position = vec(0, 0, 0)) {
    Json& o = doc.add(id, std::move(position), type, std::move(fields));
    o["active"] = false;
    return o;
  }
  void buy(const std::string& id) { obj(id).set_active(true); }

  GameController& ledger() { return comp<GameController>("ledger"); }
  float& boost() { return engine().process().get<BoostTimer>().X2; }
  void set_speed(float scale) { engine().process().time_scale = scale; }
  // Frames that `s` seconds of game time take at the current time scale.
  int frames_for(double s) { return static_cast<int>(std::lround(s * 60.0 / engine().process().time_scale)); }
  void game_seconds(double s) { frames(frames_for(s)); }
};

}  // namespace ob::ptest
