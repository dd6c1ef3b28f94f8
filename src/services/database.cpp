#include "services/database.hpp"

#include "core/save_keys.hpp"
#include "platform/engine.hpp"
#include "platform/online_tree.hpp"
#include "platform/store.hpp"
#include "platform/ui.hpp"
#include "services/ruby_count.hpp"

namespace ob {

namespace {
constexpr const char* kUsers = "Users";
constexpr const char* kLeaders = "Leader_S";
}  // namespace

void DATABASE::start() {
  UserID = world().store().get_text(kUserNameKey);
  Key = world().store().get_text(kRecordPrefixKey);
  if (Engine* engine = world().engine()) reference = &engine->tree();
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
  reference->get({kUsers, record}, guarded([this](Result<nlohmann::json> read) {
                   if (!read) return;  // offline or refused: keep what is shown
                   const std::string text = tree_value_text(read.value());
                   show(parse_count(text) ? text : std::string("0"));
                 }));
}

void DATABASE::FS() { credit(1); }
void DATABASE::FS_2() { credit(2); }

void DATABASE::credit(int amount) {
  const std::string record = record_key();
  if (record.empty() || !reference) return;  // nobody to credit
  // One atomic read-modify-write in the tree: credits that overlap, here or on
  // another device, each count once. The label follows the committed value.
  reference->transaction(
      {kUsers, record},
      [amount](const nlohmann::json& stored) -> std::optional<nlohmann::json> {
        const std::optional<std::int32_t> next = credited_count(stored, amount);
        if (!next) return std::nullopt;
        return nlohmann::json(*next);
      },
      guarded([this](Result<nlohmann::json> committed) {
        if (!committed) return;  // not credited; the tree keeps its count
        show(tree_value_text(committed.value()));
      }));
}

void DATABASE::Add_Leader(std::string i) {
  const std::string record = record_key();
  if (record.empty() || !reference) return;
  reference->set({kLeaders, record}, nlohmann::json(std::move(i)), [](Result<void>) {});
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
