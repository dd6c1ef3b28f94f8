/*
 * Checks the order in which the world calls components and when changes to objects take effect.
 * Probe components append each call to one shared list, and a test runs some frames, takes the
 * list and compares it with the exact sequence expected. Switch components cause changes from
 * inside an update or a destroy, where order matters most. The scenes are given as text, so
 * references between objects and the order of creation come from what is written there. Further
 * tests cover copying templates, messages, searches, rotation order and very deep hierarchies.
 */
#include "support/engine_fixture.hpp"

#include <glm/gtc/epsilon.hpp>

namespace ob {

// Records every lifecycle call into a shared log.
class Probe final : public Component {
  OB_COMPONENT(Probe)
 public:
  std::string label = "p";
  // One reference to an object and one to a component, so that copying a template can be checked
  // for both kinds.
  GameObject* other = nullptr;
  Probe* peer = nullptr;
  // Static because the loader creates the probes, leaving no moment to hand each its list before
  // awake. Null means that nothing is recorded.
  static inline std::vector<std::string>* log = nullptr;
  void note(const std::string& what) {
    if (log) log->push_back(label + ":" + what);
  }
  void awake() override { note("awake"); }
  void on_enable() override { note("enable"); }
  void start() override { note("start"); }
  void update() override { note("update"); }
  void late_update() override { note("late"); }
  void on_disable() override { note("disable"); }
  void on_destroy() override { note("destroy"); }
  void Ping() { note("ping"); }
  void Hide() { object().set_active(false); }
  // These strings are the keys used under "fields" in the scene texts and the name given to
  // send_message, so renaming one means changing the scenes too.
  static void reflect(Reflector<Probe>& r) {
    r.field("label", &Probe::label).field("other", &Probe::other).field("peer", &Probe::peer)
        .op("Ping", &Probe::Ping).op("Hide", &Probe::Hide);
  }
};
OB_REGISTER_COMPONENT(Probe)

// In its update, does one thing to a probe (once); when destroyed, asks for
// two more destroys.
class Switch final : public Component {
  OB_COMPONENT(Switch)
 public:
  std::string action;
  Probe* target = nullptr;
  GameObject* first = nullptr;
  GameObject* second = nullptr;
  void update() override {
    // Emptied before it is acted on, so the action happens in one update only; an empty action
    // matches none of the branches.
    const std::string a = std::exchange(action, "");
    if (a == "disable") target->set_enabled(false);
    if (a == "enable") target->set_enabled(true);
    if (a == "hide") target->object().set_active(false);
    if (a == "remove") target->object().remove(target);
  }
  // Runs while the world is carrying out destroys, so both requests reach it in the middle of that
  // work.
  void on_destroy() override {
    world().destroy(first);
    world().destroy(second);
  }
  static void reflect(Reflector<Switch>& r) {
    r.field("action", &Switch::action).field("target", &Switch::target).field("first", &Switch::first)
        .field("second", &Switch::second);
  }
};
OB_REGISTER_COMPONENT(Switch)

namespace {

class SceneTest : public test::EngineFixture {
 protected:
  void SetUp() override { Probe::log = &log; }
  // The list is a member of this fixture and dies with it, while the pointer is static. Left set,
  // it would let a probe destroyed later write to a dead vector.
  void TearDown() override { Probe::log = nullptr; }
  // Returns the list and leaves it empty, so each comparison covers only the calls since the last
  // take().
  std::vector<std::string> take() { return std::exchange(log, {}); }
  std::vector<std::string> log;
};

TEST_F(SceneTest, LifecycleRunsInFrameOrder) {
  load_text(R"({"objects":[
    {"id":"a","components":[{"type":"Probe","fields":{"label":"a"}}]},
    {"id":"b","active":false,"components":[{"type":"Probe","fields":{"label":"b"}}]}]})");
  // Awake and enable run during the load, before any frame. The inactive b is not even woken.
  EXPECT_EQ(take(), (std::vector<std::string>{"a:awake", "a:enable"}));
  frames(1);
  EXPECT_EQ(take(), (std::vector<std::string>{"a:start", "a:update", "a:late"}));
  obj("b").set_active(true);
  EXPECT_EQ(take(), (std::vector<std::string>{"b:awake", "b:enable"}));
  frames(1);
  // Each phase finishes for all components before the next begins: b starts before a updates, and
  // both update before either late update.
  EXPECT_EQ(take(), (std::vector<std::string>{"b:start", "a:update", "b:update", "a:late", "b:late"}));
  obj("a").set_active(false);
  obj("a").set_active(true);
  EXPECT_EQ(take(), (std::vector<std::string>{"a:disable", "a:enable"}));  // awake and start only once
}

