#pragma once
// What the rubies account (DATABASE) asks of the online tree and the credit queue, so that its
// component's file compiles neither of them, nor JSON or the threading headers. Every
// completion runs on the main thread, and never once its owner's token is gone.
#include <string>

#include "platform/callback.hpp"

namespace ob {

class AliveToken;
class Engine;

// Takes the engine's tree and credit queue into use. `landed` gets the record and the committed
// count's text each time a credit lands (tried again, or left by the last run), while `owner` lives.
void account_attach(Engine& engine, const AliveToken& owner,
                    Callback<void(const std::string& record, const std::string& text)> landed);
// Reads the node `section` / `record`: `done` gets whether the read went through and the node's
// text form (tree_value_text).
void account_read(Engine& engine, const char* section, const std::string& record, const AliveToken& owner,
                  Callback<void(bool ok, const std::string& text)> done);
// Credits `amount` rubies to "Users" / `record` through the credit queue, which keeps it until it
// lands; `first_try` runs once, when the first attempt ends.
void account_credit(Engine& engine, const std::string& record, int amount, const AliveToken& owner,
                    Callback<void()> first_try);
// Stores a text at `section` / `record`; the outcome is not waited for.
void account_store(Engine& engine, const char* section, const std::string& record, std::string text);
// The count a text holds (parse_count): false for anything but a 32-bit decimal integer.
bool account_count(const std::string& text, int* count);

}  // namespace ob
