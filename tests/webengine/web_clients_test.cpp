// The vendors' clients without a browser: what they ask for, and what they make of what comes.
#include <gmock/gmock.h>

#include "platform/webengine/allowed_origins.h"
#include "platform/webengine/onfido_messages.h"
#include "platform/webengine/web_clients.h"
#include "platform/webengine/web_sheet.h"
#include "tests/support/fakes.h"
#include "tests/webengine/vendor.h"
#include "veltrane/base/json.h"
#include "veltrane/connectors/jumio_authentication_sdk.h"
#include "veltrane/connectors/netverify_sdk.h"
#include "veltrane/connectors/onfido_sdk.h"
#include "veltrane/flow/user_defaults_manager.h"

namespace veltrane::webengine::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using State = WebSheet::State;

constexpr const char* kPage = "https://acme.netverify.com/web/v4/app?authorizationToken=page";
constexpr const char* kOrigin = "https://acme.netverify.com";

struct ScanDelegate final : NetverifyViewControllerDelegate {
  void netverifyViewControllerDidFinish(NetverifyViewController&, const NetverifyDocumentData&,
                                        const std::string& scanReference) override {
    heard.push_back("finished " + scanReference);
  }
  void netverifyViewControllerDidCancel(NetverifyViewController&,
                                        const std::optional<NetverifyError>& error,
                                        const std::optional<std::string>& reference) override {
    heard.push_back("cancelled " + error->description() + " of " + reference.value_or("none"));
  }
  std::vector<std::string> heard;
};

class ScanTest : public ::testing::Test {
 protected:
  ScanTest() { UserDefaultsManager::saveTimeout(45); }

  void start() {
    configuration.delegate = delegate;
    controller = makeNetverify(addresses)->makeNetverifyViewController(configuration);
    sheet = dynamic_cast<SheetScreen&>(*controller).sheet();
  }
  void answer(int status, const std::string& body) {
    platform.transport->answer(status, body);
    platform.mainQueue->run();
  }
  void open() {
    start();
    answer(200, Vendor::initiated(kPage));
  }
  std::size_t requests() const { return platform.transport->exchanges.size(); }

  veltrane::testing::FakePlatform platform;
  VendorAddresses addresses{.userAgent = "Acme Bank/2.0"};
  std::shared_ptr<ScanDelegate> delegate = std::make_shared<ScanDelegate>();
  NetverifyConfiguration configuration{.apiToken = "api-token",
                                       .apiSecret = "api-secret",
                                       .callbackUrl = "https://server.example/hook",
                                       .customerInternalReference = "customer-1"};
  std::shared_ptr<NetverifyViewController> controller;
  std::shared_ptr<WebSheet> sheet;
};

TEST_F(ScanTest, AsksTheVendorAsItsGuideSays) {
  start();
  const HTTPRequest& request = platform.transport->last().request;
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.url, "https://netverify.com/api/v4/initiate");
  EXPECT_THAT(request.headers,
              ElementsAre(std::pair("Accept", "application/json"),
                          std::pair("Content-Type", "application/json"),
                          std::pair("User-Agent", "Acme Bank/2.0"),
                          // api-token:api-secret
                          std::pair("Authorization", "Basic YXBpLXRva2VuOmFwaS1zZWNyZXQ=")));
  EXPECT_EQ(request.body,
            R"({"callbackUrl":"https://server.example/hook",)"
            R"("customerInternalReference":"customer-1","userReference":"customer-1"})");
  EXPECT_EQ(request.timeoutForRequest, 45);
  EXPECT_EQ(request.timeoutForResource, 45);
  EXPECT_THAT(platform.console->lines(), IsEmpty());

  addresses.jumio = "https://vendor.example/eu/";
  start();
  EXPECT_EQ(platform.transport->last().request.url, "https://vendor.example/eu/api/v4/initiate");
}

TEST_F(ScanTest, DoesNotAskForWhatTheVendorCannotTake) {
  const auto good = configuration;
  const auto isRefused = [this] {
    start();
    return requests() == 0 && sheet->trouble() == WebTrouble::setUp;
  };
  configuration.customerInternalReference = "";
  EXPECT_TRUE(isRefused());
  configuration.customerInternalReference = std::string(101, 'c');
  EXPECT_TRUE(isRefused());
  configuration = good;
  configuration.callbackUrl = "https://server.example/" + std::string(240, 'h');
  EXPECT_TRUE(isRefused());
  configuration = good;
  configuration.apiToken = "api:token";
  EXPECT_TRUE(isRefused());
  // What counts is characters, not bytes.
  configuration = good;
  configuration.customerInternalReference.clear();
  for (int i = 0; i < 100; ++i) configuration.customerInternalReference += "\u00e9";
  start();
  EXPECT_EQ(requests(), 1u);
  configuration = good;
  configuration.callbackUrl = "";
  start();
  EXPECT_EQ(platform.transport->last().request.body,
            R"({"customerInternalReference":"customer-1","userReference":"customer-1"})");
}

