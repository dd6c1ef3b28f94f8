#pragma once
// Says how far the gates are from opening, read from the gates' own points
// (nothing of it is stored): a sign over each closed gate ("1/3 points"), and
// beside the gates-closed banner the gate nearest to opening with the time to
// its next point, or that buying machines brings points.
#include "platform/scene.hpp"
#include "platform/ui.hpp"

#include <string>
#include <vector>

namespace ob {

class Gates;
class Gate_Point;

class Gates_Info final : public Component {
  OB_COMPONENT(Gates_Info)
 public:
  std::vector<GameObject*> Gate_S;        // objects carrying a Gates component, in opening order
  std::vector<Label*> Sign_S;             // one world label per gate
  std::vector<ob::Gate_Point*> Point_S;   // every gate point of the level
  Label* Banner_Text = nullptr;           // beside the gates-closed banner
  std::string Points_Word;                // "points"
  std::string Gate_Word;                  // "Gate"
  std::string Next_Point_Text;            // before the seconds: "next point in"
  std::string No_Point_Text;              // no point on its way: "buy machines for points"

  void update() override;
  static void reflect(Reflector<Gates_Info>& r);

 private:
  const ob::Gates* closed(size_t i) const;
};

}  // namespace ob
