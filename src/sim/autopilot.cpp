#include "sim/autopilot.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace ob {

namespace {

constexpr int kTickFrames = 12;          // decisions five times a second
constexpr double kFrame = 1.0 / 60.0;
constexpr int kShipStep = 100;           // a cargo press ships this much
constexpr glm::vec2 kScreenCentre{640, 400};
constexpr int kDoneFlag = 777;
constexpr int kNextLevelElement = 58;  // its purchase makes the second level available

const char* const kLineOps[5] = {"Transfer_Barrel_S", "Transfer_Crystal_S", "Transfer_Meteorit_S", "Transfer_Gold_S",
                                 "Transfer_Energy"};
const char* const kLineNames[5] = {"Barrel_S", "Crystal_S", "Meteorit_S", "Gold_S", "Energy"};
const char* const kLineLabels[5] = {"Barrel_S_inShip_Text", "Crystal_S_inShip_Text", "Meteorit_S_inShip_Text",
                                    "Gold_S_inShip_Text", "Energy_inShip_Text"};
const char* const kGive[4] = {"Give_Barrel_S", "Give_Crystal_S", "Give_Meteorit_S", "Give_Gold_S"};
const char* const kReceive[4] = {"Send_Barrel_S", "Send_Crystal_S", "Send_Meteorit_S", "Send_Gold_S"};

// Leading integers of a label text: "12 / 15" -> {12, 15}, "300/1000" -> {300, 1000}.
std::vector<int> numbers_in(const std::string& s) {
  std::vector<int> out;
  size_t i = 0;
  while (i < s.size()) {
    const bool neg = s[i] == '-' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1]));
    if (std::isdigit(static_cast<unsigned char>(s[i])) || neg) {
      size_t j = i + (neg ? 1 : 0);
      long long v = 0;
      while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) {
        v = std::min<long long>(v * 10 + (s[j] - '0'), std::numeric_limits<int>::max());
        ++j;
      }
      out.push_back(static_cast<int>(neg ? -v : v));
      i = j;
    } else {
      ++i;
    }
  }
  return out;
}

glm::vec3 vec3_of(const Json& v) {
  if (!v.is_array() || v.size() != 3) return glm::vec3(0);
  return {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
}

float flat_distance(glm::vec3 a, glm::vec3 b) { return glm::length(glm::vec2(a.x - b.x, a.z - b.z)); }

}  // namespace

Autopilot::Autopilot(Driver& driver, AutopilotOptions options) : driver_(driver), options_(std::move(options)) {}

int Autopilot::limit(int k) {
  static constexpr int kLimits[4] = {10, 15, 20, 15};
  return kLimits[k];
}

void Autopilot::note(const std::string& what) {
  if (options_.trace) options_.trace(clock_text(now_) + " " + what);
}

// ---- driver -------------------------------------------------------------------------------

Json Autopilot::cmd(const Json& c) {
  if (options_.on_command) options_.on_command(c);
  return driver_.handle(c);
}

void Autopilot::frames(int n) {
  const Json a = cmd({{"op", "step"}, {"frames", n}});
  if (a.value("ok", false)) now_ = a.value("time", now_ + n * kFrame) - report_start_;
}

bool Autopilot::exists(const std::string& id) { return !id.empty() && ok({{"op", "get"}, {"object", id}}); }

bool Autopilot::shown(const std::string& id) {
  if (id.empty()) return false;
  const Json a = cmd({{"op", "get"}, {"object", id}});
  return a.value("ok", false) && a["value"].value("active", false);
}

std::string Autopilot::text(const std::string& label) {
  if (label.empty()) return {};
  const Json a = cmd({{"op", "get"}, {"object", label}, {"component", "Label"}, {"field", "text"}});
  return a.value("ok", false) && a["value"].is_string() ? a["value"].get<std::string>() : std::string();
}

int Autopilot::number(const std::string& label) {
  const auto n = numbers_in(text(label));
  return n.empty() ? 0 : n[0];
}

glm::vec3 Autopilot::position(const std::string& id) {
  const Json a = cmd({{"op", "position"}, {"object", id}});
  return a.value("ok", false) ? vec3_of(a["position"]) : glm::vec3(0);
}

bool Autopilot::interactable(const std::string& button) {
  const Json a = cmd({{"op", "get"}, {"object", button}, {"component", "Button"}, {"field", "interactable"}});
  return a.value("ok", false) && a["value"].is_boolean() && a["value"].get<bool>();
}

bool Autopilot::press(const std::string& button) {
  if (button.empty()) return false;
  const Json a = cmd({{"op", "press"}, {"object", button}});
  return a.value("ok", false) && a.value("pressed", false);
}

// ---- looking and tapping ---------------------------------------------------------------------

