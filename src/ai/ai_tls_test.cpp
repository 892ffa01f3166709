// Over HTTPS: a service whose certificate nobody vouches for never sees the key. Linux only: the
// tests' TLS service is cpp-httplib's OpenSSL server, and the Windows build has no libssl.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <filesystem>

#include "ai/ai_service_fixture.hpp"
#include "lib/testing/temp_dir.hpp"

namespace orvane::ai {
namespace {

using testing::AiServiceTest;

// A certificate for 127.0.0.1 signed by its own key, written as PEM files into `folder`.
void write_self_signed(const std::filesystem::path& folder) {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  ASSERT_NE(key, nullptr);
  X509* cert = X509_new();
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  ASSERT_GT(X509_sign(cert, key, EVP_sha256()), 0);
  FILE* cert_file = std::fopen((folder / "cert.pem").c_str(), "w");
  FILE* key_file = std::fopen((folder / "key.pem").c_str(), "w");
  ASSERT_TRUE(cert_file && key_file);
  PEM_write_X509(cert_file, cert);
  PEM_write_PrivateKey(key_file, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(cert_file);
  std::fclose(key_file);
  X509_free(cert);
  EVP_PKEY_free(key);
}

TEST_F(AiServiceTest, AnHttpsServiceNobodyVouchesForGetsNoKey) {
  orvane::testing::TempDir folder;
  write_self_signed(folder.path());
  httplib::SSLServer tls((folder.path() / "cert.pem").c_str(), (folder.path() / "key.pem").c_str());
  ASSERT_TRUE(tls.is_valid());
  tls.Get("/v1/models", [this](const httplib::Request& request, httplib::Response& response) {
    service_.record(request);
    response.set_content(R"({"data":[{"id":"coder-1"}]})", "application/json");
  });
  int port = tls.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { tls.listen_after_bind(); });
  while (!tls.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  auto listed = call("ai_models", {{"provider", "openAICompatible"},
                                   {"baseUrl", "https://127.0.0.1:" + std::to_string(port) + "/v1"}});
  tls.stop();
  serving.join();
  ASSERT_FALSE(listed);
  EXPECT_NE(listed.error().find("certificate"), std::string::npos) << listed.error();
  EXPECT_TRUE(service_.requests().empty());
}

}  // namespace
}  // namespace orvane::ai