TEST_F(ScanTest, ShowsWhatStandsInTheWayAndBeginsAnew) {
  const std::string good = Vendor::initiated(kPage);
  struct Case {
    int status;
    std::string body;
    WebTrouble trouble;
  };
  start();
  for (const Case& one : {
           Case{401, R"({"message":"no"})", WebTrouble::refused},
           Case{500, "", WebTrouble::unreachable},
           Case{204, "", WebTrouble::unreachable},
           Case{200, "<html>", WebTrouble::unusable},
           Case{200, "[]", WebTrouble::unusable},
           Case{200, R"({"transactionReference":"t"})", WebTrouble::unusable},
           Case{200, R"({"redirectUrl":")" + std::string(kPage) + "\"}", WebTrouble::unusable},
           Case{200, Vendor::initiated("https://vendor.example/web"), WebTrouble::unusable},
           Case{200, Vendor::initiated("https://netverify.com.vendor.example/"),
                WebTrouble::unusable},
           Case{200, Vendor::initiated("https://notnetverify.com/"), WebTrouble::unusable},
           Case{200, Vendor::initiated("https://netverify.com@vendor.example/"),
                WebTrouble::unusable},
           Case{200, Vendor::initiated("http://netverify.com/"), WebTrouble::unusable},
           Case{200, Vendor::initiated("wss://netverify.com/"), WebTrouble::unusable},
           Case{200, Vendor::initiated("javascript:alert(1)"), WebTrouble::unusable},
           Case{200, Vendor::initiated("file:///etc/hostname"), WebTrouble::unusable},
       }) {
    answer(one.status, one.body);
    EXPECT_EQ(sheet->trouble(), one.trouble) << one.status << one.body;
    EXPECT_EQ(sheet->page(), nullptr);
    sheet->tryAgain();
    EXPECT_EQ(sheet->state(), State::loading);
  }
  platform.transport->last().finish(std::nullopt);
  platform.mainQueue->run();
  EXPECT_EQ(sheet->trouble(), WebTrouble::unreachable);
  sheet->tryAgain();
  answer(200, good);
  EXPECT_NE(sheet->page(), nullptr);
  EXPECT_THAT(delegate->heard, IsEmpty());
}

TEST_F(ScanTest, ClosesAtEveryMomentAndThenIsSilent) {
  start();
  sheet->close();
  EXPECT_TRUE(platform.transport->last().dropped);
  open();
  sheet->close();
  open();
  sheet->received(kOrigin, message("loaded"));
  sheet->close();
  start();
  answer(401, "");
  sheet->close();
  sheet->close();
  sheet->tryAgain();
  sheet->received(kOrigin, message("success"));
  platform.mainQueue->advance(std::chrono::minutes(1));
  const std::string closed = "cancelled the user closed the vendor's page of ";
  EXPECT_THAT(delegate->heard,
              ElementsAre(closed + "none", closed + kReference, closed + kReference,
                          "cancelled The identity service has refused the request. of none"));
  EXPECT_EQ(requests(), 4u);
}

TEST_F(ScanTest, HearsNothingOnceDestroyed) {
  start();
  controller->destroy();
  EXPECT_TRUE(platform.transport->last().dropped);
  open();
  controller->destroy();
  EXPECT_EQ(sheet->state(), State::ended);
  sheet->received(kOrigin, message("success"));
  sheet->close();
  EXPECT_THAT(delegate->heard, IsEmpty());
}

