/*
 * Checks AwgVpn's static channel calls and its route resolution against a scripted host. FakeHost
 * owns a LocalMessenger and the host end of the channel, registers that messenger with AwgVpn for
 * as long as it lives, records each call and answers from scripted handlers either at once or from
 * a zero-delay timer. The fixture swaps in a resolver coroutine backed by the zone map, with one
 * name that sleeps on TimeSource and one that throws. Tests that resolve install a
 * VirtualTimeSource and advance it to release lookups still waiting on kLookupLimit. TearDown puts
 * back the default resolver and time source.
 */
#include "app/core/vpn/awg_vpn.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <map>

#include "app/core/state/time_source.h"
#include "engine/local_messenger.h"
#include "engine/method_channel.h"
#include "tests/support/qt_test_support.h"

namespace kivo {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;

// A single peer with full-tunnel AllowedIPs for both families, so a rewrite shows up as a changed
// line.
const std::string kConf = "[Peer]\nPublicKey = k\nAllowedIPs = 0.0.0.0/0, ::/0\n";

// The host's end of the channel: records each call and answers it the way the test scripted,
// at once or from the event loop.
class FakeHost {
 public:
  using Answer = std::function<void(engine::MethodResult&)>;

  // The channel is bound to the messenger before useMessenger hands it to AwgVpn, and the
  // destructor hands nullptr back so AwgVpn is not left holding a destroyed messenger.
  FakeHost() : _channel(&_messenger, AwgVpn::kChannelName) {
    _channel.SetMethodCallHandler(
        [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
          // Calls are recorded before the lookup, so calls with no scripted answer are counted
          // too.
          calls.push_back(call);
          auto it = _answers.find(call.method);
          // The unanswered result is destroyed here; ChannelFailuresReachTheCaller expects that to
          // surface as PlatformException::kNotImplemented.
          if (it == _answers.end()) return;  // dropped result: not implemented
          if (!_deferred) {
            it->second(*result);
            return;
          }
          // The shared_ptr keeps the result alive inside the timer lambda, and the answer is
          // copied so a later answer() for the same method does not change what this call gets;
          // the reply arrives on a later event-loop turn, so AwgVpn has to wait for it.
          std::shared_ptr<engine::MethodResult> later(std::move(result));
          Answer answer = it->second;
          QTimer::singleShot(0, [later, answer] { answer(*later); });
        });
    AwgVpn::useMessenger(&_messenger);
  }
  ~FakeHost() { AwgVpn::useMessenger(nullptr); }

  // Replaces any earlier answer for the method; calls already deferred keep the copy they took.
  void answer(const std::string& method, Answer answer) { _answers[method] = std::move(answer); }
  void succeed(const std::string& method, EncodableValue value) {
    answer(method, [value](engine::MethodResult& r) { r.Success(value); });
  }
  // Affects every later call; nothing switches back to immediate answers.
  void deferAnswers() { _deferred = true; }

  std::vector<engine::MethodCall> calls;

 private:
  engine::LocalMessenger _messenger;
  engine::MethodChannel _channel;
  std::map<std::string, Answer> _answers;
  bool _deferred = false;
};

class AwgVpnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ensureCoreApplication();
    // slow.test waits ten seconds of TimeSource time, so under a VirtualTimeSource it stays
    // pending until the clock moves; broken.test throws; other names return their zone entries in
    // order, or an empty list.
    AwgVpn::useResolver([this](const QString& host) -> QCoro::Task<std::vector<QHostAddress>> {
      lookups.push_back(host.toStdString());
      if (host == "slow.test") {
        co_await TimeSource::current().sleepFor(std::chrono::seconds(10));
        co_return std::vector<QHostAddress>{QHostAddress("203.0.113.9")};
      }
      if (host == "broken.test") throw std::runtime_error("resolver failed");
      std::vector<QHostAddress> found;
      auto it = zone.find(host.toStdString());
      if (it != zone.end()) {
        for (const auto& text : it->second) found.emplace_back(text);
      }
      co_return found;
    });
  }
  // Resets both globals so a resolver capturing this fixture and a clock living on a test's stack
  // are not used after the test ends.
  void TearDown() override {
    AwgVpn::useResolver({});
    TimeSource::setCurrent(nullptr);
  }

  // Returns the conf argument of the last recorded call; the arguments must be a map with exactly
  // that one key, and with no calls it reports a failure and returns an empty string.
  std::string sentConf() const {
    EXPECT_FALSE(host.calls.empty());
    if (host.calls.empty()) return "";
    const auto& args = std::get<EncodableMap>(host.calls.back().arguments);
    EXPECT_EQ(args.size(), 1u);
    return std::get<std::string>(args.at(EncodableValue("conf")));
  }

  FakeHost host;
  std::map<std::string, std::vector<QString>> zone = {
      {"two.test", {"192.0.2.1", "2001:0db8:0:0:0:0:0:1", "192.0.2.2"}},
      {"again.test", {"192.0.2.2"}},
  };
  std::vector<std::string> lookups;
};

