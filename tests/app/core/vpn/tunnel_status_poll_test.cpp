/*
 * Drives TunnelStatusPoll against a host stub that holds each method call on the VPN channel until
 * the test answers it, while a virtual clock moves time. A poll asks for "status" and, on
 * "connected", also for "stats". The tests answer these calls out of order, fail them, or answer
 * them after the poll is gone. They then check the status, start time, counters, clock ticks and
 * statusChanged pairs that result. Each answer is followed by settle() before the poll's state is
 * read.
 */
#include "app/core/vpn/tunnel_status_poll.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/core/state/time_source.h"
#include "engine/local_messenger.h"
#include "engine/method_channel.h"
#include "tests/support/qt_test_support.h"

namespace kivo {
namespace {

using engine::EncodableMap;
using engine::EncodableValue;

// The host's end of the channel, holding every call until the test answers it, in any order.
class HeldHost {
 public:
  // One held call: the method name and the result object, which stays open until answer() or
  // fail() completes it.
  struct Call {
    std::string method;
    std::unique_ptr<engine::MethodResult> result;
  };

  // Installs the recording handler, then points AwgVpn at this messenger so every call the poll
  // makes lands in calls; the destructor hands back nullptr before the messenger itself is
  // destroyed.
  HeldHost() : _channel(&_messenger, AwgVpn::kChannelName) {
    _channel.SetMethodCallHandler(
        [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
          calls.push_back({call.method, std::move(result)});
        });
    AwgVpn::useMessenger(&_messenger);
  }
  ~HeldHost() { AwgVpn::useMessenger(nullptr); }

  // Counts calls made so far, answered or not; for example, two refreshes give count("status") ==
  // 2.
  size_t count(const std::string& method) const {
    size_t n = 0;
    for (const auto& c : calls) n += c.method == method ? 1 : 0;
    return n;
  }
  // Answers the `nth` (from 0) call of `method`.
  void answer(const std::string& method, size_t nth, const EncodableValue& value) {
    result(method, nth).Success(value);
  }
  void fail(const std::string& method, size_t nth) {
    result(method, nth).Error("pipe_failed", std::string("no pipe"));
  }
  static EncodableValue counters(int64_t rx, int64_t tx) {
    return EncodableValue(EncodableMap{{EncodableValue("rx"), EncodableValue(rx)},
                                       {EncodableValue("tx"), EncodableValue(tx)}});
  }

  std::deque<Call> calls;

 private:
  // Walks calls in arrival order and decrements nth at each match, so nth 1 is the second call of
  // that method; asking past the last one throws instead of completing some other call.
  engine::MethodResult& result(const std::string& method, size_t nth) {
    for (auto& c : calls) {
      if (c.method != method) continue;
      if (nth-- == 0) return *c.result;
    }
    throw std::logic_error("no such call: " + method);
  }

  engine::LocalMessenger _messenger;
  engine::MethodChannel _channel;
};

class TunnelStatusPollTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ensureCoreApplication();
    TimeSource::setCurrent(&clock);
    QObject::connect(&poll, &TunnelStatusPoll::statusChanged,
                     [this](const std::string& before, const std::string& after) {
                       changes.push_back(before + " > " + after);
                     });
    QObject::connect(&poll, &TunnelStatusPoll::clockTick, [this] { ++ticks; });
  }
  void TearDown() override { TimeSource::setCurrent(nullptr); }

  // Runs pending Qt events; the tests call this after answering the host and before reading the
  // poll's state.
  void settle() { QCoreApplication::processEvents(); }

  // Members are built in this order and destroyed in reverse, so the host's messenger is installed
  // before poll exists, and clock and host outlive poll.
  const QDateTime start = QDateTime(QDate(2026, 3, 1), QTime(12, 0));
  VirtualTimeSource clock{start};
  HeldHost host;
  TunnelStatusPoll poll;
  std::vector<std::string> changes;
  int ticks = 0;
};

TEST_F(TunnelStatusPollTest, ConnectedStartsTheClockAndCountersAndAnythingElseClearsThem) {
  // start() sends the first status call at once, before any tick.
  poll.start();
  ASSERT_EQ(host.count("status"), 1u);
  clock.advance(std::chrono::seconds(1));
  EXPECT_EQ(ticks, 0);  // no clock while disconnected
  // Answered one second after start, so the start time becomes start + 1 s: it is taken when the
  // answer is applied, not when the call went out.
  host.answer("status", 0, EncodableValue("connected"));
  settle();
  EXPECT_TRUE(poll.connected());
  EXPECT_EQ(poll.connectedSince(), start.addSecs(1));
  // Only a connected answer asks for counters.
  ASSERT_EQ(host.count("stats"), 1u);
  host.answer("stats", 0, HeldHost::counters(1200, 300));
  settle();
  EXPECT_EQ(poll.stats().rx, 1200);
  EXPECT_EQ(poll.stats().tx, 300);

  // The next poll keeps the start time; the clock ticks every second meanwhile.
  clock.advance(std::chrono::seconds(1));
  // The tick one second later sends the second status call, because the first poll, counters
  // included, is finished.
  ASSERT_EQ(host.count("status"), 2u);
  host.answer("status", 1, EncodableValue("connected"));
  settle();
  EXPECT_EQ(poll.connectedSince(), start.addSecs(1));
  EXPECT_EQ(ticks, 1);
  host.answer("stats", 1, HeldHost::counters(1500, 400));
  settle();

  // Two ticks pass but only one more status call goes out: on the second tick the third poll is
  // still unanswered, and ticks wait for the whole previous poll.
  clock.advance(std::chrono::seconds(2));
  EXPECT_EQ(ticks, 3);
  ASSERT_EQ(host.count("status"), 3u);
  host.answer("status", 2, EncodableValue("reasserting"));
  settle();
  EXPECT_EQ(poll.status(), "reasserting");
  EXPECT_FALSE(poll.connectedSince());
  EXPECT_EQ(poll.stats().rx, 0);
  EXPECT_EQ(poll.stats().tx, 0);
  // A non-connected answer requests no counters and zeroes the ones shown.
  EXPECT_EQ(host.count("stats"), 2u);
  clock.advance(std::chrono::seconds(1));
  EXPECT_EQ(ticks, 3);
  // connected > connected never appears: a repeated status emits nothing.
  EXPECT_EQ(changes,
            (std::vector<std::string>{"disconnected > connected", "connected > reasserting"}));
}