TEST_F(ScanTest, CountsTheVendorsMessagesAlone) {
  open();
  const std::string success = message("success");
  for (const char* origin : {"https://vendor.example", "https://flow.veltrane.invalid", "null", "",
                             "http://acme.netverify.com", "https://acme.netverify.com:8443"}) {
    sheet->received(origin, success);
  }
  for (const std::string& text :
       {message("success", "", "another"), message("Success"), message("unknown"), std::string("{"),
        std::string("\"success\""), std::string(R"({"eventType":510})"),
        success.substr(0, success.find("510")) + "511" + success.substr(success.find("510") + 3)}) {
    sheet->received(kOrigin, text);
  }
  EXPECT_EQ(sheet->state(), State::loading);
  EXPECT_THAT(delegate->heard, IsEmpty());
  sheet->received("https://netverify.com", message("loaded"));
  EXPECT_EQ(sheet->state(), State::shown);
  sheet->received(kOrigin, success);
  sheet->received(kOrigin, success);
  sheet->received(kOrigin, message("error", "9801"));
  EXPECT_THAT(delegate->heard, ElementsAre(std::string("finished ") + kReference));
}

TEST_F(ScanTest, LetsOnlyTheVendorsPagesSpeakAndSee) {
  addresses.jumioOrigins = {"https://files.example", "https://pages.example"};
  const std::string page = "https://eu.pages.example";
  start();
  answer(200, Vendor::initiated(page + "/web"));
  const auto mayAsk = [this](const std::string& origin) {
    bool isRefused = false;
    sheet->askForCamera(origin, [&](bool allowed) { isRefused = !allowed; });
    return !isRefused;
  };
  for (const char* origin : {"https://files.example", "https://pages.example"}) {
    sheet->received(origin, message("success"));
    EXPECT_FALSE(mayAsk(origin)) << origin;
  }
  EXPECT_THAT(delegate->heard, IsEmpty());
  EXPECT_EQ(controller->presentedViewController(), nullptr);
  sheet->received(page, message("success"));
  EXPECT_THAT(delegate->heard, ElementsAre(std::string("finished ") + kReference));
}

TEST_F(ScanTest, TurnsCodesIntoWords) {
  open();
  sheet->received(kOrigin, message("error", "9210"));
  open();
  sheet->received(kOrigin, message("error", "9999"));
  // Words of the page's own go nowhere.
  for (const char* code : {"api-secret", "92 10", "123456789"}) {
    open();
    sheet->received(kOrigin, message("error", code));
  }
  const std::string unknown = std::string("the vendor's page reported an error of ") + kReference;
  EXPECT_THAT(delegate->heard,
              ElementsAre(std::string("cancelled 9210 the session has expired of ") + kReference,
                          "cancelled 9999 " + unknown, "cancelled " + unknown,
                          "cancelled " + unknown, "cancelled " + unknown));
}

TEST_F(ScanTest, IsLateWhenThePageIs) {
  open();
  platform.mainQueue->advance(std::chrono::seconds(29));
  EXPECT_EQ(sheet->state(), State::loading);
  platform.mainQueue->advance(std::chrono::seconds(1));
  EXPECT_EQ(sheet->trouble(), WebTrouble::late);
  sheet->tryAgain();
  answer(200, Vendor::initiated(kPage));
  sheet->received(kOrigin, message("loaded"));
  platform.mainQueue->advance(std::chrono::minutes(5));
  EXPECT_EQ(sheet->state(), State::shown);
}

struct CheckDelegate final : AuthenticationControllerDelegate {
  void authenticationControllerDidFinishInitializing(
      AuthenticationController&, std::shared_ptr<AuthenticationScanViewController> s) override {
    screen = std::move(s);
  }
  void authenticationControllerDidFinish(AuthenticationController&, AuthenticationResult,
                                         const std::string&) override {}
  void authenticationControllerDidFinishWithError(AuthenticationController&,
                                                  const AuthenticationError&,
                                                  const std::optional<std::string>&) override {}
  std::shared_ptr<ViewController> screen;
};

TEST_F(ScanTest, AFaceCheckAsksForItsOwnPage) {
  const auto receiver = std::make_shared<CheckDelegate>();
  const auto sdk = makeJumioAuthentication({});
  const AuthenticationConfiguration check{.apiToken = "api-token",
                                          .apiSecret = "api-secret",
                                          .callbackUrl = "https://server.example/hook",
                                          .enrollmentTransactionReference = "enrollment-1",
                                          .delegate = receiver};
  const auto made = sdk->makeAuthenticationController(check);
  EXPECT_EQ(receiver->screen, nullptr);
  platform.mainQueue->run();
  EXPECT_EQ(platform.transport->last().request.url,
            "https://netverify.com/api/authentication/v1/web/initiate");
  EXPECT_EQ(platform.transport->last().request.body,
            R"({"callbackUrl":"https://server.example/hook","customerInternalReference":)"
            R"("enrollment-1","enrollmentTransactionReference":"enrollment-1"})");
  EXPECT_EQ(dynamic_cast<SheetScreen&>(*receiver->screen).sheet()->state(), State::loading);
  // One that is destroyed before it is ready is never shown.
  receiver->screen.reset();
  sdk->makeAuthenticationController(check)->destroy();
  platform.mainQueue->run();
  EXPECT_EQ(receiver->screen, nullptr);
}

