// The widgets' rectangles, colours and cursor hotspots: read from scene files and through the
// driver as arrays of numbers, the same values whether seen as the engine's types or as glm's.
#include "support/engine_fixture.hpp"

#include "platform/reflect_json.hpp"
#include "platform/ui.hpp"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>
#include <nlohmann/json.hpp>

namespace ob {
namespace {

class WidgetValues : public test::EngineFixture {
 protected:
  void SetUp() override {
    load_text(R"({"objects":[
      {"id":"label","components":[{"type":"Label","fields":{"rect":[40,50,300,20.5],"color":[0.2,0.4,0.6,0.8]}}]},
      {"id":"image","components":[{"type":"Image"}]}]})");
  }
  static Json field(const Component& c, const char* name) { return write_field(*c.type().field(name), c); }
};

TEST_F(WidgetValues, AreReadInTheOrderSceneFilesWriteThem) {
  const Label& l = comp<Label>("label");
  // x, y, width, height from the top left; red, green, blue, opacity.
  EXPECT_EQ(l.rect, Rect(40, 50, 300, 20.5f));
  EXPECT_EQ(l.rect.width, 300);
  EXPECT_EQ(l.rect.height, 20.5f);
  EXPECT_EQ(l.color.r, 0.2f);
  EXPECT_EQ(l.color.g, 0.4f);
  EXPECT_EQ(l.color.b, 0.6f);
  EXPECT_EQ(l.color.a, 0.8f);
  // Written back (the driver, the scene check) exactly as read, and typed as before.
  EXPECT_EQ(field(l, "rect"), Json::parse("[40.0, 50.0, 300.0, 20.5]"));
  EXPECT_EQ(field(l, "color"), Json::array({0.2f, 0.4f, 0.6f, 0.8f}));
  EXPECT_EQ(l.type().field("rect")->kind, "vec4");
  EXPECT_EQ(l.type().field("color")->kind, "vec4");

  // A widget the scene leaves alone: its own size, white and opaque.
  const Image& i = comp<Image>("image");
  EXPECT_EQ(i.rect, Rect(0, 0, 100, 100));
  EXPECT_EQ(i.color, Color(1, 1, 1, 1));
}

TEST_F(WidgetValues, AWrongValueIsRefusedAndLeavesTheOldOne) {
  struct Case {
    const char* field;
    const char* value;
    const char* message;
  };
  const Case cases[] = {
      {"rect", "[1, 2, 3]", "expected an array of 4 numbers"},
      {"rect", "[1, 2, 3, 4, 5]", "expected an array of 4 numbers"},
      {"rect", "[1, 2, \"wide\", 4]", "expected an array of 4 numbers"},
      {"rect", "{\"x\": 1}", "expected an array of 4 numbers"},
      {"rect", "[0, 0, 1e39, 10]", "out of range for a float"},
      {"color", "\"red\"", "expected an array of 4 numbers"},
      {"color", "[1, 0, 0]", "expected an array of 4 numbers"},
  };
  struct NoRefs : RefResolver {
    GameObject* object(std::string_view) const override { return nullptr; }
  } none;
  Label& l = comp<Label>("label");
  for (const Case& c : cases) {
    const FieldError e = read_field(*l.type().field(c.field), l, Json::parse(c.value), none);
    ASSERT_TRUE(e) << c.field << " = " << c.value;
    EXPECT_NE(e->find(c.message), std::string::npos) << c.field << " = " << c.value << ": " << *e;
    EXPECT_EQ(l.rect, Rect(40, 50, 300, 20.5f)) << c.field << " = " << c.value;
    EXPECT_EQ(l.color, Color(0.2f, 0.4f, 0.6f, 0.8f)) << c.field << " = " << c.value;
  }

  // And in a scene file, with the object and the field named.
  auto r = load_scene_text(&engine(), R"({"objects":[{"id":"b","components":[{"type":"Button","fields":{"rect":[1,2]}}]}]})",
                           "scenes/broken.json", "broken", 1);
  EXPECT_EQ(r.world, nullptr);
  for (const char* part : {"\"b\"", "rect", "expected an array of 4 numbers"})
    EXPECT_NE(r.error.find(part), std::string::npos) << r.error;
}

TEST(WidgetValueTypes, AreGlmVectorsValueForValue) {
  // Values no sum or product of the conversion could keep by chance: each bit pattern is distinct.
  const glm::vec4 v(0.1f, -3.75e-7f, 1.17549435e-38f, 3.4e38f);
  const Rect r = v;
  EXPECT_EQ(r.x, v.x);
  EXPECT_EQ(r.y, v.y);
  EXPECT_EQ(r.width, v.z);
  EXPECT_EQ(r.height, v.w);
  EXPECT_EQ(glm::vec4(r), v);

  const Color c = v;
  EXPECT_EQ(c.r, v.x);
  EXPECT_EQ(c.g, v.y);
  EXPECT_EQ(c.b, v.z);
  EXPECT_EQ(c.a, v.w);
  EXPECT_EQ(glm::vec4(c), v);

  const glm::vec2 p2(12.5f, -0.3f);
  const Point p = p2;
  EXPECT_EQ(p.x, p2.x);
  EXPECT_EQ(p.y, p2.y);
  EXPECT_EQ(glm::vec2(p), p2);
}

TEST_F(WidgetValues, TheCursorKeepsItsHotspot) {
  engine().ui().set_cursor("cursor_hand", glm::vec2(6, 2.5f));
  EXPECT_EQ(engine().ui().cursor().image, "cursor_hand");
  EXPECT_EQ(engine().ui().cursor().hotspot, Point(6, 2.5f));
  engine().ui().set_cursor("cursor_null");
  EXPECT_EQ(engine().ui().cursor().hotspot, Point(0, 0));
}

}  // namespace
}  // namespace ob
