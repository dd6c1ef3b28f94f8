// Links to components of other parts of the game, bound by type name.
#include "support/engine_fixture.hpp"

#include "production/component_link.hpp"
#include "production/driller_gold.hpp"
#include "production/oil_spawn.hpp"
#include "production/probes.hpp"

namespace ob {
namespace {

// Checks a link that reaches another component by reflected names, from scene loading to use. Bad
// wiring has to fail while the scene is read, with an error that names the field, whereas a wrong
// name or kind at run time just returns false. The last test follows a link through template
// copying, where it has to point inside the copy.
class ComponentLinkTest : public test::EngineFixture {
 protected:
  // The argument is pasted in as raw JSON, so a reference must bring its own quotes while null and
  // 3 go in bare. An empty result means that the scene loaded.
  std::string load_error(const std::string& rotate) {
    const std::string text = R"({"objects":[{"id":"spin","components":[{"type":"Spinner_Probe"},{"type":"Label"}]},
      {"id":"d","components":[{"type":"Driller_Gold","fields":{"Rotate":)" + rotate + "}}]}]}";
    auto r = load_scene_text(&engine(), text, "link.json", "link", 1);
    return r.world ? "" : r.error;
  }
};

TEST_F(ComponentLinkTest, SceneWiringIsCheckedWhenTheSceneIsRead) {
  EXPECT_EQ(load_error(R"("#spin/Spinner_Probe")"), "");
  // Null is valid wiring and leaves the link unset.
  EXPECT_EQ(load_error("null"), "");
  // Each row breaks one part of the reference: the component type, the object id, a missing type,
  // a missing id, and a value that is no string.
  const struct {
    const char* value;
    const char* message;
  } bad[] = {{R"("#spin/GameController")", "has no GameController"},
             {R"("#gone/Spinner_Probe")", "\"#gone\" does not resolve"},
             {R"("#spin")", "expected a component reference"},
             {R"("#/Label")", "expected a component reference"},
             {"3", "expected a component reference"}};
  for (const auto& b : bad) {
    const std::string e = load_error(b.value);
    EXPECT_NE(e.find(b.message), std::string::npos) << b.value << ": " << e;
    EXPECT_NE(e.find("Rotate"), std::string::npos) << e;
  }
}

TEST_F(ComponentLinkTest, WritesANumberFieldAndCallsAnOperationByName) {
  load_text(R"({"objects":[{"id":"spin","components":[{"type":"Spinner_Probe"},{"type":"Label"}]},
    {"id":"tt","components":[{"type":"Thief_Spawner_Probe"}]}]})");
  ComponentLink spinner{obj("spin").get<Spinner_Probe>()};
  EXPECT_TRUE(spinner.set_float("Z", -350));
  EXPECT_FLOAT_EQ(comp<Spinner_Probe>("spin").Z, -350);
  EXPECT_FALSE(spinner.set_float("X", 1));  // an integer field is not written as a number
  EXPECT_FALSE(spinner.set_float("Speed", 1));
  EXPECT_FALSE(spinner.call("Enable_Thief"));
  ComponentLink label{obj("spin").get<Label>()};
  // The same object also holds a Spinner_Probe with a Z, so false here shows that the link uses
  // the component it was given and doesn't search its object.
  EXPECT_FALSE(label.set_float("Z", 1));  // wired to the wrong kind of component: nothing happens
  ComponentLink spawner{obj("tt").get<Thief_Spawner_Probe>()};
  EXPECT_TRUE(spawner.call("Enable_Thief"));
  EXPECT_EQ(comp<Thief_Spawner_Probe>("tt").enabled, 1);
  // An empty link can be called and reports false, so callers need no check of their own first.
  EXPECT_FALSE(ComponentLink{}.call("Enable_Thief"));
}

TEST_F(ComponentLinkTest, CopyOfATemplateLinksToItsOwnCopy) {
  load_text(R"({"objects":[
    {"id":"rig","template":true,"components":[{"type":"Driller_Gold","fields":{"Rotate":"#rig_spin/Spinner_Probe"}}]},
    {"id":"rig_spin","parent":"rig","components":[{"type":"Spinner_Probe"}]}]})");
  GameObject* copy = world().instantiate(obj("rig"), {0, 0, 0}, glm::quat(1, 0, 0, 0));
  auto* driller = copy->get<Driller_Gold>();
  // Has to stop the test on null, since the next line dereferences the target.
  ASSERT_NE(driller->Rotate.target, nullptr);
  EXPECT_EQ(&driller->Rotate.target->object(), copy->children().front());
  frames(1);  // no oil: the copy's own spinner stops
  EXPECT_FLOAT_EQ(copy->children().front()->get<Spinner_Probe>()->Z, 0);
  // The template's spinner keeping its value shows that the stop went to the copy alone.
  EXPECT_FLOAT_EQ(comp<Spinner_Probe>("rig_spin").Z, 12345);
}

}  // namespace
}  // namespace ob
