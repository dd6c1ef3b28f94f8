#pragma once
// The connectivity watcher: without a network the scene gives way to
// "No Internet Connection", which returns to "Main Menu" once a network is back.
#include "platform/scene.hpp"

#include <string>

namespace ob {

class InternetController final : public Component {
  OB_COMPONENT(InternetController)
 public:
  void start() override;
  void update() override;

  const std::string& scene() const { return Scene; }

  static void reflect(Reflector<InternetController>& r);

 private:
  std::string Scene;  // the scene it runs in, taken at start
};

}  // namespace ob