// The child is listed before its parent, and its own flag stays true throughout; only the root's
// switch decides whether it runs.
TEST_F(SceneTest, ParentActivityCascades) {
  load_text(R"({"objects":[
    {"id":"child","parent":"root","components":[{"type":"Probe","fields":{"label":"c"}}]},
    {"id":"root","active":false}]})");
  EXPECT_FALSE(obj("child").active_in_hierarchy());
  EXPECT_TRUE(obj("child").active_self());
  obj("root").set_active(true);
  EXPECT_TRUE(obj("child").active_in_hierarchy());
  EXPECT_EQ(take(), (std::vector<std::string>{"c:awake", "c:enable"}));
  obj("root").set_active(false);
  EXPECT_EQ(take(), (std::vector<std::string>{"c:disable"}));
}

TEST_F(SceneTest, DisabledComponentSkipsUpdateButAwakes) {
  load_text(R"({"objects":[{"id":"a","components":[{"type":"Probe","enabled":false,"fields":{"label":"a"}}]}]})");
  frames(2);
  // Awake depends on the object being active, enable and start on the component being enabled as
  // well.
  EXPECT_EQ(take(), (std::vector<std::string>{"a:awake"}));
  comp<Probe>("a").set_enabled(true);
  frames(1);
  // The start held back so far comes now, in the same frame as the first update; awake is not
  // repeated.
  EXPECT_EQ(take(), (std::vector<std::string>{"a:enable", "a:start", "a:update", "a:late"}));
}

TEST_F(SceneTest, ComponentsThatStartLateUpdateInCreationOrder) {
  load_text(R"({"objects":[
    {"id":"a","active":false,"components":[{"type":"Probe","fields":{"label":"a"}}]},
    {"id":"b","components":[{"type":"Probe","fields":{"label":"b"}}]},
    {"id":"c","components":[{"type":"Probe","fields":{"label":"c"}}]}]})");
  frames(1);
  take();
  obj("a").set_active(true);
  frames(1);
  // Here a starts after b and c have already run, yet it updates before them, because it was
  // created first.
  EXPECT_EQ(take(), (std::vector<std::string>{"a:awake", "a:enable", "a:start", "a:update", "b:update", "c:update",
                                              "a:late", "b:late", "c:late"}));
  // The probe logs its disable at once, and the list below has no destroy entry for it.
  obj("b").remove(&comp<Probe>("b"));
  // Created inactive so that the label is set before awake; otherwise the first entries would
  // carry the default "p".
  GameObject* d = world().create("d", "d", nullptr, /*active=*/false);
  d->add<Probe>()->label = "d";
  d->set_active(true);
  // The second frame shows that the order holds and that d starts only once.
  frames(2);
  EXPECT_EQ(take(), (std::vector<std::string>{"b:disable", "d:awake", "d:enable", "d:start", "a:update", "c:update",
                                              "d:update", "a:late", "c:late", "d:late", "a:update", "c:update",
                                              "d:update", "a:late", "c:late", "d:late"}));
}

// What one component's update does to another takes effect in the same pass:
// a probe switched off before its turn misses it, one switched on before its
// turn gets it.
TEST_F(SceneTest, SwitchesDuringTheUpdatePassApplyToTheRestOfIt) {
  struct Case {
    const char* name;
    const char* before;  // the switch created before the probe
    const char* after;   // the one created after it
    bool start_disabled;
    std::vector<std::string> expected;
  };
  // Updates run in the order s1, t, s2, so s1 acts before the probe's turn and s2 after it. Late
  // updates are a separate pass: a probe enabled by s2 has missed its update but still gets
  // "t:late", and one disabled by s2 has had its update but gets no late one.
  const Case cases[] = {
      {"switched off before its turn", "disable", "", false, {"t:disable"}},
      {"switched off after its turn", "", "disable", false, {"t:update", "t:disable"}},
      {"switched on before its turn", "enable", "", true, {"t:enable", "t:update", "t:late"}},
      {"switched on after its turn", "", "enable", true, {"t:enable", "t:late"}},
      {"object hidden before its turn", "hide", "", false, {"t:disable"}},
      {"removed before its turn", "remove", "", false, {"t:disable"}},
      {"removed after its turn", "", "remove", false, {"t:update", "t:disable"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The order of these three objects is what the cases test; swapping them would swap before and
    // after.
    load_text(R"({"objects":[
      {"id":"s1","components":[{"type":"Switch","fields":{"target":"#t/Probe"}}]},
      {"id":"t","components":[{"type":"Probe","fields":{"label":"t"}}]},
      {"id":"s2","components":[{"type":"Switch","fields":{"target":"#t/Probe"}}]}]})");
    // Gets the start out of the way, so that "t:start" does not show up in the expected lists.
    frames(1);
    if (c.start_disabled) comp<Probe>("t").set_enabled(false);
    // Drops what the load, the first frame and the disabling have logged; only the frame with the
    // switch counts.
    take();
    comp<Switch>("s1").action = c.before;
    comp<Switch>("s2").action = c.after;
    frames(1);
    EXPECT_EQ(take(), c.expected);
  }
}