TEST_F(TunnelStatusPollTest, AnAnswerOlderThanOneAppliedIsDropped) {
  poll.refresh();
  poll.refresh();
  ASSERT_EQ(host.count("status"), 2u);
  // The newer poll answers first, so the older "connected" answer after it is dropped;
  // disconnected > disconnected is not reported, and no counters are requested.
  host.answer("status", 1, EncodableValue("disconnected"));
  host.answer("status", 0, EncodableValue("connected"));
  settle();
  EXPECT_EQ(poll.status(), "disconnected");
  EXPECT_FALSE(poll.connectedSince());
  EXPECT_EQ(host.count("stats"), 0u);
  EXPECT_TRUE(changes.empty());

  // Counters of a poll that a newer one overtook are not shown either.
  poll.refresh();
  host.answer("status", 2, EncodableValue("connected"));
  settle();
  poll.refresh();
  host.answer("status", 3, EncodableValue("connected"));
  settle();
  ASSERT_EQ(host.count("stats"), 2u);
  // stats 0 belongs to poll 2, which poll 3 overtook before the counters came back, so its 9/9 is
  // dropped.
  host.answer("stats", 0, HeldHost::counters(9, 9));
  settle();
  EXPECT_EQ(poll.stats().rx, 0);
  host.answer("stats", 1, HeldHost::counters(5, 6));
  settle();
  EXPECT_EQ(poll.stats().rx, 5);
}

TEST_F(TunnelStatusPollTest, TicksWaitForTheWholePollButRefreshesDoNot) {
  poll.start();
  host.answer("status", 0, EncodableValue("connected"));
  settle();
  // The counters are still unanswered: ticks pass, an explicit refresh goes out.
  clock.advance(std::chrono::seconds(4));
  // Four ticks pass, but the poll still waits for its counters, so no second status call goes out.
  EXPECT_EQ(host.count("status"), 1u);
  poll.refresh();
  EXPECT_EQ(host.count("status"), 2u);
  host.answer("status", 1, EncodableValue("connected"));
  // The overtaken poll's counters are answered too, yet rx ends as 2 from the newer one.
  host.answer("stats", 0, HeldHost::counters(1, 1));
  host.answer("stats", 1, HeldHost::counters(2, 2));
  settle();
  EXPECT_EQ(poll.stats().rx, 2);
  clock.advance(std::chrono::seconds(2));
  // With both calls answered, the next tick sends a poll again.
  EXPECT_EQ(host.count("status"), 3u);
}

TEST_F(TunnelStatusPollTest, AFailedReadKeepsTheStateAndTheNextTickAsksAgain) {
  poll.start();
  host.answer("status", 0, EncodableValue("connected"));
  settle();
  host.answer("stats", 0, HeldHost::counters(7, 8));
  settle();
  clock.advance(std::chrono::seconds(2));
  // The status call sent on the tick fails; the state of the last good read stays, including the
  // start time, which equals start because no time had passed when it was read.
  host.fail("status", 1);
  settle();
  EXPECT_TRUE(poll.connected());
  EXPECT_EQ(poll.connectedSince(), start);
  EXPECT_EQ(poll.stats().rx, 7);
  clock.advance(std::chrono::seconds(2));
  // A failed poll still counts as finished, so a later tick sends the third call.
  EXPECT_EQ(host.count("status"), 3u);
}

TEST_F(TunnelStatusPollTest, DisconnectIgnoresAFailureOfTheHost) {
  auto task = TunnelStatusPoll::disconnect();
  ASSERT_EQ(host.count("disconnect"), 1u);
  // The host fails the call before the task runs; running the task must not throw.
  host.fail("disconnect", 0);
  EXPECT_NO_THROW(test::runTask(std::move(task)));
}

TEST_F(TunnelStatusPollTest, AnswersAfterThePollIsGoneAreHarmless) {
  auto gone = std::make_unique<TunnelStatusPoll>();
  gone->start();
  gone.reset();
  // The answer to the destroyed poll's call has no effect, and no timer of that poll sends another
  // call afterwards.
  host.answer("status", 0, EncodableValue("connected"));
  settle();
  clock.advance(std::chrono::seconds(4));
  EXPECT_EQ(host.count("status"), 1u);
}

}  // namespace
}  // namespace kivo
