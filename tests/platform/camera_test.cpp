#include "support/engine_fixture.hpp"

#include "platform/camera.hpp"

namespace ob {
namespace {

class CameraTest : public test::EngineFixture {};

TEST_F(CameraTest, ProjectionAndScreenRaysAgree) {
  load_text(R"({"objects":[{"id":"cam","position":[0,10,-10],"rotation":[45,0,0],
    "components":[{"type":"Camera","fields":{"field_of_view":60}}]}]})");
  Camera* cam = main_camera(world());
  ASSERT_NE(cam, nullptr);
  // The camera looks down 45 degrees at the origin: it lands mid-screen.
  const glm::vec3 s = cam->world_to_screen({0, 0, 0});
  EXPECT_NEAR(s.x, 640, 0.5);
  EXPECT_NEAR(s.y, 360, 0.5);
  EXPECT_GT(s.z, 0);
  // A point to the right of the view centre projects right of the middle.
  EXPECT_GT(cam->world_to_screen({3, 0, 0}).x, 640);
  // The ray through that screen point passes through the world point.
  for (glm::vec3 p : {glm::vec3(3, 0, 2), glm::vec3(-4, 1, 5), glm::vec3(0, 0, 0)}) {
    const glm::vec3 sp = cam->world_to_screen(p);
    const Ray r = cam->screen_ray({sp.x, sp.y});
    const glm::vec3 to = p - r.origin;
    const float along = glm::dot(to, r.direction);
    EXPECT_LT(glm::length(to - along * r.direction), 1e-3f);
  }
  // Behind the camera is reported as such.
  EXPECT_LE(cam->world_to_screen({0, 20, -20}).z, 0);
}

}  // namespace
}  // namespace ob