TEST_F(AwgVpnTest, ResolveRoutesKeepsOrderDropsRepeatsAndSkipsFailedLookups) {
  VirtualTimeSource clock(QDateTime(QDate(2026, 3, 1), QTime(12, 0)));
  TimeSource::setCurrent(&clock);
  auto task = AwgVpn::_resolveRoutes({" 10.0.0.0/8 ", "10.0.0.0/8", "", "10.1.2.3/8", "two.test",
                                      "again.test", "missing.test", "broken.test", "slow.test",
                                      "::1", " 2001:db8::/32"});
  EXPECT_FALSE(task.isReady());  // waiting for the slow lookup
  // Advancing by exactly kLookupLimit lets the whole task finish without the slow name's answer.
  clock.advance(AwgVpn::kLookupLimit);
  ASSERT_TRUE(task.isReady());
  EXPECT_EQ(test::runTask(std::move(task)),
            (std::vector<std::string>{"10.0.0.0/8", "10.1.2.3/8", "192.0.2.1", "2001:db8::1",
                                      "192.0.2.2", "::1", "2001:db8::/32"}));
  // Only names reach the resolver, each once and in list order; addresses and CIDRs never do.
  EXPECT_EQ(lookups, (std::vector<std::string>{"two.test", "again.test", "missing.test",
                                               "broken.test", "slow.test"}));
  // Letting the slow coroutine finish here keeps it from resuming after the fixture and clock are
  // gone.
  clock.advance(std::chrono::seconds(10));  // the late answer is dropped
}

TEST_F(AwgVpnTest, SystemResolverFindsLocalhost) {
  VirtualTimeSource clock(QDateTime(QDate(2026, 3, 1), QTime(12, 0)));
  TimeSource::setCurrent(&clock);
  // An empty resolver makes AwgVpn fall back to the system lookup.
  AwgVpn::useResolver({});
  auto resolved = test::runTask(AwgVpn::_resolveRoutes({"localhost"}));
  EXPECT_NE(std::find(resolved.begin(), resolved.end(), "127.0.0.1"), resolved.end());
  clock.advance(AwgVpn::kLookupLimit);  // ends the lookup's time limit
}

TEST_F(AwgVpnTest, ConnectSendsTheRewrittenConfiguration) {
  VirtualTimeSource clock(QDateTime(QDate(2026, 3, 1), QTime(12, 0)));
  TimeSource::setCurrent(&clock);
  host.succeed("connect", EncodableValue(true));
  test::runTask(AwgVpn::connect(kConf, SplitMode::includeListed, {"two.test", " 10.9.9.9/8"}));
  ASSERT_EQ(host.calls.size(), 1u);
  EXPECT_EQ(host.calls[0].method, "connect");
  EXPECT_EQ(sentConf(),
            "[Peer]\nPublicKey = k\nAllowedIPs = 192.0.2.1/32, 192.0.2.2/32, 10.0.0.0/8\n");

  // Nothing resolvable in mode excludeListed: the configuration reaches the host unchanged.
  host.deferAnswers();
  // Answers are deferred from here on, so this connect also has to wait for an event-loop reply;
  // with no resolved entries, excludeListed leaves the text unchanged.
  test::runTask(AwgVpn::connect(kConf, SplitMode::excludeListed, {"missing.test"}));
  EXPECT_EQ(sentConf(), kConf);
  clock.advance(AwgVpn::kLookupLimit);  // ends the lookups' time limits
}

TEST_F(AwgVpnTest, ChannelFailuresReachTheCaller) {
  host.answer("connect", [](engine::MethodResult& r) {
    r.Error("start_service_failed:1056", std::string("tunnel connect failed"));
  });
  // The same error is checked through the immediate and the deferred answer, so both paths must
  // carry code and message into PlatformException.
  for (bool deferred : {false, true}) {
    if (deferred) host.deferAnswers();
    try {
      test::runTask(AwgVpn::connect(kConf, SplitMode::excludeListed, {}));
      ADD_FAILURE() << "connect did not fail";
    } catch (const PlatformException& e) {
      EXPECT_EQ(e.code(), "start_service_failed:1056");
      EXPECT_EQ(e.message(), "tunnel connect failed");
      EXPECT_STREQ(e.what(), "PlatformException(start_service_failed:1056, tunnel connect failed)");
    }
  }
  // No handler answers "disconnect" and "status" here.
  try {
    test::runTask(AwgVpn::disconnect());
    ADD_FAILURE() << "disconnect did not fail";
  } catch (const PlatformException& e) {
    EXPECT_EQ(e.code(), PlatformException::kNotImplemented);
  }
  // status fails both when the host leaves the call unanswered and when there is no messenger at
  // all.
  EXPECT_THROW(test::runTask(AwgVpn::status()), PlatformException);
  AwgVpn::useMessenger(nullptr);
  EXPECT_THROW(test::runTask(AwgVpn::status()), PlatformException);
}

