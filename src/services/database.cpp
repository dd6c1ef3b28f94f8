#include "services/database.hpp"

#include "core/save_keys.hpp"
#include "platform/engine.hpp"
#include "platform/online_tree.hpp"
#include "platform/store.hpp"
#include "platform/ui.hpp"
#include "services/credit_queue.hpp"
#include "services/ruby_count.hpp"

namespace ob {

namespace {
constexpr const char* kUsers = "Users";
constexpr const char* kLeaders = "Leader_S";
}  // namespace

void DATABASE::start() {
  UserID = world().store().get_text(kUserNameKey);
  Key = world().store().get_text(kRecordPrefixKey);
  if (Engine* engine = world().engine()) {
    reference = &engine->tree();
    credits_ = &CreditQueue::of(*engine);
    // A credit that lands later (tried again, or left by the last run) shows here too.
    credits_->on_landed(alive_.watch(), [this](const std::string& record, const nlohmann::json& committed) {
      if (!removed() && record == record_key()) show(tree_value_text(committed));
    });
  }
  ReadDatabase();
}

// Wraps a completion so that it runs only while this component is still in
// play, and counts it while it is outstanding.
template <class Fn>
auto DATABASE::guarded(Fn fn) {
  ++in_flight_;
  return [this, alive = alive_.watch(), fn = std::move(fn)](auto result) mutable {
    if (alive.expired()) return;
    --in_flight_;
    if (!removed()) fn(std::move(result));
  };
}

void DATABASE::show(const std::string& text) {
  if (Point_S_Text) Point_S_Text->text = text;
  // The count is always what the label shows.
  Point_S = parse_count(text).value_or(0);
}

void DATABASE::ReadDatabase() {
  const std::string record = record_key();
  if (record.empty()) {
    // No nickname yet: there is no record to show.
    show("0");
    return;
  }
  if (!reference) return;
  read_tree_text(*reference, {kUsers, record}, guarded([this](Result<std::string> read) {
                   if (!read) return;  // offline or refused: keep what is shown
                   const std::string& text = read.value();
                   show(parse_count(text) ? text : std::string("0"));
                 }));
}

void DATABASE::FS() { credit(1); }
void DATABASE::FS_2() { credit(2); }

void DATABASE::credit(int amount) {
  const std::string record = record_key();
  if (record.empty() || !credits_) return;  // nobody to credit
  // One atomic read-modify-write in the tree: credits that overlap, here or on
  // another device, each count once. The queue keeps the credit until it
  // lands; the label follows the committed value.
  credits_->add(record, amount, guarded([](bool) {}));
}

void DATABASE::Add_Leader(std::string i) {
  const std::string record = record_key();
  if (record.empty() || !reference) return;
  store_tree_text(*reference, {kLeaders, record}, std::move(i));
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