// Moves the camera rig with the joystick until `point` appears near
// `screen_goal`. Far off screen the rig heads for the point by the ground the
// screen's middle shows; near it, a camera move equals the opposite move of
// the point, so the screen's response to a rig step is read off two shifted
// points.
bool Autopilot::pan_towards(glm::vec3 point, glm::vec2 screen_goal) {
  if (camera_rig_.empty()) return false;
  auto screen_of = [&](glm::vec3 p) -> std::optional<glm::vec3> {
    const Json a = cmd({{"op", "view"}, {"point", {p.x, p.y, p.z}}});
    if (!a.value("ok", false)) return std::nullopt;
    return glm::vec3(a["screen"][0].get<float>(), a["screen"][1].get<float>(), a["depth"].get<float>());
  };
  bool held = false, reached = false;
  glm::vec3 last_rig = position(camera_rig_);
  int still = 0;
  for (int f = 0; f < 900 && !time_up(); ++f) {
    const auto s0 = screen_of(point);
    if (!s0) break;
    glm::vec2 d{0};  // wanted rig displacement on x and z
    const bool far = s0->z <= 0 || s0->x < -640 || s0->x > 1920 || s0->y < -360 || s0->y > 1080;
    if (far) {
      // Where the ray through the goal meets the point's height.
      const Json centre = cmd({{"op", "view"}, {"screen", {screen_goal.x, screen_goal.y}}});
      if (!centre.value("ok", false)) break;
      const glm::vec3 o = vec3_of(centre["ray"]["origin"]), dir = vec3_of(centre["ray"]["direction"]);
      if (std::abs(dir.y) < 1e-4f) break;
      const float t = (point.y - o.y) / dir.y;
      if (t <= 0) break;
      const glm::vec3 g = o + t * dir;
      d = {point.x - g.x, point.z - g.z};
    } else {
      const glm::vec2 miss = screen_goal - glm::vec2(*s0);
      if (glm::length(miss) < 40) {
        reached = true;
        break;
      }
      const auto sx = screen_of(point - glm::vec3(1, 0, 0));
      const auto sz = screen_of(point - glm::vec3(0, 0, 1));
      if (!sx || !sz) break;
      const glm::vec2 jx = glm::vec2(*sx) - glm::vec2(*s0), jz = glm::vec2(*sz) - glm::vec2(*s0);
      const float det = jx.x * jz.y - jx.y * jz.x;
      if (std::abs(det) < 1e-6f) break;
      d = {(miss.x * jz.y - miss.y * jz.x) / det, (jx.x * miss.y - jx.y * miss.x) / det};
    }
    if (!std::isfinite(d.x) || !std::isfinite(d.y) || glm::length(d) > 1e4f) break;
    const glm::vec2 axes = glm::clamp(d / 3.0f, glm::vec2(-1), glm::vec2(1));
    if (!ok({{"op", "joystick"}, {"horizontal", axes.x}, {"vertical", axes.y}})) break;  // no joystick shown
    held = true;
    frames(1);
    const glm::vec3 rig = position(camera_rig_);
    still = glm::length(rig - last_rig) < 1e-4f ? still + 1 : 0;
    last_rig = rig;
    if (still >= 3) break;  // at the edge of the rig's range
  }
  if (held) {
    cmd({{"op", "joystick_release"}});
    frames(1);
  }
  return reached;
}

// Points on the solid collider of a laid-out object (its centre first), in
// world space as the object now stands; the layout tells the shape.
std::vector<glm::vec3> Autopilot::collider_points(const std::string& id) {
  std::vector<glm::vec3> out;
  const glm::vec3 at = position(id);
  glm::vec3 centre{0}, half{0.3f};
  if (const LayoutObject* o = layout_ ? layout_->find(id) : nullptr) {
    const Json& j = *o->json;
    std::vector<const Json*> shapes;
    if (j.contains("collider") && j["collider"].is_object()) shapes.push_back(&j["collider"]);
    if (j.contains("colliders") && j["colliders"].is_array())
      for (const auto& c : j["colliders"]) shapes.push_back(&c);
    for (const Json* c : shapes) {
      if (!c->is_object() || c->value("trigger", false)) continue;
      if (c->contains("center")) centre = vec3_of((*c)["center"]);
      if (c->value("shape", std::string("box")) == "sphere") half = glm::vec3(c->value("radius", 0.5f));
      else if (c->contains("size")) half = vec3_of((*c)["size"]) * 0.5f;
      break;
    }
  }
  out.push_back(at + centre);
  for (float sy : {1.f, -1.f})
    for (float sx : {1.f, -1.f})
      for (float sz : {1.f, -1.f}) out.push_back(at + centre + 0.8f * half * glm::vec3(sx, sy, sz));
  return out;
}

// Taps an object as a player would, bringing it on screen with the joystick
// first when it is not; an edge of the object will do when its middle is out
// of the camera's reach or covered.
bool Autopilot::tap_object(const std::string& id) {
  static const glm::vec2 goals[] = {kScreenCentre, {640, 260}, {640, 540}, {420, 400}, {860, 400}};
  for (const glm::vec2 goal : goals) {
    const Json a = cmd({{"op", "tap"}, {"object", id}});
    if (a.value("ok", false)) {
      frames(0);  // the tap stepped two frames; a step of none reads the clock
      return true;
    }
    const std::string error = a.value("error", std::string());
    last_tap_error_ = error;
    if (error.find("off screen") == std::string::npos && error.find("hidden") == std::string::npos) return false;
    for (const glm::vec3 p : collider_points(id)) {
      const Json v = cmd({{"op", "view"}, {"point", {p.x, p.y, p.z}}});
      if (!v.value("ok", false) || !v.value("on_screen", false) || !v["hit"].is_object()) continue;
      if (v["hit"].value("id", std::string()) != id) continue;
      if (ok({{"op", "tap"}, {"screen", v["screen"]}})) {
        frames(0);
        return true;
      }
    }
    pan_towards(position(id), goal);
  }
  return false;
}

// Taps walkable ground next to `point` (the astronaut then walks there).
bool Autopilot::tap_ground(glm::vec3 point) {
  const glm::vec3 me = position(astronaut_);
  point.y = me.y;
  glm::vec2 towards_me = glm::vec2(me.x - point.x, me.z - point.z);
  if (glm::length(towards_me) < 1e-3f) towards_me = {0, -1};
  towards_me = glm::normalize(towards_me);
  std::vector<glm::vec3> candidates;
  for (float r : {0.7f, 1.1f, 0.3f}) {
    for (int a = 0; a < 8; ++a) {
      const float ang = static_cast<float>(a) * 0.785398f;
      const glm::vec2 dir{towards_me.x * std::cos(ang) - towards_me.y * std::sin(ang),
                          towards_me.x * std::sin(ang) + towards_me.y * std::cos(ang)};
      candidates.push_back(point + glm::vec3(dir.x * r, 0, dir.y * r));
    }
  }
  for (int attempt = 0; attempt < 3 && !time_up(); ++attempt) {
    for (const glm::vec3 c : candidates) {
      const Json v = cmd({{"op", "view"}, {"point", {c.x, c.y, c.z}}});
      if (!v.value("ok", false) || !v.value("on_screen", false) || !v["hit"].is_object()) continue;
      if (v["hit"].value("tag", std::string()) != "Clickable") continue;
      if (glm::length(vec3_of(v["hit"]["point"]) - c) > 0.6f) continue;
      if (ok({{"op", "tap"}, {"screen", v["screen"]}})) {
        frames(0);
        return true;
      }
    }
    pan_towards(point, attempt == 0 ? kScreenCentre : glm::vec2(640, 300 + 200 * (attempt - 1)));
  }
  return false;
}