// A destroy asked for while destroys run: in the same frame for an object
// created later than the one being destroyed, in the next for an earlier one.
TEST_F(SceneTest, DestroysAskedForByDestroysFollowCreationOrder) {
  // b carries no Probe and leaves no entries itself; it only asks for a, created before it, and c,
  // created after it.
  load_text(R"({"objects":[
    {"id":"a","components":[{"type":"Probe","fields":{"label":"a"}}]},
    {"id":"b","components":[{"type":"Switch","fields":{"first":"#a","second":"#c"}}]},
    {"id":"c","components":[{"type":"Probe","fields":{"label":"c"}}]}]})");
  frames(1);
  take();
  world().destroy(&obj("b"));
  frames(1);
  // Both probes still get their full frame, since destroys come after the late updates. Then c
  // goes right after b, while a is left.
  EXPECT_EQ(take(), (std::vector<std::string>{"a:update", "c:update", "a:late", "c:late", "c:disable", "c:destroy"}));
  EXPECT_NE(world().find_id("a"), nullptr);
  frames(1);
  // a lives through one more whole frame before its turn comes.
  EXPECT_EQ(take(), (std::vector<std::string>{"a:update", "a:late", "a:disable", "a:destroy"}));
  EXPECT_EQ(world().live_object_count(), 0u);
}

TEST_F(SceneTest, DestroyHappensAtEndOfFrameAndAfterDelay) {
  load_text(R"({"objects":[
    {"id":"a","components":[{"type":"Probe","fields":{"label":"a"}}]},
    {"id":"b","components":[{"type":"Probe","fields":{"label":"b"}}]}]})");
  frames(1);
  take();
  world().destroy(&obj("a"));
  EXPECT_NE(world().find_id("a"), nullptr);  // still there until step 9
  world().destroy(world().find_id("b"), 0.5);
  frames(1);
  auto l = take();
  EXPECT_EQ(world().find_id("a"), nullptr);
  EXPECT_EQ(std::count(l.begin(), l.end(), "a:destroy"), 1);
  // At a sixtieth of a second per frame, 29 frames make 0.483 s and 31 make 0.517 s, one on each
  // side of the delay.
  frames(28);  // b lives until half a second has passed
  EXPECT_NE(world().find_id("b"), nullptr);
  frames(2);
  EXPECT_EQ(world().find_id("b"), nullptr);
  EXPECT_EQ(world().live_object_count(), 0u);
}

TEST_F(SceneTest, InstantiateCopiesTemplateAndRemapsInnerReferences) {
  // The Probe has one reference into the template's own subtree and one out of it, since the two
  // are treated differently.
  load_text(R"({"objects":[
    {"id":"outside"},
    {"id":"tpl","template":true,"tag":"Thief","position":[1,0,0],
     "components":[{"type":"Probe","fields":{"label":"copy","other":"#tpl_child","peer":"#outside_probe/Probe"}}]},
    {"id":"tpl_child","parent":"tpl","position":[0,1,0]},
    {"id":"outside_probe","components":[{"type":"Probe","fields":{"label":"o"}}]}]})");
  // Drops the entries of the outside probe; the template is inactive, so its own Probe has not
  // been woken.
  take();
  EXPECT_FALSE(obj("tpl").active_in_hierarchy());
  // The given place and rotation replace the template's own (1, 0, 0).
  GameObject* copy = world().instantiate(obj("tpl"), {5, 0, 5}, euler_degrees({0, 90, 0}));
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->active_in_hierarchy());
  EXPECT_EQ(copy->tag, "Thief");
  auto* p = copy->get<Probe>();
  ASSERT_EQ(copy->children().size(), 1u);
  EXPECT_EQ(p->other, copy->children()[0]);  // inside the subtree: the copy
  EXPECT_EQ(p->peer, &comp<Probe>("outside_probe"));  // outside: unchanged
  EXPECT_TRUE(glm::all(glm::epsilonEqual(copy->world_position(), glm::vec3(5, 0, 5), 1e-5f)));
  // The child sits one unit up. A turn about y leaves that offset as it is, so (5, 0, 5) becomes
  // (5, 1, 5).
  EXPECT_TRUE(glm::all(glm::epsilonEqual(copy->children()[0]->world_position(), glm::vec3(5, 1, 5), 1e-5f)));
  // Both calls happen inside instantiate, with no frame run, and the label shows that field values
  // were copied.
  EXPECT_EQ(take(), (std::vector<std::string>{"copy:awake", "copy:enable"}));
}

