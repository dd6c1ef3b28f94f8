/*
 * Posts form fields to servers on the loopback interface and checks what arrives, what comes back
 * and which addresses, certificates and replies are turned into errors. A poster gets a
 * MainThreadQueue, and its completions run when that queue is drained, so a test has to drain
 * before it can see a result. The fixture's post() hides that wait; the tests about completion
 * timing and destruction call the poster directly and drain the queue themselves.
 */
#include "platform/http_form.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "support/loopback_form_server.hpp"
#include "support/loopback_tls_server.hpp"
#include "support/loopback_wait.hpp"

namespace ob {
namespace {

class FormPosterTest : public testing::Test {
 protected:
  // The loopback form server is reached over plain http, which the default settings refuse, so
  // tests that talk to it have to opt in.
  static FormPosterSettings loopback() {
    FormPosterSettings settings;
    settings.allow_insecure_http = true;
    return settings;
  }

  // Turns the callback interface into a plain return value. If no completion comes, the caller
  // gets a failure reading "no completion", so a test that expects any failure would also pass on
  // a lost callback.
  Result<std::string> post(FormPoster& poster, const std::string& url, FormFields fields) {
    auto out = test::await_result<Result<std::string>>(queue_, [&](auto done) { poster.post(url, fields, done); });
    return out ? std::move(*out) : Result<std::string>::failure("no completion");
  }