// ---- reading the scene ----------------------------------------------------------------------

void Autopilot::learn_layout() {
  const std::string scene = driver_.engine().active_scene();
  std::string error;
  layout_ = SceneLayout::read(driver_.engine().config().scenes_dir / (scene + ".json"), &error);
  report_.scene = scene;
  if (!layout_) {
    report_.notes.push_back("the scene's layout could not be read: " + error);
    return;
  }
  const SceneLayout& L = *layout_;
  if (auto v = L.with("GameController"); !v.empty()) {
    const LayoutObject& g = *v.front();
    ledger_ = g.id;
    static const char* carried[4] = {"Barrel_S_Text", "Crystal_S_Text", "Meteorite_S_Text", "Gold_S_Text"};
    static const char* deposits[4] = {"D_Barrel_S_Text", "D_Crystal_S_Text", "D_Meteorite_S_Text", "D_Gold_S_Text"};
    for (int k = 0; k < 4; ++k) {
      carried_labels_[k] = g.ref("GameController", carried[k]);
      deposit_labels_[k] = g.ref("GameController", deposits[k]);
    }
    energy_label_ = g.ref("GameController", "Energy_Text");
    banner_ = g.ref("GameController", "Buying_Error_GUI");
    banner_text_ = g.ref("GameController", "BuyingError_Text");
    report_.level = g.int_field("GameController", "Global_Level");
  }
  passed_key_ = "Global_Level_" + std::to_string(report_.level);
  if (auto v = L.with("x2Controller"); !v.empty()) boost_label_ = v.front()->ref("x2Controller", "Actively_Text");
  if (auto v = L.with("Money_Controller"); !v.empty()) money_label_ = v.front()->ref("Money_Controller", "Money_Text");
  if (auto v = L.with("Spaceman"); !v.empty()) astronaut_ = v.front()->id;
  if (auto v = L.with("CameraController"); !v.empty()) camera_rig_ = v.front()->id;

  // What pop-ups look like: panels that block taps, notices and offers.
  std::set<std::string> popups;
  for (const auto* o : L.with("GUICheckController")) popups.insert(o->id);
  for (const auto* o : L.with("BuyedCheck"))
    if (auto m = o->ref("BuyedCheck", "Message_2"); !m.empty()) {
      popups.insert(m);
      message_2_ = m;
    }
  for (const auto* o : L.with("Money_Controller"))
    if (auto m = o->ref("Money_Controller", "Message_3_Attack"); !m.empty()) popups.insert(m);
  for (const auto* o : L.with("Help")) {
    Offer offer;
    offer.panel = o->ref("Help", "GUI");
    for (const auto* b : L.buttons(offer.panel))
      for (const auto& bind : b->bindings()) {
        if (bind.component == "Help" && bind.operation == "Add_Barrel_S") offer.barrels = b->id;
        if (bind.component == "Help" && bind.operation == "Add_Energy") offer.energy = b->id;
        if (bind.operation == "SetActive" && bind.argument == "false" && L.inside(offer.panel, bind.target))
          offer.close = b->id;
      }
    if (!offer.panel.empty()) offers_.push_back(offer);
  }

  for (const auto* b : L.buttons()) {
    for (const auto& bind : b->bindings()) {
      const std::string& op = bind.operation;
      if (bind.component == "Spaceman") {
        if (op == "Go_to_Deposit") station_button_ = b->id;
        if (op == "toGold") approach_[kGold] = b->id;
        if (op == "toMeteorite") approach_[kMeteorite] = b->id;
        if (op == "toCrystal") approach_[kCrystal] = b->id;
      } else if (bind.component == "Tutorial") {
        tutorial_buttons_.push_back(b->id);
        tutorial_ = bind.target;
      } else if (bind.component == "Transfer_Resources") {
        if (op == "Enable_Transfer") cargo_open_ = b->id;
        if (op == "Disable_Transfer" && b->bindings().size() == 1) cargo_close_ = b->id;
        if (op == "toNext_Text") launch_button_ = b->id;
      } else if (bind.component == "AdsController") {
        // What each advertising button brings: a kind (0-3), energy (4), the boost (5).
        static const std::map<std::string, int> kRewards = {
            {"More_Barrel_S", 0}, {"More_Crystal_S", 1}, {"More_Asteroid_S", 2}, {"More_Gold", 3},
            {"More_Energy", 4},   {"Play_x2", 5}};
        if (auto it = kRewards.find(op); it != kRewards.end()) ad_buttons_.emplace_back(b->id, it->second);
      } else if (bind.operation == "SetActive" && bind.argument == "false" && popups.count(bind.target) &&
                 L.inside(b->id, bind.target)) {
        closers_.emplace_back(bind.target, b->id);
      }
    }
  }

  // The ship's cargo view.
  if (auto v = L.with("Transfer_Resources"); !v.empty()) {
    const LayoutObject& t = *v.front();
    cargo_panel_ = t.ref("Transfer_Resources", "Transfer_GUI");
    for (int i = 0; i < 5; ++i) {
      Line line;
      line.op = kLineOps[i];
      line.name = kLineNames[i];
      line.label = t.ref("Transfer_Resources", kLineLabels[i]);
      for (const auto* b : L.buttons())
        for (const auto& bind : b->bindings())
          if (bind.component == "Transfer_Resources" && bind.operation == line.op) line.button = b->id;
      lines_.push_back(line);
    }
  }

  // Purchase panels: a price display with a buy button under it.
  for (const auto* p : L.with("PriceCorection")) {
    Panel panel;
    panel.id = p->id;
    static const char* prices[4] = {"Barrel_S_Text", "Crystal_S_Text", "Meteorite_S_Text", "Gold_S_Text"};
    for (int k = 0; k < 4; ++k) panel.price_labels[k] = p->ref("PriceCorection", prices[k]);
    for (const auto* b : L.buttons(p->id))
      for (const auto& bind : b->bindings()) {
        if (bind.operation == "Buy") panel.buy = b->id;
        if (bind.operation == "needFree" || bind.operation == "voiFree") panel.free = b->id;
        if (bind.operation == "SetActive" && bind.argument == "false" && L.inside(p->id, bind.target))
          panel.close = b->id;
      }
    if (!panel.buy.empty()) panels_[panel.id] = panel;
  }
  for (const auto* e : L.with("BuyedCheck")) {
    Element el;
    el.id = e->id;
    el.index = e->int_field("BuyedCheck", "Index");
    el.red = e->text_field("BuyedCheck", "Red");
    el.next = e->ref("BuyedCheck", "Next_Element");
    elements_.push_back(el);
  }
  // The chain that leads to the element opening the next level is bought whole.
  for (auto& e : elements_) {
    std::set<std::string> seen;
    for (const Element* at = &e; at && seen.insert(at->id).second;) {
      if (at->index == kNextLevelElement) e.must = true;
      const Element* next = nullptr;
      for (const auto& n : elements_)
        if (n.id == at->next) next = &n;
      at = next;
    }
  }

  // The exchange panel, and the button that shows it.
  if (auto v = L.with("Exchange"); !v.empty()) {
    Exchange x;
    const LayoutObject& ex = *v.front();
    for (const auto* b : L.buttons())
      for (const auto& bind : b->bindings()) {
        if (bind.component == "Exchange") {
          for (int k = 0; k < 4; ++k) {
            if (bind.operation == kGive[k]) x.give[k] = b->id;
            if (bind.operation == kReceive[k]) x.receive[k] = b->id;
          }
          if (bind.operation == "Play_Exchange") x.trade = b->id;
        }
        if (bind.operation == "SetActive" && L.inside(ex.id, bind.target)) {
          if (bind.argument == "true" && !L.inside(b->id, bind.target)) {
            x.open = b->id;
            x.panel = bind.target;
          }
        }
      }
    for (const auto* b : L.buttons(x.panel))
      for (const auto& bind : b->bindings())
        if (bind.operation == "SetActive" && bind.argument == "false" && bind.target == x.panel) x.close = b->id;
    if (!x.trade.empty() && !x.open.empty() && !x.close.empty()) exchange_ = x;
  }

  for (const auto* o : L.with("Turret_2")) {
    const std::string button = o->ref("Turret_2", "Button");
    if (!button.empty()) paid_turrets_.emplace_back(button, o->ref("Turret_2", "_Time_Text"));
  }
  for (const auto* o : L.with("Barell")) barrels_.push_back(o->id);
  for (const auto* o : L.with("Thief")) raiders_.push_back(o->id);
  for (const auto* o : L.with("Thief_Arena")) raiders_.push_back(o->id);
}

