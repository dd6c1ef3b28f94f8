#pragma once
// A routine's wait for the reply to one form POST on the engine's poster (FormPoster::post in
// http_form.hpp), for a component's file: the poster's header and completion.hpp bring the
// threading headers and <functional> along. The reply comes on the main thread; a routine that
// has ended by then gets nothing.
//
//   FormWait request(*engine, url, {{"ID", id}});  // a named local, not a temporary
//   FormReply reply = co_await request;
#include "platform/scheduler.hpp"

#include <string>
#include <utility>
#include <vector>

namespace ob {

class Engine;

// Names and values of a form, in order (the same list as http_form.hpp's).
using FormFields = std::vector<std::pair<std::string, std::string>>;

struct FormReply {
  bool ok = false;
  std::string body;   // the reply's body, when ok
  std::string error;  // why there is none, otherwise
};

class FormWait {
 public:
  // The request goes when the routine awaits it.
  FormWait(Engine& engine, std::string url, FormFields fields);
  ~FormWait();
  FormWait(const FormWait&) = delete;
  FormWait& operator=(const FormWait&) = delete;

  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h);
  FormReply await_resume();

 private:
  struct Request;
  Request* request_;
};

}  // namespace ob
