#include "services/database.hpp"

#include "core/save_keys.hpp"
#include "platform/engine.hpp"
#include "platform/store.hpp"
#include "platform/ui.hpp"
#include "services/account_link.hpp"

namespace ob {

namespace {
constexpr const char* kUsers = "Users";
constexpr const char* kLeaders = "Leader_S";
}  // namespace

void DATABASE::start() {
  UserID = world().store().get_text(kUserNameKey);
  Key = world().store().get_text(kRecordPrefixKey);
  if (Engine* engine = world().engine()) {
    engine_ = engine;
    // A credit that lands later (tried again, or left by the last run) shows here too.
    account_attach(*engine, alive_, [this](const std::string& record, const std::string& text) {
      if (!removed() && record == record_key()) show(text);
    });
  }
  ReadDatabase();
}

// Wraps a completion so that it runs only while this component is still in
// play, and counts it while it is outstanding. (The account's link never runs
// it once the component is gone.)
template <class Fn>
auto DATABASE::guarded(Fn fn) {
  ++in_flight_;
  return [this, fn = std::move(fn)](const auto&... result) mutable {
    --in_flight_;
    if (!removed()) fn(result...);
  };
}

void DATABASE::show(const std::string& text) {
  if (Point_S_Text) Point_S_Text->text = text;
  // The count is always what the label shows.
  int count = 0;
  Point_S = account_count(text, &count) ? count : 0;
}

void DATABASE::ReadDatabase() {
  const std::string record = record_key();
  if (record.empty()) {
    // No nickname yet: there is no record to show.
    show("0");
    return;
  }
  if (!engine_) return;
  account_read(*engine_, kUsers, record, alive_, guarded([this](bool read, const std::string& text) {
                 if (!read) return;  // offline or refused: keep what is shown
                 int count = 0;
                 show(account_count(text, &count) ? text : std::string("0"));
               }));
}

void DATABASE::FS() { credit(1); }
void DATABASE::FS_2() { credit(2); }

void DATABASE::credit(int amount) {
  const std::string record = record_key();
  if (record.empty() || !engine_) return;  // nobody to credit
  // One atomic read-modify-write in the tree: credits that overlap, here or on
  // another device, each count once. The queue keeps the credit until it
  // lands; the label follows the committed value.
  account_credit(*engine_, record, amount, alive_, guarded([] {}));
}

void DATABASE::Add_Leader(std::string i) {
  const std::string record = record_key();
  if (record.empty() || !engine_) return;
  account_store(*engine_, kLeaders, record, std::move(i));
}

void DATABASE::reflect(Reflector<DATABASE>& r) {
  using D = DATABASE;
  r.field("UserID", &D::UserID).field("Key", &D::Key).field("Point_S", &D::Point_S)
      .field("Point_S_Text", &D::Point_S_Text)
      .property<int>(
          "requests_in_flight", [](const D& d) { return d.requests_in_flight(); }, [](D&, const int&) {});
  r.op("ReadDatabase", &D::ReadDatabase).op("FS", &D::FS).op("FS_2", &D::FS_2).op("Add_Leader", &D::Add_Leader);
}

OB_REGISTER_COMPONENT(DATABASE)

}  // namespace ob
