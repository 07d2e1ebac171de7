#include <gmock/gmock.h>
#include <openssl/ssl.h>

#include "tests/transport/exchanges.h"

namespace veltrane::testing {
namespace {

TEST(Trust, TrustsTheGivenAuthorityAndNoOther) {
  TlsTestServer server;
  server.answer("/", 200, "hello");
  const TestAuthority stranger;
  EXPECT_FALSE(fetch(*curl::make(), getFrom(server.url("/"))));
  EXPECT_FALSE(fetch(*curl::make({.authorityFile = stranger.file()}), getFrom(server.url("/"))));
  EXPECT_FALSE(fetch(*curl::make({.authorityFile = "/no/such/file"}), getFrom(server.url("/"))));
  EXPECT_THAT(server.requests(), ::testing::IsEmpty());

  const auto answer = fetch(*transportTrusting(server), getFrom(server.url("/")));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->body, "hello");
}

TEST(Trust, RefusesACertificateForAnotherName) {
  TlsTestServer server(
      {.authority = std::make_shared<TestAuthority>("DNS:elsewhere.example,DNS:localhost")});
  server.answer("/", 200, "hello");
  const auto transport = transportTrusting(server);
  EXPECT_FALSE(fetch(*transport, getFrom(server.url("/", "127.0.0.1"))));
  EXPECT_TRUE(fetch(*transport, getFrom(server.url("/", "localhost"))));
}

TEST(Trust, AsksForTls12AtLeast) {
  TlsTestServer old({.maxTlsVersion = TLS1_1_VERSION});
  EXPECT_FALSE(fetch(*transportTrusting(old), getFrom(old.url("/"))));
  TlsTestServer current({.maxTlsVersion = TLS1_2_VERSION});
  EXPECT_TRUE(fetch(*transportTrusting(current), getFrom(current.url("/"))));
}

TEST(Trust, ResumesTheSessionOnANewConnectionForEachRequest) {
  for (const int version : {TLS1_2_VERSION, TLS1_3_VERSION}) {
    TlsTestServer server({.maxTlsVersion = version});
    const auto transport = transportTrusting(server);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(fetch(*transport, getFrom(server.url("/"))));
    EXPECT_EQ(server.connections(), 3u);
    std::vector<bool> resumed;
    for (const auto& request : server.requests()) resumed.push_back(request.resumed);
    EXPECT_THAT(resumed, ::testing::ElementsAre(false, true, true));
    EXPECT_TRUE(server.waitUntilIdle()) << "a connection was kept";
  }
}

TEST(Trust, SendsInPlainToLoopbackAddressesAlone) {
  TlsTestServer server({.plain = true});
  server.answer("/", 200, "hello");
  const auto transport = curl::make();
  EXPECT_TRUE(fetch(*transport, getFrom(server.url("/"))));
  EXPECT_TRUE(fetch(*transport, getFrom(server.url("/", "localhost"))));
  const auto port = std::to_string(server.port());
  // As its proxy the server would see whatever leaves for the network.
  ASSERT_EQ(setenv("http_proxy", server.url("").c_str(), 1), 0);
  for (const std::string& url :
       {"http://192.0.2.1:" + port + "/", "http://127.0.0.1.example:" + port + "/",
        "http://127.0.0.1@192.0.2.1:" + port + "/", "http://user:pass@127.0.0.1:" + port + "/",
        "ftp://127.0.0.1:" + port + "/", std::string("file:///etc/hostname"), std::string("/"),
        std::string()}) {
    EXPECT_FALSE(fetch(*transport, getFrom(url))) << url;
  }
  unsetenv("http_proxy");
  EXPECT_EQ(server.requests().size(), 2u);
}

TEST(Trust, IgnoresTheEnvironmentsProxyForLoopback) {
  TlsTestServer server;
  server.answer("/", 200, "hello");
  ASSERT_EQ(setenv("https_proxy", "http://127.0.0.1:9", 1), 0);
  const auto answer = fetch(*transportTrusting(server), getFrom(server.url("/")));
  unsetenv("https_proxy");
  EXPECT_TRUE(answer);
}

}  // namespace
}  // namespace veltrane::testing