void Autopilot::observe() {
  for (int k = 0; k < 4; ++k) {
    carried_[k] = number(carried_labels_[k]);
    deposits_[k] = number(deposit_labels_[k]);
  }
  energy_ = number(energy_label_);
  if (!money_label_.empty()) money_ = number(money_label_);
}

// ---- waiting --------------------------------------------------------------------------------

void Autopilot::tick() {
  frames(kTickFrames);
  if (driver_.engine().active_scene() != report_.scene) {
    stopped_ = true;
    return;
  }
  if (now_ >= next_popups_) {
    answer_popups();
    next_popups_ = now_ + 0.5;
  }
  if (options_.ads && now_ >= next_ad_) answer_ads();
  if (now_ >= next_turret_) {
    keep_turrets_paid();
    next_turret_ = now_ + 5;
  }
  if (now_ >= next_watch_) {
    watch_raiders();
    next_watch_ = now_ + 1;
  }
  if (now_ >= next_sample_) sample();
  if (options_.stop_when && options_.stop_when()) stopped_ = true;
}

bool Autopilot::wait_until(const std::function<bool()>& done, double timeout) {
  const double until = now_ + timeout;
  while (!time_up() && !stopped_) {
    if (done()) return true;
    if (now_ >= until) return false;
    tick();
  }
  return false;
}

void Autopilot::idle(double seconds) {
  wait_until([] { return false; }, seconds);
}

void Autopilot::answer_popups() {
  // An advertisement on screen: the viewer earns a rewarded one only when told to.
  const Json ad = cmd({{"op", "ad"}, {"action", "state"}});
  if (ad.value("ok", false) && ad["ad"].is_object()) {
    if (options_.ads && ad["ad"].value("format", std::string()) == "rewarded" && !ad["ad"].value("reward_earned", true))
      if (ok({{"op", "ad"}, {"action", "earn"}})) ++report_.ads_watched;
    cmd({{"op", "ad"}, {"action", "close"}});
  }
  if (!tutorial_.empty() && !exists(tutorial_)) {
    tutorial_.clear();  // finished for good
    tutorial_buttons_.clear();
  }
  for (const auto& b : tutorial_buttons_)
    if (shown(b)) press(b);
  for (const auto& offer : offers_) {
    if (!shown(offer.panel)) continue;
    // The gift is followed by an interstitial advertisement: declined unless told to.
    if (options_.ads) {
      const bool energy_wanted = lines_.size() == 5 && !lines_[4].full();
      note("take the help offer's gift");
      press(energy_wanted && !offer.energy.empty() ? offer.energy : offer.barrels);
    } else if (!offer.close.empty()) {
      note("decline the help offer");
      press(offer.close);
    }
  }
  for (const auto& [panel, close] : closers_)
    if (!opened_by_me_.count(panel) && shown(panel)) press(close);
}