TEST(Addresses, AreHTTPSButForLoopback) {
  EXPECT_EQ(makeNetverify({.jumio = "http://netverify.com"}), nullptr);
  EXPECT_EQ(makeNetverify({.jumio = "file:///tmp"}), nullptr);
  EXPECT_EQ(makeOnfido({}), nullptr);
  EXPECT_EQ(makeOnfido({.onfidoScript = "http://vendor.example/x.js"}), nullptr);
  EXPECT_EQ(makeNetverify({.jumio = "wss://netverify.com"}), nullptr);
  EXPECT_EQ(makeOnfido({.onfidoScript = "wss://vendor.example/x.js"}), nullptr);
  const std::string script = "https://vendor.example/x.js";
  EXPECT_NE(makeOnfido({.onfidoScript = script}), nullptr);
  for (const char* each : {"file:///tmp/page.html", "qrc:/page.html", "http://acme.example/", ""}) {
    EXPECT_EQ(makeNetverify({.hostPage = each}), nullptr) << each;
    EXPECT_EQ(makeOnfido({.onfidoScript = script, .hostPage = each}), nullptr) << each;
  }
  for (const char* each :
       {"http://127.0.0.1:81", "http://[::1]:81", "http://localhost", "https://lon.vendor.example"})
    EXPECT_NE(makeNetverify({.jumio = each}), nullptr) << each;
  const QStringList origins{"https://vendor.example", "http://127.0.0.1:81"};
  for (const char* each : {"https://vendor.example/a?b", "https://eu.vendor.example:443/",
                           "wss://vendor.example/s", "http://127.0.0.1:81/"})
    EXPECT_TRUE(isAllowed(QUrl(each), origins)) << each;
  for (const char* each :
       {"http://vendor.example", "https://vendor.example:81", "ws://vendor.example",
        "https://badvendor.example", "http://127.0.0.1", "https://127.0.0.1:81",
        "http://a.127.0.0.1:81", "qrc:/a", "chrome://kill", ""})
    EXPECT_FALSE(isAllowed(QUrl(each), origins)) << each;
}

TEST(OnfidoMessages, AreReadAsFarAsTheyGo) {
  const auto read = [](const std::string& event, const std::string& data) {
    return readOnfidoMessage(R"({"veltrane":"m","event":")" + event + R"(","data":)" + data + "}",
                             "m");
  };
  const auto results = [&](const std::string& data) {
    return std::get<onfido_response::Success>(std::get<OnfidoResponse>(*read("complete", data)))
        .results;
  };
  for (const char* data : {"null", R"([1,"x"])", R"({"document":{"type":5},"face":7})",
                           R"({"document":{"sides":{"front":{"id":""}}},"poa":{"id":"x"}})"}) {
    const auto response = std::get<OnfidoResponse>(*read("complete", data));
    EXPECT_TRUE(std::holds_alternative<onfido_response::Error>(response)) << data;
  }
  EXPECT_EQ(results(R"({"document":{"id":"x"},"face":7})").size(), 1u);
  const auto both = results(R"({"face":{"id":"f","type":"standard"},"document":{"type":"passport",)"
                            R"("sides":{"back":{"id":"b"},"front":{"id":"d"},"inside":4}}})");
  ASSERT_EQ(both.size(), 3u);
  EXPECT_EQ(std::get<DocumentResult>(both[0]).id, "d");
  EXPECT_EQ(std::get<DocumentResult>(both[1]).id, "b");
  EXPECT_EQ(std::get<DocumentResult>(both[1]).side, "back");
  EXPECT_EQ(std::get<FaceResult>(both[2]).id, "f");
  EXPECT_FALSE(readOnfidoMessage(R"({"veltrane":"other","event":"loaded"})", "m"));
  EXPECT_FALSE(readOnfidoMessage("garbage", "m"));
  EXPECT_FALSE(read("unknown", "1"));
}

}  // namespace
}  // namespace veltrane::webengine::test