  // Posters are locals of the test bodies, so they are destroyed before this queue, which they
  // were given at construction.
  MainThreadQueue queue_;
  test::LoopbackFormServer server_;
};

TEST_F(FormPosterTest, FieldValuesArriveIntactInTheBodyOnly) {
  // Each value holds something that form encoding could damage: separators, a percent sign, a
  // plus, multi-byte UTF-8, a newline, or nothing at all.
  const std::vector<std::string> values = {"PlayerOne", "with space", "a&b=c", "100%+1", "ünï ✓", "line\nbreak", ""};
  FormPoster poster(queue_, loopback());
  for (const auto& value : values) {
    SCOPED_TRACE(value);
    ASSERT_TRUE(post(poster, server_.url(), {{"ID", value}}));
  }
  // Each post was awaited before the next began, so the requests are in the order of the values
  // and can be compared by index.
  const auto seen = server_.requests();
  ASSERT_EQ(seen.size(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    SCOPED_TRACE(values[i]);
    EXPECT_EQ(seen[i].target, test::LoopbackFormServer::path);
    EXPECT_EQ(seen[i].content_type, "application/x-www-form-urlencoded");
    ASSERT_EQ(seen[i].fields.size(), 1u);
    EXPECT_EQ(seen[i].fields[0].first, "ID");
    EXPECT_EQ(seen[i].fields[0].second, values[i]);
  }
}

TEST_F(FormPosterTest, SeveralFieldsKeepTheirNames) {
  FormPoster poster(queue_, loopback());
  ASSERT_TRUE(post(poster, server_.url(), {{"ID", "x"}, {"a b", "1&2"}}));
  const auto seen = server_.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].fields, (std::vector<std::pair<std::string, std::string>>{{"ID", "x"}, {"a b", "1&2"}}));
  // A space becomes %20 here, not the plus sign that form encoding also allows; & and = inside a
  // value become %26 and %3D so they cannot be read as separators.
  EXPECT_EQ(FormPoster::encode({{"ID", "a&b=c d"}}), "ID=a%26b%3Dc%20d");
}

TEST_F(FormPosterTest, ReplyBodyIsReportedAsText) {
  server_.accept("Accepted");
  FormPoster poster(queue_, loopback());
  const auto yes = post(poster, server_.url(), {{"ID", "Accepted"}});
  const auto no = post(poster, server_.url(), {{"ID", "Other"}});
  ASSERT_TRUE(yes) << yes.error();
  ASSERT_TRUE(no) << no.error();
  EXPECT_EQ(yes.value(), "true");
  EXPECT_EQ(no.value(), "false");
}

TEST_F(FormPosterTest, EmptyAddressFailsOnTheNextDrainNotInsidePost) {
  FormPoster poster(queue_, loopback());
  std::optional<Result<std::string>> out;
  poster.post("", {{"ID", "x"}}, [&](Result<std::string> r) { out.emplace(std::move(r)); });
  // The completion must not run inside post(), or a caller could be re-entered before post() has
  // returned. The error waits in the queue until drain().
  EXPECT_FALSE(out.has_value());
  queue_.drain();
  ASSERT_TRUE(out.has_value());
  EXPECT_FALSE(*out);
}

TEST_F(FormPosterTest, UnsafeAddressesAreRefusedWithoutARequest) {
  FormPoster strict(queue_);  // plain http not allowed
  // A recognisable value, so the check below can tell whether the error text leaks field contents.
  const std::string secret = "my-secret-nick";
  const auto plain = post(strict, server_.url(), {{"ID", secret}});
  ASSERT_FALSE(plain);
  EXPECT_NE(plain.error().find("http"), std::string::npos) << plain.error();
  EXPECT_EQ(plain.error().find(secret), std::string::npos);

  FormPoster loose(queue_, loopback());
  for (const std::string url : {"ftp://127.0.0.1/x", "file:///etc/passwd", "127.0.0.1/CheckData"})
    EXPECT_FALSE(post(loose, url, {{"ID", secret}})) << url;
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(FormPosterTest, UntrustedCertificateIsRefused) {
  test::LoopbackTlsServer tls;
  // Default settings name no extra authority, so the server's own certificate has nothing to chain
  // to.
  FormPoster poster(queue_);
  EXPECT_FALSE(post(poster, tls.url() + test::LoopbackFormServer::path, {{"ID", "x"}}));
}

// A service whose certificate comes from a private authority: trusted once that authority's
// bundle is given, and only then.
TEST_F(FormPosterTest, PrivateAuthorityIsTrustedThroughItsCaFile) {
  test::LoopbackTlsServer tls;
  // The process id keeps test processes that run at the same time from overwriting each other's
  // bundle.
  const std::string bundle = (std::filesystem::temp_directory_path() / ("ob-ca-" + std::to_string(getpid()) + ".pem")).string();
  tls.write_ca_file(bundle);
  FormPosterSettings settings;
  settings.ca_file = bundle;
  FormPoster poster(queue_, settings);
  auto reply = post(poster, tls.url() + test::LoopbackFormServer::path, {{"ID", "x"}});
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(reply.value(), "true");
  test::LoopbackTlsServer other;  // another authority's certificate is still refused
  EXPECT_FALSE(post(poster, other.url() + test::LoopbackFormServer::path, {{"ID", "x"}}));
  std::filesystem::remove(bundle);
}

TEST_F(FormPosterTest, TransportFaultsAreErrors) {
  struct Case {
    test::Fault fault;
    bool fails;
  };
  // The body is text, so a reply that is not JSON is still a reply.
  const std::vector<Case> cases = {{test::Fault::status_500, true},        {test::Fault::status_503, true},
                                   {test::Fault::slow_reply, true},        {test::Fault::close_mid_reply, true},
                                   {test::Fault::redirect, true},          {test::Fault::oversized_body, true},
                                   {test::Fault::oversized_chunked, true}, {test::Fault::malformed_json, false}};
  FormPosterSettings settings = loopback();
  // Well below the 1500 ms delay set next, so slow_reply ends in a timeout and not in a late
  // success.
  settings.timeout_ms = 300;
  server_.server().slow_delay = std::chrono::milliseconds(1500);
  FormPoster poster(queue_, settings);
  for (const auto& c : cases) {
    SCOPED_TRACE(test::fault_name(c.fault));
    server_.set_fault(c.fault);
    const auto reply = post(poster, server_.url(), {{"ID", "nick"}});
    EXPECT_EQ(reply.ok(), !c.fails) << (reply ? reply.value() : reply.error());
    if (!reply) {
      // Error texts may end up in logs, so they must not repeat what the user typed.
      EXPECT_EQ(reply.error().find("nick"), std::string::npos) << reply.error();
    }
  }
  server_.set_fault(test::Fault::none);
  // The same poster is used again after every fault, which shows that a failed transfer does not
  // spoil later ones.
  EXPECT_TRUE(post(poster, server_.url(), {{"ID", "nick"}}));
}

TEST_F(FormPosterTest, RefusedConnectionIsAnError) {
  test::ClosedPort nothing;
  FormPoster poster(queue_, loopback());
  EXPECT_FALSE(post(poster, nothing.url() + test::LoopbackFormServer::path, {{"ID", "x"}}));
}

TEST_F(FormPosterTest, DestroyingWithARequestInFlightCallsNothing) {
  server_.set_fault(test::Fault::slow_reply);
  server_.server().slow_delay = std::chrono::seconds(5);
  // Lives outside the block because the callbacks hold a reference to it and the check comes after
  // the poster is gone.
  bool called = false;
  {
    FormPoster poster(queue_, loopback());
    poster.post(server_.url(), {{"ID", "x"}}, [&](Result<std::string>) { called = true; });
    // Waiting for the server to receive the first request makes sure it is really in flight when
    // the poster is destroyed.
    ASSERT_TRUE(test::drain_until(queue_, [&] { return server_.server().received() > 0; }));
    poster.post(server_.url(), {{"ID", "y"}}, [&](Result<std::string>) { called = true; });  // waits its turn
    poster.post("", {{"ID", "x"}}, [&](Result<std::string>) { called = true; });  // error already queued
  }
  // The empty-address error was queued before the destructor ran, so this drain would deliver it
  // if destruction did not cancel queued completions as well.
  queue_.drain();
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace ob