// With advertisements allowed: the boost while it is off, else the reward
// the next purchase or the ship lacks most.
void Autopilot::answer_ads() {
  next_ad_ = now_ + 20;
  observe();
  const bool boosted = !boost_label_.empty() && text(boost_label_) == "Actively";
  std::array<double, 6> want{};
  const auto cargo = cargo_needs();
  for (int k = 0; k < 4; ++k) {
    const int price = current_target_ && current_target_->price ? (*current_target_->price)[k] : 0;
    const int ship = cargo ? (*cargo)[k] : 0;
    want[k] = std::max(0, price + ship - deposits_[k] - carried_[k]);
  }
  if (lines_.size() == 5 && cargo_known_) want[4] = std::max(0, lines_[4].target - lines_[4].shipped - energy_) * 10.0;
  want[5] = boosted || boost_label_.empty() ? 0 : 1e9;
  std::string best;
  double best_want = 0;
  for (const auto& [button, reward] : ad_buttons_) {
    if (want[reward] <= best_want || !shown(button) || !interactable(button)) continue;
    best = button;
    best_want = want[reward];
  }
  if (best.empty() || !press(best)) return;
  frames(1);
  answer_popups();
}

// Money has one use: keeping the paid turrets firing. A press is refused
// (and costs nothing) while the money does not cover it.
void Autopilot::keep_turrets_paid() {
  for (const auto& [button, time_label] : paid_turrets_)
    if (shown(button) && interactable(button) && number(time_label) <= 0) press(button);
}

void Autopilot::sample() {
  observe();
  SimSample s;
  s.time = std::round(now_ * 100) / 100;
  s.deposits = deposits_;
  s.energy = energy_;
  s.money = money_;
  report_.samples.push_back(s);
  next_sample_ = (std::floor(now_ / options_.sample_period) + 1) * options_.sample_period;
  if (options_.progress) options_.progress(now_);
}

void Autopilot::check_passed() {
  const Json a = cmd({{"op", "store_get"}, {"key", passed_key_}});
  if (a.value("ok", false) && a.value("value", 0) == kDoneFlag && !passed_) {
    passed_ = true;
    report_.passed = true;
    report_.passed_at = std::round(now_ * 100) / 100;
  }
}

// Raiders seen carrying loot off, and bodies left where they were shot.
void Autopilot::watch_raiders() {
  if (!layout_) return;
  for (const auto& id : raiders_) {
    const LayoutObject* o = layout_->find(id);
    if (!o) continue;
    std::vector<std::string> loot = o->refs("Thief", "Barrel_S");
    if (auto drop = o->ref("Thief_Arena", "Drop"); !drop.empty()) loot.push_back(drop);
    bool loaded = false;
    const bool out = shown(id);
    if (out)
      for (const auto& l : loot) loaded = loaded || shown(l);
    bool& was = raider_loaded_[id];
    if (was && !out) ++report_.thefts;  // left the base with its load
    if (out) was = loaded;
    else was = false;
    const std::string body = o->ref("Thief", "Thief_Dead_Template").empty() ? o->ref("Thief_Arena", "Thief_Dead_Template")
                                                                             : o->ref("Thief", "Thief_Dead_Template");
    if (!body.empty()) body_templates_.insert(body);
  }
  for (const auto& tpl : body_templates_) {
    const LayoutObject* t = layout_->find(tpl);
    if (!t) continue;
    const Json a = cmd({{"op", "find"}, {"name", t->name}});
    if (!a.value("ok", false)) continue;
    for (const auto& o : a["objects"]) {
      const std::string id = o.value("id", std::string());
      if (id != tpl && id.find('#') != std::string::npos) bodies_seen_.insert(id);
    }
  }
  report_.kills = static_cast<int>(bodies_seen_.size());
}

// ---- tasks ----------------------------------------------------------------------------------

std::optional<Autopilot::Amounts> Autopilot::cargo_needs() const {
  if (lines_.size() != 5 || !cargo_known_) return std::nullopt;
  Amounts n{};
  for (int k = 0; k < 4; ++k) n[k] = lines_[k].full() ? 0 : std::max(0, lines_[k].target - lines_[k].shipped);
  return n;
}

long Autopilot::cost_of(const Element& e) {
  long cost = 0;
  if (e.price)
    for (int k = 0; k < 4; ++k) cost += (*e.price)[k] * (k == kBarrel ? 2 : 1);  // oil is scarcer
  return cost;
}

// Whether an element can be opened now, as its colour shows: the locked ones
// wear the red of their chain. An element no longer there is marked gone.
bool Autopilot::available(Element& e) {
  const Json v = cmd({{"op", "view"}, {"object", e.id}});
  if (!v.value("ok", false)) {
    e.gone = true;
    return false;
  }
  return e.red.empty() || !v.value("material", Json()).is_string() || v["material"].get<std::string>() != e.red;
}

// What is left to ship of the four resources (unknown before the cargo was read).
long Autopilot::cargo_left() const {
  const auto n = cargo_needs();
  if (!n) return std::numeric_limits<long>::max();
  long left = 0;
  for (int v : *n) left += v;
  return left;
}

