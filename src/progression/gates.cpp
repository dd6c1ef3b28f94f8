#include "progression/gates.hpp"

namespace ob {

void Gates::Add_Point() {
  // The point that would reach the target opens the gate instead of being counted.
  if (Point_S >= Need_Point_S - 1) {
    start_routine(Open_Gate_S());
    return;
  }
  ++Point_S;
}

Routine Gates::Open_Gate_S() {
  if (Animator) Animator->play("Open_Gates");
  if (Main_Camera && Camera_Point) {
    // Over the gate, at the camera's own height.
    const glm::vec3 at = Camera_Point->world_position();
    Main_Camera->set_world_position({at.x, Main_Camera->world_position().y, at.z});
  }
  if (Gates_Audio) Gates_Audio->play();
  co_await wait(2);
  // Points that arrived during the opening started routines of their own;
  // whichever finishes first opens the gate, the rest end with the component.
  if (opened_) co_return;
  opened_ = true;
  if (GameController) ++GameController->local_Level;
  remove_blocking();
}

void Gates::remove_blocking() {
  if (Nav_Obstacle && Nav_Obstacle != &object()) {
    Nav_Obstacle->set_active(false);  // frees the mesh at once
    world().destroy(Nav_Obstacle);
  }
  if (auto* rig = object().get<AnimationRig>()) object().remove(rig);
  // Ends any other opening routine of this gate; later points find no gate.
  object().remove(this);
}

void Gates::reflect(Reflector<Gates>& r) {
  using G = Gates;
  r.field("Animator", &G::Animator).field("Gates_Audio", &G::Gates_Audio).field("Point_S", &G::Point_S)
      .field("Need_Point_S", &G::Need_Point_S).field("Main_Camera", &G::Main_Camera)
      .field("Camera_Point", &G::Camera_Point).field("GameController", &G::GameController)
      .field("Nav_Obstacle", &G::Nav_Obstacle);
  r.op("Add_Point", &G::Add_Point);
}

OB_REGISTER_COMPONENT(Gates)

}  // namespace ob
