/*
 * Runs one form POST as a Completion held behind a pointer, and turns its Result into a plain
 * FormReply for the routine.
 */
#include "platform/form_wait.hpp"

#include "platform/completion.hpp"
#include "platform/engine.hpp"
#include "platform/http_form.hpp"

namespace ob {

struct FormWait::Request {
  Completion<Result<std::string>> completion;
};

// Nothing is sent here: the function stored in the Completion posts the form at await_suspend. It
// holds the engine by reference, so the engine must still exist then.
FormWait::FormWait(Engine& engine, std::string url, FormFields fields)
    : request_(new Request{Completion<Result<std::string>>(
          [&engine, url = std::move(url), fields = std::move(fields)](std::function<void(Result<std::string>)> done) {
            engine.forms().post(url, fields, std::move(done));
          })}) {}

FormWait::~FormWait() { delete request_; }

void FormWait::await_suspend(Routine::Handle h) { request_->completion.await_suspend(h); }

FormReply FormWait::await_resume() {
  Result<std::string> reply = request_->completion.await_resume();
  FormReply out;
  out.ok = reply.ok();
  if (reply.ok())
    out.body = std::move(reply).value();
  else
    out.error = reply.error();
  return out;
}

}  // namespace ob
