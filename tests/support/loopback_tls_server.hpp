#pragma once
// An HTTPS server on the loopback interface with a freshly made self-signed
// certificate for 127.0.0.1. No client trusts it, so a request that
// succeeds against it means certificate checking is off.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

#include "support/loopback_server.hpp"

namespace ob::test {

class LoopbackTlsServer {
 public:
  LoopbackTlsServer() : key_(EVP_EC_gen("P-256")), cert_(X509_new()) {
    if (!key_ || !cert_) throw std::runtime_error("could not make a test certificate");
    X509_set_version(cert_, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert_), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert_), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert_), 3600);
    X509_set_pubkey(cert_, key_);
    X509_NAME* name = X509_get_subject_name(cert_);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                               -1, 0);
    X509_set_issuer_name(cert_, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert_, cert_, nullptr, nullptr, 0);
    if (X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1")) {
      X509_add_ext(cert_, san, -1);
      X509_EXTENSION_free(san);
    }
    if (X509_sign(cert_, key_, EVP_sha256()) == 0) throw std::runtime_error("could not sign a test certificate");

    server_ = std::make_unique<LoopbackServer>(std::make_unique<httplib::SSLServer>(cert_, key_));
    // Answers every path as both the tree and the check endpoint would.
    server_->http().Get(".*", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("ETag", "\"1\"");
      res.set_content("null", "application/json");
    });
    server_->http().Put(".*", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.body, "application/json");
    });
    server_->http().Post(".*", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("true", "text/plain");
    });
    server_->start("https");
  }
  ~LoopbackTlsServer() {
    server_.reset();
    X509_free(cert_);
    EVP_PKEY_free(key_);
  }
  LoopbackTlsServer(const LoopbackTlsServer&) = delete;
  LoopbackTlsServer& operator=(const LoopbackTlsServer&) = delete;

  std::string url() const { return server_->url(); }
  // Writes the certificate as a PEM bundle: a client given it as its authorities trusts us.
  void write_ca_file(const std::string& path) const {
    FILE* out = std::fopen(path.c_str(), "w");
    if (!out || PEM_write_X509(out, cert_) != 1) throw std::runtime_error("could not write the test certificate");
    std::fclose(out);
  }

 private:
  EVP_PKEY* key_;
  X509* cert_;
  std::unique_ptr<LoopbackServer> server_;
};

}  // namespace ob::test
