#pragma once
// The rubies account: the player's ruby count in the online tree under
// "Users" / record key, and the last accepted exchange identifier under
// "Leader_S" / record key. The record key is the stored "Key" text followed by
// the nickname.
#include "platform/scene.hpp"
#include "services/alive_token.hpp"

#include <string>

namespace ob {

class Engine;
class Label;

class DATABASE final : public Component {
  OB_COMPONENT(DATABASE)
 public:
  std::string UserID;
  std::string Key;
  int Point_S = 0;  // the count as last read or credited here; 0 until the first read
  Label* Point_S_Text = nullptr;

  void start() override;

  void ReadDatabase();
  void FS();    // +1 ruby
  void FS_2();  // +2 rubies
  void Add_Leader(std::string i);

  // Key followed by UserID. Empty while no nickname is stored (also when a
  // prefix is): the account then addresses no node at all, shows 0 and
  // drops credits.
  std::string record_key() const { return UserID.empty() ? std::string() : Key + UserID; }
  // Reads and credits sent to the tree whose completion has not arrived yet.
  int requests_in_flight() const { return in_flight_; }

  static void reflect(Reflector<DATABASE>& r);

 private:
  void credit(int amount);
  void show(const std::string& text);
  template <class Fn>
  auto guarded(Fn fn);

  Engine* engine_ = nullptr;  // its tree and credit queue, taken into use at start
  AliveToken alive_;
  int in_flight_ = 0;
};

}  // namespace ob