// The cheapest element worth its price: one on the way to the element that
// opens the next level, or one that costs less than what is left to ship
// (dearer ones would not pay for themselves before the level is passed).
// While that way is behind a closed gate, anything may be what opens it.
Autopilot::Element* Autopilot::choose_target() {
  Element* best = nullptr;
  long best_cost = std::numeric_limits<long>::max();
  bool gated = false;
  for (const auto& e : elements_) gated = gated || (e.must && !e.gone && e.gated);
  const long left = gated ? std::numeric_limits<long>::max() : cargo_left();
  for (auto& e : elements_) {
    if (e.gone || !e.price || e.retry_at > now_) continue;
    const long cost = cost_of(e);
    if ((!e.must && cost > left) || cost >= best_cost || !available(e)) continue;
    best_cost = cost;
    best = &e;
  }
  return best;
}

bool Autopilot::must_buy_left() const {
  for (const auto& e : elements_)
    if (e.must && !e.gone) return true;
  return false;
}

std::string Autopilot::open_element(Element& e) {
  for (const auto& id : std::set<std::string>(opened_by_me_)) close_panel(id);
  answer_popups();
  if (!exists(e.id)) {
    e.gone = true;
    return {};
  }
  if (!tap_object(e.id)) {
    note("  cannot tap " + e.id + ": " + last_tap_error_);
    ++e.failures;
    e.retry_at = now_ + std::min(120, 20 * e.failures);
    frames(1);  // a failed look still takes the player a moment
    return {};
  }
  frames(1);
  for (const auto& [id, panel] : panels_)
    if (shown(id)) {
      opened_by_me_.insert(id);
      e.gated = false;
      e.failures = 0;
      return id;
    }
  if (shown(banner_) && text(banner_text_).find("gates") != std::string::npos) {
    e.retry_at = now_ + 30;
    e.gated = true;
    return {};
  }
  // Locked behind its predecessor (the notice shows), or the tap went astray.
  note("  the tap on " + e.id + " opened nothing");
  ++e.failures;
  e.retry_at = now_ + std::min(60, (shown(message_2_) ? 10 : 5) * e.failures);
  return {};
}

void Autopilot::close_panel(const std::string& id) {
  auto it = panels_.find(id);
  if (id == cargo_panel_) press(cargo_close_);
  else if (it != panels_.end()) press(it->second.close);
  else if (exchange_ && id == exchange_->panel) press(exchange_->close);
  opened_by_me_.erase(id);
  frames(1);
}

bool Autopilot::read_price(Element& e) {
  const std::string panel = open_element(e);
  if (panel.empty()) return false;
  Amounts price{};
  for (int k = 0; k < 4; ++k) price[k] = number(panels_[panel].price_labels[k]);
  e.price = price;
  close_panel(panel);
  return true;
}

bool Autopilot::buy(Element& e) {
  const std::string panel = open_element(e);
  if (panel.empty()) return false;
  const Panel& p = panels_[panel];
  Amounts price{};
  for (int k = 0; k < 4; ++k) price[k] = number(p.price_labels[k]);
  e.price = price;
  bool affordable = true;
  observe();
  for (int k = 0; k < 4; ++k) affordable = affordable && deposits_[k] >= price[k];
  bool free = false;
  if (affordable) {
    press(p.buy);
    frames(1);
  } else if (options_.ads && !p.free.empty() && interactable(p.free)) {
    // The free unlock shows a rewarded advertisement; its reward buys the element 1.5 s later.
    press(p.free);
    frames(1);
    answer_popups();
    free = true;
    wait_until([&] { return !exists(e.id); }, 3);
  }
  if (exists(e.id)) {
    close_panel(panel);
    return false;
  }
  opened_by_me_.erase(panel);
  e.gone = true;
  SimPurchase rec;
  rec.time = std::round(now_ * 100) / 100;
  rec.element = e.id;
  rec.index = e.index;
  rec.price = price;
  rec.free = free;
  report_.purchases.push_back(rec);
  // A shared panel may still be shown for the next element; close whatever is left open.
  if (shown(panel)) close_panel(panel);
  return true;
}

bool Autopilot::refresh_cargo() {
  if (cargo_open_.empty() || lines_.size() != 5) return false;
  if (!shown(cargo_panel_)) {
    if (!press(cargo_open_)) return false;
    opened_by_me_.insert(cargo_panel_);
    frames(1);
  }
  for (auto& line : lines_) {
    const auto n = numbers_in(text(line.label));
    if (n.size() >= 2) {
      line.shipped = n[0];
      line.target = n[1];
    }
  }
  cargo_known_ = true;
  return true;
}

// Whether a press of line i ships what can be spared: not what the next
// purchase needs, and not the press that passes the level before the element
// that opens the next level is bought.
bool Autopilot::may_ship(int i) const {
  const Line& line = lines_[i];
  if (line.full() || line.button.empty()) return false;
  const int have = i < 4 ? deposits_[i] : energy_;
  // Energy goes to the ship as soon as a hundred is there: machines that
  // starve a moment start again by themselves.
  const int keep = i < 4 && current_target_ && current_target_->price ? (*current_target_->price)[i] : 0;
  if (have - keep < kShipStep) return false;
  int open_lines = 0;
  for (const auto& l : lines_) open_lines += l.full() ? 0 : 1;
  return !(open_lines == 1 && line.shipped + kShipStep >= line.target && must_buy_left());
}

