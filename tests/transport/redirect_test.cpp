#include <gmock/gmock.h>

#include "tests/transport/exchanges.h"

namespace veltrane::testing {
namespace {

using ::testing::IsNull;
using ::testing::NotNull;
using ::testing::Pointee;

class Redirect : public ::testing::Test {
 protected:
  /// "/0" leads to "/1" and so on up to "/`count`", which answers.
  void chain(int count) {
    for (int i = 0; i < count; ++i) {
      server.answer("/" + std::to_string(i), 302, "on", {{"Location", std::to_string(i + 1)}});
    }
    server.answer("/" + std::to_string(count), 200, "there");
  }

  /// What arrives behind a redirect of this status to `target`.
  TestRequest arriving(int status, const std::string& method, TlsTestServer& at,
                       const std::string& target) {
    server.answer("/from", status, "moved", {{"Location", target}});
    const auto answer = fetch(*transport, {.method = method,
                                           .url = server.url("/from"),
                                           .headers = {{"authorization", "Bearer t"},
                                                       {"Content-Type", "application/json"},
                                                       {"vt-agent", "a"}},
                                           .body = "{}"});
    EXPECT_TRUE(answer);
    return at.requests().back();
  }

  TlsTestServer server;
  TlsTestServer other;
  std::shared_ptr<curl::CurlTransport> transport = transportTrusting(server);
};

TEST_F(Redirect, FollowsFiveAndRefusesSix) {
  chain(5);
  const auto answer = fetch(*transport, getFrom(server.url("/0")));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body, "there");
  EXPECT_EQ(server.connections(), 6u);
  chain(6);
  EXPECT_FALSE(fetch(*transport, getFrom(server.url("/0"))));
  EXPECT_EQ(server.connections(), 12u);
}

TEST_F(Redirect, RefusesToLeaveHttps) {
  TlsTestServer plain({.plain = true});
  for (const std::string& target :
       {plain.url("/"), std::string("http://192.0.2.1/"), std::string("file:///etc/hostname"),
        std::string("ftp://127.0.0.1/"),
        "https://user:pass@127.0.0.1:" + std::to_string(other.port()) + "/"}) {
    server.answer("/", 307, "", {{"Location", target}});
    EXPECT_FALSE(fetch(*transport, getFrom(server.url("/")))) << target;
  }
  EXPECT_EQ(plain.connections(), 0u);
  EXPECT_EQ(other.connections(), 0u);
}

TEST_F(Redirect, AMethodBecomesGetWithoutItsBodyOrStaysWithIt) {
  for (const std::string method : {"POST", "PUT"}) {
    for (const int status : {301, 302, 303, 307, 308}) {
      const bool becomesGet = status == 303 || (status < 303 && method == "POST");
      const auto request = arriving(status, method, server, "/to");
      EXPECT_EQ(request.method, becomesGet ? "GET" : method) << status;
      EXPECT_EQ(request.body, becomesGet ? "" : "{}") << status;
      for (const auto* name : {"content-type", "content-length"}) {
        EXPECT_EQ(request.header(name) == nullptr, becomesGet) << status << ' ' << name;
      }
      EXPECT_THAT(request.header("vt-agent"), NotNull()) << status;
    }
  }
}

TEST_F(Redirect, TheTokenStaysWithItsHostAndPort) {
  EXPECT_THAT(arriving(307, "POST", server, "/to").header("Authorization"),
              Pointee(std::string("Bearer t")));
  EXPECT_THAT(arriving(307, "POST", server, server.url("/to")).header("Authorization"), NotNull());
  const auto elsewhere = arriving(307, "POST", other, other.url("/to"));
  EXPECT_THAT(elsewhere.header("Authorization"), IsNull());
  EXPECT_EQ(elsewhere.body, "{}");
  EXPECT_THAT(arriving(302, "GET", server, server.url("/to", "localhost")).header("Authorization"),
              IsNull());
}

TEST_F(Redirect, TheTokenDoesNotComeBackWithTheWayBack) {
  other.answer("/there", 307, "", {{"Location", server.url("/back")}});
  EXPECT_THAT(arriving(307, "POST", server, other.url("/there")).header("Authorization"), IsNull());
  EXPECT_EQ(server.requests().back().target, "/back");
}

TEST_F(Redirect, EveryHopIsVerified) {
  TlsTestServer stranger({.authority = std::make_shared<TestAuthority>()});
  server.answer("/", 302, "", {{"Location", stranger.url("/")}});
  EXPECT_FALSE(fetch(*transport, getFrom(server.url("/"))));
  EXPECT_TRUE(stranger.requests().empty());
}

TEST_F(Redirect, AnAnswerThatPointsNowhereIsAnAnswer) {
  const auto answered = [&](int status, const std::string& body, bool hasLocation) {
    server.route("/", [=](const TestRequest&, TestConnection& connection) {
      connection.respond(status, body, {{hasLocation ? "Location" : "X", "/elsewhere"}});
    });
    return fetch(*transport, getFrom(server.url("/"))).value().status;
  };
  EXPECT_EQ(answered(302, "text", false), 302);
  EXPECT_EQ(answered(300, "text", true), 300);
  EXPECT_EQ(answered(304, "", true), 304);
}

}  // namespace
}  // namespace veltrane::testing
