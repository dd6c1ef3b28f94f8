/*
 * Toggles between two cameras and shows or hides the OBJ list along with the first.
 */
#include "avatar/svitch_scene.hpp"

namespace ob {

void Svitch_Scene::Shitch() {
  // Any non-zero Index counts as the second camera: from 777 a call leads to 0, and from 0 to 777.
  const bool to_first = Index != 0;
  if (Cam_1) Cam_1->set_active(to_first);
  if (Cam_2) Cam_2->set_active(!to_first);
  Index = to_first ? 0 : 777;
  for (GameObject* o : OBJ)
    if (o) o->set_active(to_first);
}

void Svitch_Scene::reflect(Reflector<Svitch_Scene>& r) {
  r.field("Index", &Svitch_Scene::Index).field("Cam_1", &Svitch_Scene::Cam_1).field("Cam_2", &Svitch_Scene::Cam_2)
      .field("OBJ", &Svitch_Scene::OBJ);
  r.op("Shitch", &Svitch_Scene::Shitch);
}

OB_REGISTER_COMPONENT(Svitch_Scene)

}  // namespace ob