bool Autopilot::ship() {
  if (!refresh_cargo()) return false;
  bool any = false;
  for (int i = 0; i < 5 && !passed_; ++i) {
    Line& line = lines_[i];
    for (int presses = 0; presses < 50 && !line.full(); ++presses) {
      observe();
      if (!may_ship(i)) break;
      if (!press(line.button)) break;
      frames(1);
      const auto n = numbers_in(text(line.label));
      if (n.size() < 2 || n[0] == line.shipped) break;  // refused
      line.shipped = n[0];
      line.target = n[1];
      any = true;
      SimShipment s;
      s.time = std::round(now_ * 100) / 100;
      s.line = line.name;
      s.shipped = line.shipped;
      report_.shipments.push_back(s);
      check_passed();
      if (passed_) break;
    }
  }
  // A launch offered on the cargo view ends the level at once.
  if (!passed_ && shown(launch_button_) && !must_buy_left() && interactable(launch_button_)) {
    note("launch");
    press(launch_button_);
    frames(1);
  }
  check_passed();
  if (!passed_ && shown(cargo_panel_)) close_panel(cargo_panel_);
  opened_by_me_.erase(cargo_panel_);
  return any;
}

bool Autopilot::gather(int kind, int want) {
  if (approach_[kind].empty() || !press(approach_[kind])) return false;
  const int start = carried_[kind];
  int last = start;
  double last_change = now_;
  glm::vec3 last_pos = position(astronaut_);
  double last_move = now_;
  wait_until(
      [&] {
        const int c = number(carried_labels_[kind]);
        if (c != last) {
          last = c;
          last_change = now_;
        }
        const glm::vec3 p = position(astronaut_);
        if (glm::length(p - last_pos) > 0.05f) {
          last_pos = p;
          last_move = now_;
        }
        return c >= want || c >= limit(kind) || (now_ - last_change > 6 && now_ - last_move > 3);
      },
      120);
  observe();
  return carried_[kind] > start;
}

bool Autopilot::fetch_barrel() {
  const glm::vec3 me = position(astronaut_);
  std::string best;
  float best_d = std::numeric_limits<float>::max();
  glm::vec3 best_p{0};
  for (const auto& id : barrels_) {
    if (auto it = barrel_skip_.find(id); it != barrel_skip_.end() && it->second > now_) continue;
    if (!shown(id)) continue;
    const glm::vec3 p = position(id);
    const float d = flat_distance(p, me);
    if (d < best_d) {
      best_d = d;
      best = id;
      best_p = p;
    }
  }
  if (best.empty()) return false;
  note("fetch " + best);
  if (!tap_ground(best_p)) {
    note("  no ground to tap next to it");
    barrel_skip_[best] = now_ + 60;
    return false;
  }
  const int before = number(carried_labels_[kBarrel]);
  glm::vec3 last_pos = position(astronaut_);
  double last_move = now_;
  const bool got = wait_until(
      [&] {
        if (!shown(best) || number(carried_labels_[kBarrel]) > before) return true;
        const glm::vec3 p = position(astronaut_);
        if (glm::length(p - last_pos) > 0.05f) {
          last_pos = p;
          last_move = now_;
        }
        return now_ - last_move > 1.5;
      },
      40);
  observe();
  if (carried_[kBarrel] > before) return true;
  note("  not picked up");
  if (!got || shown(best)) barrel_skip_[best] = now_ + 30;
  return false;
}

bool Autopilot::bank() {
  if (station_button_.empty() || !press(station_button_)) return false;
  glm::vec3 last_pos = position(astronaut_);
  double last_move = now_, last_change = now_;
  int last_total = -1;
  wait_until(
      [&] {
        int total = 0;
        for (int k = 0; k < 4; ++k) total += number(carried_labels_[k]);
        if (total != last_total) {
          last_total = total;
          last_change = now_;
        }
        const glm::vec3 p = position(astronaut_);
        if (glm::length(p - last_pos) > 0.05f) {
          last_pos = p;
          last_move = now_;
        }
        return total == 0 || (now_ - last_change > 4 && now_ - last_move > 3);
      },
      90);
  observe();
  return carried_[0] + carried_[1] + carried_[2] + carried_[3] == 0;
}

// A kind nobody will want any more pays for one that is lacking, ten for a
// hundred: what is wanted is the rest of the cargo and the price of every
// element still worth buying.
bool Autopilot::trade_surplus(const Amounts& lacking) {
  if (!exchange_ready()) return false;
  Amounts wanted{};
  const auto left = cargo_needs();
  for (int k = 0; k < 4; ++k) wanted[k] = left ? (*left)[k] : 0;
  const long cargo = cargo_left();
  for (const auto& e : elements_)
    if (!e.gone && e.price && (e.must || cost_of(e) <= cargo))
      for (int k = 0; k < 4; ++k) wanted[k] += (*e.price)[k];
  int give = -1, receive = -1, most = 0, lack = 0;
  for (int k = 0; k < 4; ++k) {
    if (deposits_[k] - wanted[k] >= kShipStep && deposits_[k] - wanted[k] > most) {
      give = k;
      most = deposits_[k] - wanted[k];
    }
    if (lacking[k] > lack) {
      receive = k;
      lack = lacking[k];
    }
  }
  if (give < 0 || receive < 0 || give == receive) return false;
  note("trade kind " + std::to_string(give) + " for kind " + std::to_string(receive));
  return trade(give, receive);
}

bool Autopilot::exchange_ready() {
  return exchange_ && cargo_known_ && shown(exchange_->open) && interactable(exchange_->open);
}

bool Autopilot::trade(int give, int receive) {
  if (!exchange_ || exchange_->give[give].empty() || exchange_->receive[receive].empty()) return false;
  if (!press(exchange_->open)) return false;
  opened_by_me_.insert(exchange_->panel);
  frames(1);
  press(exchange_->give[give]);
  press(exchange_->receive[receive]);
  const int before = number(deposit_labels_[give]);
  press(exchange_->trade);
  frames(1);
  const bool done = number(deposit_labels_[give]) < before;
  close_panel(exchange_->panel);
  return done;
}

