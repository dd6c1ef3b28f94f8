/*
 * Bridges the rubies account to the online tree and the credit queue, handing back plain text and
 * flags instead of JSON and results. Completions carry a weak watch on the owner's AliveToken, so
 * a reply that outlives the owner is dropped.
 */
#include "services/account_link.hpp"

#include <memory>
#include <utility>

#include "platform/engine.hpp"
#include "platform/online_tree.hpp"
#include "services/alive_token.hpp"
#include "services/credit_queue.hpp"
#include "services/ruby_count.hpp"

namespace ob {

struct AliveToken::Flag {
  // The char's value means nothing; watches hold it weakly, so they expire when the token deletes
  // its flag.
  std::shared_ptr<char> alive = std::make_shared<char>();
};

AliveToken::AliveToken() : flag_(new Flag) {}

AliveToken::~AliveToken() { delete flag_; }

namespace {

std::weak_ptr<const void> watch(const AliveToken& token) { return token.flag().alive; }

// The tree's callbacks are copyable; the account's callback is not, so they share it.
template <class Fn>
std::shared_ptr<Fn> shared(Fn fn) {
  return std::make_shared<Fn>(std::move(fn));
}

}  // namespace

void account_attach(Engine& engine, const AliveToken& owner,
                    Callback<void(const std::string& record, const std::string& text)> landed) {
  engine.tree();
  CreditQueue::of(engine).on_landed(
      watch(owner), [landed = shared(std::move(landed))](const std::string& record, const nlohmann::json& committed) {
        (*landed)(record, tree_value_text(committed));
      });
}

void account_read(Engine& engine, const char* section, const std::string& record, const AliveToken& owner,
                  Callback<void(bool ok, const std::string& text)> done) {
  read_tree_text(engine.tree(), {section, record},
                 [alive = watch(owner), done = shared(std::move(done))](Result<std::string> read) {
                   // Tested before done runs, since done may reach into the destroyed owner. A
                   // failed read passes empty text, so ok must be checked first.
                   if (alive.expired()) return;
                   (*done)(read.ok(), read.ok() ? read.value() : std::string());
                 });
}

void account_credit(Engine& engine, const std::string& record, int amount, const AliveToken& owner,
                    Callback<void()> first_try) {
  // The queue's bool is ignored: first_try cannot tell success from failure, and landings are
  // reported through account_attach.
  CreditQueue::of(engine).add(record, amount, [alive = watch(owner), done = shared(std::move(first_try))](bool) {
    if (alive.expired()) return;
    (*done)();
  });
}

void account_store(Engine& engine, const char* section, const std::string& record, std::string text) {
  store_tree_text(engine.tree(), {section, record}, std::move(text));
}

bool account_count(const std::string& text, int* count) {
  const std::optional<std::int32_t> parsed = parse_count(text);
  // Written only on success: "12" stores 12, while "abc" leaves the caller's value untouched.
  if (parsed) *count = *parsed;
  return parsed.has_value();
}

}  // namespace ob