TEST_F(SceneTest, NamedMessagesReachEveryComponentWithTheOperation) {
  load_text(R"({"objects":[{"id":"a","components":[
    {"type":"Probe","fields":{"label":"1"}},{"type":"Probe","fields":{"label":"2"}},{"type":"Label"}]}]})");
  take();
  // The result counts the components that have the operation: the Label has no Ping and is passed
  // over.
  EXPECT_EQ(obj("a").send_message("Ping"), 2);
  // A name that no component knows is not an error, just a count of 0.
  EXPECT_EQ(obj("a").send_message("Nothing"), 0);
  EXPECT_EQ(take(), (std::vector<std::string>{"1:ping", "2:ping"}));
}

TEST_F(SceneTest, FindByTagSeesOnlyActiveObjects) {
  load_text(R"({"objects":[{"id":"a","tag":"Thief","name":"Thief"},{"id":"b","tag":"Thief","active":false},
    {"id":"c","name":"Solo"}]})");
  // The inactive b has the tag too but is left out until it is switched on.
  EXPECT_EQ(world().find_all_tag("Thief").size(), 1u);
  EXPECT_EQ(world().find_name("Solo"), &obj("c"));
  obj("b").set_active(true);
  EXPECT_EQ(world().find_all_tag("Thief").size(), 2u);
}

TEST_F(SceneTest, EulerOrderIsZThenXThenY) {
  // z first: (1,0,0) -> (0,1,0); then x 90: (0,1,0) -> (0,0,1); then y 90: (0,0,1) -> (1,0,0).
  const glm::vec3 v = euler_degrees({90, 90, 90}) * glm::vec3(1, 0, 0);
  // The result tells the orders apart: with x first, then y, then z, the same vector would end at
  // (0, 0, -1).
  EXPECT_TRUE(glm::all(glm::epsilonEqual(v, glm::vec3(1, 0, 0), 1e-5f))) << v.x << " " << v.y << " " << v.z;
  const glm::vec3 w = euler_degrees({0, 0, 90}) * glm::vec3(1, 0, 0);
  EXPECT_TRUE(glm::all(glm::epsilonEqual(w, glm::vec3(0, 1, 0), 1e-5f)));
}


// Objects made at run time can nest far deeper than a scene file may: placing them and switching
// the chain off and on again must not recurse through it.
TEST_F(SceneTest, VeryDeepChainIsPlacedAndSwitchedWithoutRecursion) {
  load_text(R"({"objects":[{"id":"root"}]})");
  frames(1);
  GameObject* root = world().find_id("root");
  GameObject* leaf = root;
  constexpr int kDepth = 200000;
  for (int i = 0; i < kDepth; ++i) {
    // Each new object becomes the parent of the next, giving a single line of descendants rather
    // than a wide tree.
    leaf = world().create("n" + std::to_string(i), "n", leaf);
    leaf->transform.position = {1, 0, 0};
    leaf->transform.scale = {1, 1, 1};
  }
  EXPECT_TRUE(leaf->active_in_hierarchy());
  // The root is at 0 and each link adds 1. Whole numbers up to 2^24 are exact in a float, so the
  // sum does not drift over 200000 steps.
  EXPECT_FLOAT_EQ(leaf->world_position().x, static_cast<float>(kDepth));
  EXPECT_FLOAT_EQ(leaf->world_scale().y, 1.f);
  // Only the root is switched; the leaf must learn of it through the whole chain, in both
  // directions.
  root->set_active(false);
  EXPECT_FALSE(leaf->active_in_hierarchy());
  root->set_active(true);
  EXPECT_TRUE(leaf->active_in_hierarchy());
  // The work of an ordinary frame has to cope with the chain as well.
  frames(1);
}
}  // namespace
}  // namespace ob