TEST_F(AwgVpnTest, StatusPassesTheWordThroughAndNoValueIsInvalid) {
  host.succeed("status", EncodableValue("connected"));
  EXPECT_EQ(test::runTask(AwgVpn::status()), "connected");
  // An empty value from the host reads as the word invalid, not as an error; this reply goes
  // through the deferred path.
  host.succeed("status", EncodableValue());
  host.deferAnswers();
  EXPECT_EQ(test::runTask(AwgVpn::status()), "invalid");
}

TEST_F(AwgVpnTest, StatsConversionAndFallbacks) {
  struct Case {
    std::string name;
    std::optional<EncodableValue> answer;  // none: not implemented
    TrafficStats expected;
  };
  // Expected conversions: an int64 rx past 32 bits survives and tx 2.9 truncates to 2; a text rx
  // turns the whole answer to zero, dropping the valid tx of 5 beside it; an empty value, a list
  // and an unanswered call all give zero.
  const std::vector<Case> cases = {
      {"only rx",
       EncodableValue(EncodableMap{{EncodableValue("rx"), EncodableValue(1000)}}),
       {1000, 0}},
      {"int64 and fraction",
       EncodableValue(EncodableMap{{EncodableValue("rx"), EncodableValue(int64_t{5000000000})},
                                   {EncodableValue("tx"), EncodableValue(2.9)}}),
       {5000000000, 2}},
      {"text value",
       EncodableValue(EncodableMap{{EncodableValue("rx"), EncodableValue("1000")},
                                   {EncodableValue("tx"), EncodableValue(5)}}),
       {0, 0}},
      {"no value", EncodableValue(), {0, 0}},
      {"not a map", EncodableValue(EncodableList{EncodableValue(1)}), {0, 0}},
      {"not implemented", std::nullopt, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh FakeHost per case keeps earlier answers from leaking; its destructor sets AwgVpn's
    // messenger to nullptr, so the fixture's host stays unregistered for the rest of this test.
    FakeHost fresh;
    if (c.answer) fresh.succeed("stats", *c.answer);
    EXPECT_EQ(test::runTask(AwgVpn::stats()), c.expected);
  }
  // The host's error reads as no traffic, however it looks; its details are no counters.
  for (bool deferred : {false, true}) {
    SCOPED_TRACE(deferred ? "deferred error" : "error");
    FakeHost failing;
    if (deferred) failing.deferAnswers();
    failing.answer("stats", [](engine::MethodResult& r) {
      r.Error("boom", std::string("no counters"),
              EncodableValue(EncodableMap{{EncodableValue("rx"), EncodableValue(7)},
                                          {EncodableValue("tx"), EncodableValue(8)}}));
    });
    // The error's details hold rx 7 and tx 8 and the result is still zero, so counters are never
    // taken from an error.
    EXPECT_EQ(test::runTask(AwgVpn::stats()), (TrafficStats{0, 0}));
    ASSERT_EQ(failing.calls.size(), 1u);  // the call reached the host
    EXPECT_EQ(failing.calls[0].method, "stats");
  }
  // And no messenger at all.
  AwgVpn::useMessenger(nullptr);
  EXPECT_EQ(test::runTask(AwgVpn::stats()), (TrafficStats{0, 0}));
}

TEST_F(AwgVpnTest, IsTvAndExtDiag) {
  // The Windows host answers both as not implemented.
  EXPECT_FALSE(test::runTask(AwgVpn::isTv()));
  EXPECT_TRUE(test::runTask(AwgVpn::extDiag()).empty());
  // Both calls reached the host, so false and empty are fallbacks for an unanswered call, not
  // skipped calls.
  EXPECT_EQ(host.calls.size(), 2u);

  host.succeed("isTv", EncodableValue(true));
  host.succeed(AwgVpn::kExtDiagMethod,
               EncodableValue(EncodableList{EncodableValue("a"), EncodableValue("b")}));
  EXPECT_TRUE(test::runTask(AwgVpn::isTv()));
  EXPECT_EQ(test::runTask(AwgVpn::extDiag()), (std::vector<std::string>{"a", "b"}));
  // An empty value also yields an empty list.
  host.succeed(AwgVpn::kExtDiagMethod, EncodableValue());
  EXPECT_TRUE(test::runTask(AwgVpn::extDiag()).empty());
}

}  // namespace
}  // namespace kivo
