// Links to components of other parts of the game are typed: a scene that wires
// one to the wrong kind of component does not load.
#include "support/engine_fixture.hpp"

#include "decor/rotate.hpp"
#include "production/driller_gold.hpp"

#include <glm/gtc/quaternion.hpp>

namespace ob {
namespace {

// Builds small scenes in which a Driller_Gold's Rotate field refers to another object, then checks
// whether they load and where the link ends up. load_error() calls the scene loader directly, so a
// refused scene comes back as a message to compare. The second test follows a link through the
// copying of a template.
class TypedLinkTest : public test::EngineFixture {
 protected:
  std::string load_error(const std::string& rotate) {
    // The argument is spliced into the JSON as it stands, so a reference must bring its own
    // quotes, while null and 3 have none. Object spin holds both a Rotate and a Label, lbl only a
    // Label.
    const std::string text = R"({"objects":[{"id":"spin","components":[{"type":"Rotate"},{"type":"Label"}]},
      {"id":"lbl","components":[{"type":"Label"}]},
      {"id":"d","components":[{"type":"Driller_Gold","fields":{"Rotate":)" + rotate + "}}]}]}";
    auto r = load_scene_text(&engine(), text, "link.json", "link", 1);
    return r.world ? "" : r.error;
  }
};

TEST_F(TypedLinkTest, SceneWiringIsCheckedWhenTheSceneIsRead) {
  EXPECT_EQ(load_error(R"("#spin/Rotate")"), "");
  EXPECT_EQ(load_error(R"("#spin")"), "");  // the object's Rotate
  EXPECT_EQ(load_error("null"), "");
  const struct {
    const char* value;
    const char* message;
  } bad[] = {{R"("#spin/Label")", "names Label where Rotate is needed"},
             {R"("#spin/GameController")", "names GameController where Rotate is needed"},
             {R"("#lbl")", "has no Rotate"},
             {R"("#gone/Rotate")", "\"#gone\" does not resolve"},
             {R"("#/Rotate")", "expected a reference"},
             {"3", "expected a reference"}};
  for (const auto& b : bad) {
    const std::string e = load_error(b.value);
    EXPECT_NE(e.find(b.message), std::string::npos) << b.value << ": " << e;
    EXPECT_NE(e.find("Rotate"), std::string::npos) << e;
  }
}

TEST_F(TypedLinkTest, CopyOfATemplateLinksToItsOwnCopy) {
  load_text(R"({"objects":[
    {"id":"rig","template":true,"components":[{"type":"Driller_Gold","fields":{"Rotate":"#rig_spin/Rotate"}}]},
    {"id":"rig_spin","parent":"rig","components":[{"type":"Rotate","fields":{"Z":12345}}]}]})");
  // The template's link names the template's own child. Were it copied unchanged, the copy would
  // stop the wrong spinner; 0 in the copy and 12345 in the template show that the link was moved
  // over.
  GameObject* copy = world().instantiate(obj("rig"), {0, 0, 0}, glm::quat(1, 0, 0, 0));
  auto* driller = copy->get<Driller_Gold>();
  ASSERT_NE(driller->Rotate, nullptr);
  EXPECT_EQ(&driller->Rotate->object(), copy->children().front());
  frames(1);  // no oil: the copy's own spinner stops
  EXPECT_FLOAT_EQ(copy->children().front()->get<Rotate>()->Z, 0);
  EXPECT_FLOAT_EQ(comp<Rotate>("rig_spin").Z, 12345);
}

}  // namespace
}  // namespace ob
