#include "services/exchange_rubies.hpp"

#include "platform/texts.hpp"
#include "platform/engine.hpp"
#include "platform/form_wait.hpp"
#include "platform/log.hpp"
#include "platform/ui.hpp"
#include "services/database.hpp"
#include "services/nickname_rules.hpp"
#include "services/player_notice.hpp"

namespace ob {

namespace {

constexpr const char* kEnterNickname = ui_text("Enter Nickname");
constexpr const char* kAccepted = ui_text("Successful, added for processing.Processing can take up to 12 hours!");
constexpr const char* kRefused = ui_text("Please create a Game Pass with a price of 7 R$ and try again!");
constexpr const char* kTooFew = ui_text("You don't have enough Rubies :( You need to have at least  100  Rubies!");
constexpr const char* kUnavailable = ui_text("Exchanges are not available in this version of the game");
constexpr int kRubiesNeeded = 100;

void set_shown(GameObject* o, bool on) {
  if (o) o->set_active(on);
}

std::string typed(const InputField* field) { return field ? field->text : std::string(); }

// A build without a check endpoint cannot send a request anywhere.
bool exchange_available(const World& world) {
  const Engine* engine = world.engine();
  return engine && !engine->check_url().empty();
}

}  // namespace

void Exchange_Rubies::on_enable() {
  // Opening the panel always returns it to ready, or says at once that it cannot be used.
  set_shown(Loading, false);
  set_shown(Text, true);
  const bool available = exchange_available(world());
  if (UI_Text) UI_Text->text = available ? kEnterNickname : kUnavailable;
  set_shown(BTN, available);
}

void Exchange_Rubies::Check_IF() {
  // One request at a time; the hidden button normally sees to that.
  if (world().scheduler().alive(request_)) return;
  if (!exchange_available(world())) {
    answer(kUnavailable, false);
    return;
  }
  std::size_t length = 0;
  if (!utf16_length(typed(IF), &length) || length < 2) {
    if (UI_Text) UI_Text->text = kEnterNickname;
    return;
  }
  Check();
}

void Exchange_Rubies::answer(const char* message, bool button_back) {
  set_shown(Loading, false);
  set_shown(Text, true);
  if (UI_Text) UI_Text->text = message;
  if (button_back) set_shown(BTN, true);
}

void Exchange_Rubies::Check() {
  set_shown(Loading, true);
  set_shown(Text, false);
  set_shown(BTN, false);
  // The count as this scene last read or credited it; the tree is not asked again.
  if (!DATABASE || DATABASE->Point_S < kRubiesNeeded) {
    answer(kTooFew, true);
    return;
  }
  request_ = start_routine(Check_Data());
}

Routine Exchange_Rubies::Check_Data() {
  Engine* engine = world().engine();
  if (!engine) co_return;
  // The identifier travels only in the form body: never in the address, never in a log.
  // The awaitable is a named local: GCC 12 mishandles temporaries inside co_await.
  const std::string id = typed(IF);
  FormWait request(*engine, engine->check_url(), {{"ID", id}});
  FormReply reply = co_await request;
  if (!reply.ok) {
    // The panel stays waiting until it is opened again.
    log::error("ERROR");
    PlayerNotice::of(*engine).show(ui_text("The exchange request did not go through; open the panel again to retry"));
    co_return;
  }
  if (reply.body.find("true") != std::string::npos) {
    if (DATABASE && !DATABASE->removed()) DATABASE->Add_Leader(typed(IF));
    answer(kAccepted, false);
  } else {
    answer(kRefused, true);
  }
}

void Exchange_Rubies::reflect(Reflector<Exchange_Rubies>& r) {
  using E = Exchange_Rubies;
  r.field("DATABASE", &E::DATABASE).field("Loading", &E::Loading).field("Text", &E::Text)
      .field("UI_Text", &E::UI_Text).field("IF", &E::IF).field("BTN", &E::BTN);
  r.op("Check_IF", &E::Check_IF);
}

OB_REGISTER_COMPONENT(Exchange_Rubies)

}  // namespace ob