// One decision: ship what can be spared, buy, learn a price, gather or bank.
void Autopilot::round() {
  observe();
  if (!cargo_known_ && !cargo_open_.empty()) {
    refresh_cargo();
    close_panel(cargo_panel_);
  }
  Element* target = choose_target();
  current_target_ = target;
  const auto cargo = cargo_needs();

  // Ship by hundreds what the next purchase does not need.
  if (lines_.size() == 5 && cargo_known_) {
    bool can_ship = false;
    for (int i = 0; i < 5; ++i) can_ship = can_ship || may_ship(i);
    if (can_ship) {
      note("ship");
      ship();
      return;
    }
  }

  if (target) {
    bool affordable = true;
    for (int k = 0; k < 4; ++k) affordable = affordable && deposits_[k] >= (*target->price)[k];
    if (affordable) {
      note("buy " + target->id);
      if (!buy(*target)) note("  not bought");
      return;
    }
  }

  // Learn the price of every element that can be opened.
  for (auto& e : elements_) {
    if (e.gone || e.price || e.retry_at > now_ || !available(e)) continue;
    note("read the price of " + e.id);
    if (!read_price(e)) note("  no panel");
    return;
  }

  // What is still wanted in the deposits: the target first, then the ship's lines.
  Amounts buy_short{}, all_short{};
  for (int k = 0; k < 4; ++k) {
    const int price = target ? (*target->price)[k] : 0;
    buy_short[k] = std::max(0, price - deposits_[k] - carried_[k]);
    int ship_left = cargo ? (*cargo)[k] : 0;
    if (ship_left > 0) ship_left = std::max(0, ship_left + price - deposits_[k] - carried_[k]);
    all_short[k] = std::max(buy_short[k], ship_left);
  }
  auto pick = [&](const Amounts& shortage) -> int {
    int best = -1, best_short = 0;
    for (int k = kCrystal; k <= kGold; ++k)
      if (shortage[k] > 0 && carried_[k] < limit(k) && !approach_[k].empty() && gather_skip_[k] <= now_ &&
          shortage[k] > best_short) {
        best = k;
        best_short = shortage[k];
      }
    return best;
  };
  auto dig = [&](int kind, const Amounts& shortage, const char* what) {
    const int want = std::min(limit(kind), carried_[kind] + shortage[kind]);
    note("gather kind " + std::to_string(kind) + " up to " + std::to_string(want) + " for " + what);
    if (gather(kind, want)) return true;
    note("  nothing gathered");
    gather_skip_[kind] = now_ + 45;  // out of reach for now (a gate, a thief in the way)
    return false;
  };
  const int load = carried_[0] + carried_[1] + carried_[2] + carried_[3];
  bool target_short = false;
  for (int k = 0; k < 4; ++k) target_short = target_short || buy_short[k] > 0;
  // The next purchase first: dig what it lacks, bank as soon as the load covers it
  // or nothing more of it fits.
  if (target && target_short) {
    if (const int kind = pick(buy_short); kind >= 0) {
      if (dig(kind, buy_short, target->id.c_str())) return;
    } else if (buy_short[kBarrel] > 0 && carried_[kBarrel] < limit(kBarrel) && fetch_barrel()) {
      return;
    }
  }
  bool target_carried = target != nullptr;
  for (int k = 0; k < 4; ++k) target_carried = target_carried && buy_short[k] == 0;
  if (load > 0 && (target_carried || (target && target_short && pick(buy_short) < 0 && carried_[kBarrel] == 0 &&
                                      buy_short[kBarrel] == 0))) {
    note("bank for " + target->id);
    bank();
    return;
  }
  if (trade_surplus(all_short)) return;
  // Then the ship's lines.
  if (const int kind = pick(all_short); kind >= 0 && dig(kind, all_short, "the ship")) return;
  if (all_short[kBarrel] > 0 && carried_[kBarrel] < limit(kBarrel) && fetch_barrel()) return;
  if (load > 0) {
    note("bank");
    bank();
    return;
  }
  note("wait");
  idle(2);
}

SimReport Autopilot::play_level() {
  report_ = SimReport();
  report_.ads = options_.ads;
  report_.seed = driver_.engine().config().seed;
  // The level's clock, as a step of no frames reports it.
  report_start_ = 0;
  frames(0);
  report_start_ = now_;
  now_ = 0;
  next_sample_ = 0;
  learn_layout();
  if (!layout_ || ledger_.empty()) {
    report_.notes.push_back("the scene has no ledger; nothing to play");
    return report_;
  }
  sample();
  check_passed();
  while (!time_up() && !stopped_) {
    round();
    if (!passed_ && cargo_known_) {
      bool all_full = true;
      for (const auto& l : lines_) all_full = all_full && l.full();
      // Full lines pass the level with the next press, even a refused one.
      if (all_full && !must_buy_left() && refresh_cargo()) {
        press(lines_.back().button);
        frames(1);
        check_passed();
        if (!passed_) close_panel(cargo_panel_);
      }
    }
  }
  if (stopped_ && !passed_ && driver_.engine().active_scene() != report_.scene)
    report_.notes.push_back("the scene changed to " + driver_.engine().active_scene());
  if (!passed_ && !stopped_) report_.notes.push_back("the level was not passed within " + clock_text(options_.max_seconds));
  observe();
  report_.duration = std::round(now_ * 100) / 100;
  report_.final_state.time = report_.duration;
  report_.final_state.deposits = deposits_;
  report_.final_state.energy = energy_;
  report_.final_state.money = money_;
  sample();
  return report_;
}

bool Autopilot::return_to_menu() {
  if (!layout_) return false;
  for (const auto* b : layout_->buttons())
    for (const auto& bind : b->bindings())
      if ((bind.component == "GameController" && bind.operation == "to_MainMenu") ||
          (bind.component == "Reset_Game" && bind.operation == "to_Main_Menu")) {
        if (!press(b->id)) continue;
        frames(2);
        return driver_.engine().active_scene() == "Main Menu";
      }
  return false;
}

}  // namespace ob
