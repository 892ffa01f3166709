// HTTPS without a proxy: --cert and --key make the same service answer over TLS.
#include <gtest/gtest.h>
#include <httplib.h>

#include <stdexcept>

#include "testing/service_fixture.hpp"

namespace orvane::cloud::testing {
namespace {

class Https : public ServiceTest {};

TEST_F(Https, TheServiceAnswersOverTlsWithItsCertificate) {
  const std::string dir = ::testing::TempDir();
  const std::string cert = dir + "/orvane-cloud-cert.pem";
  const std::string key = dir + "/orvane-cloud-key.pem";
  write_self_signed_certificate(cert, key);
  EdgeOptions options;
  options.port = 0;
  options.cert_file = cert;
  options.key_file = key;
  HttpEdge tls(*service_, options);
  const int port = tls.bind();
  ASSERT_GT(port, 0);
  std::thread serving([&] { tls.run(); });
  wait_until([&] { return tls.running(); });

  httplib::SSLClient client("127.0.0.1", port);
  client.set_ca_cert_path(cert.c_str());
  client.enable_server_certificate_verification(true);
  const std::string token = sign_in(fresh_subject());  // over plain HTTP; the session is the same
  auto res = client.Get("/vault", {{"Authorization", "Bearer " + token}});
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  EXPECT_EQ(res->status, 404);
  EXPECT_EQ(nlohmann::json::parse(res->body)["error"], "No vault in the cloud yet.");

  // Plain HTTP to the TLS port gets no answer.
  httplib::Client plain("127.0.0.1", port);
  plain.set_read_timeout(std::chrono::seconds(2));
  auto refused = plain.Get("/vault");
  EXPECT_TRUE(!refused || refused->status == 400);

  tls.stop();
  serving.join();
  std::remove(cert.c_str());
  std::remove(key.c_str());
}

TEST_F(Https, AMissingCertificateStopsTheStart) {
  EdgeOptions options;
  options.cert_file = "/nonexistent/cert.pem";
  options.key_file = "/nonexistent/key.pem";
  EXPECT_THROW(HttpEdge(*service_, options), std::runtime_error);
}

}  // namespace
}  // namespace orvane::cloud::testing
