/*
 * Tests the provider container on a virtual clock. Plain providers compute on read and cache the
 * result. Future providers run a coroutine and publish AsyncValue states to listeners. Notifier
 * providers hold state that changes through setState. The container shares one computation among
 * watchers, drops auto-disposing values with their last watcher, restarts work on invalidate,
 * retries failures on a doubling schedule before showing the error, and wakes pending futures when
 * it is destroyed.
 */
#include "app/core/state/provider_container.h"
#include "app/core/state/view_watcher.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <optional>

#include <stdexcept>
#include <string>
#include <vector>

namespace kivo {
namespace {

using std::chrono::milliseconds;

// A fixed start, so FakeRead can record start times as millisecond offsets from it.
const QDateTime kStart(QDate(2026, 3, 1), QTime(12, 0));

class ContainerTest : public ::testing::Test {
 protected:
  // Every sleep and retry waits on this clock until the test advances it. It is unset in the
  // destructor so no later test reaches a destroyed clock.
  ContainerTest() { TimeSource::setCurrent(&time); }
  ~ContainerTest() override { TimeSource::setCurrent(nullptr); }

  qint64 elapsed() const { return kStart.msecsTo(time.now()); }

  VirtualTimeSource time{kStart};
};

// A backend read that takes 50 ms and answers with its call number, or fails while `failing`.
struct FakeRead {
  explicit FakeRead(VirtualTimeSource* source) : time(source) {}
  VirtualTimeSource* time;
  int calls = 0;
  int failuresLeft = 0;
  std::vector<qint64> startedAt;

  FutureProvider<int>::Compute compute() {
    return [this](Ref) -> QCoro::Task<int> {
      // The call number is the result, so a test can tell which computation's value it sees.
      const int call = ++calls;
      startedAt.push_back(kStart.msecsTo(time->now()));
      // The 50 ms pause runs on the virtual clock and ends only when the test advances time.
      co_await time->sleepFor(milliseconds(50));
      // Throws while failuresLeft is positive. The message names the call, so error text shows
      // which attempt failed.
      if (failuresLeft > 0) {
        --failuresLeft;
        throw std::runtime_error("backend down " + std::to_string(call));
      }
      co_return call;
    };
  }
};

TEST_F(ContainerTest, TwoWatchersShareOneComputationAndResult) {
  FakeRead read(&time);
  FutureProvider<int> provider("read", read.compute());
  Container container;
  std::vector<int> seenA, seenB;
  auto a = container.listen(provider, [&](const AsyncValue<int>& v) {
    if (v.hasValue()) seenA.push_back(v.value());
  });
  auto b = container.listen(provider, [&](const AsyncValue<int>& v) {
    if (v.hasValue()) seenB.push_back(v.value());
  });
  // Both listeners are attached before any time passes, so the value is still loading.
  EXPECT_TRUE(container.read(provider).isLoading());
  time.advance(milliseconds(50));
  // One call served both listeners, and each heard its value once.
  EXPECT_EQ(read.calls, 1);
  EXPECT_EQ(seenA, std::vector<int>{1});
  EXPECT_EQ(seenB, std::vector<int>{1});
}

TEST_F(ContainerTest, AutoDisposingValueIsDroppedWithItsLastWatcherAndRecomputed) {
  FakeRead read(&time);
  FutureProvider<int> provider("read", read.compute());
  FutureProvider<int> kept("kept", read.compute(), FutureProvider<int>::Lifetime::keepAlive);
  Container container;
  {
    auto a = container.listen(provider, [](const AsyncValue<int>&) {});
    auto b = container.listen(provider, [](const AsyncValue<int>&) {});
    time.advance(milliseconds(50));
    // Closing one subscription leaves b watching, so the value stays. b's destruction at the end
    // of the scope drops it.
    a.close();
    EXPECT_TRUE(container.holds(provider));
  }
  EXPECT_FALSE(container.holds(provider));
  // Listening again starts a new computation at once, before any time passes.
  auto again = container.listen(provider, [](const AsyncValue<int>&) {});
  EXPECT_EQ(read.calls, 2);
  time.advance(milliseconds(50));
  EXPECT_EQ(container.read(provider).value(), 2);

  {
    // Lifetime::keepAlive keeps the value after its only listener goes. It is the third
    // computation overall, so it reads 3.
    auto k = container.listen(kept, [](const AsyncValue<int>&) {});
  }
  time.advance(milliseconds(50));
  EXPECT_TRUE(container.holds(kept));
  EXPECT_EQ(container.read(kept).value(), 3);
}

TEST_F(ContainerTest, InvalidateWhileWatchedStartsANewCallAtOnceAndDropsTheOldResult) {
  FakeRead read(&time);
  FutureProvider<int> provider("read", read.compute());
  Container container;
  std::vector<int> values;
  auto sub = container.listen(provider, [&](const AsyncValue<int>& v) {
    if (v.hasValue()) values.push_back(v.value());
  });
  time.advance(milliseconds(30));
  // The first call, due at 50 ms, is superseded at 30 ms by a second call, and its value 1 never
  // reaches the listener.
  container.invalidate(provider);
  EXPECT_EQ(read.calls, 2);
  EXPECT_EQ(read.startedAt, (std::vector<qint64>{0, 30}));
  time.advance(milliseconds(100));
  EXPECT_EQ(values, std::vector<int>{2});

  container.invalidate(provider);
  // Another invalidate puts the value back to loading and starts call 3.
  EXPECT_TRUE(container.read(provider).isLoading());
  EXPECT_EQ(read.calls, 3);
  time.advance(milliseconds(50));  // the last computation ends inside the test
}

TEST_F(ContainerTest, InvalidateWithoutWatchersDropsTheValue) {
  int builds = 0;
  // A plain provider computes on the first read and answers later reads from its cache.
  Provider<int> plain("plain", [&](Ref) { return ++builds; });
  Container container;
  EXPECT_EQ(container.read(plain), 1);
  EXPECT_EQ(container.read(plain), 1);
  container.invalidate(plain);
  EXPECT_FALSE(container.holds(plain));
  EXPECT_EQ(container.read(plain), 2);
}

TEST_F(ContainerTest, FailuresAreRetriedOnTheDoublingScheduleThenShownAsError) {
  FakeRead read(&time);
  read.failuresLeft = 1000;
  FutureProvider<int> provider("read", read.compute());
  Container container;
  std::vector<AsyncValue<int>> states;
  auto sub = container.listen(provider, [&](const AsyncValue<int>& v) { states.push_back(v); });

  // After the first failure the state stays loading while showing the error, because a retry is
  // planned.
  time.advance(milliseconds(50));
  ASSERT_EQ(states.size(), 1u);
  EXPECT_TRUE(states[0].isLoading());
  EXPECT_EQ(states[0].errorMessage(), "backend down 1");

  time.advance(milliseconds(120000));
  // Each call takes 50 ms; the pauses between them are 200, 400, ... 6400, 6400 ms.
  std::vector<qint64> expected{0};
  for (int pause : {200, 400, 800, 1600, 3200, 6400, 6400, 6400, 6400, 6400}) {
    expected.push_back(expected.back() + 50 + pause);
  }
  EXPECT_EQ(read.startedAt, expected);
  EXPECT_EQ(read.calls, 11);
  // After the eleventh failure no retry follows: loading ends and the last error stays.
  const auto& last = container.read(provider);
  EXPECT_FALSE(last.isLoading());
  EXPECT_EQ(last.errorMessage(), "backend down 11");
  for (size_t i = 0; i + 1 < states.size(); ++i) {
    EXPECT_TRUE(states[i].isLoading() && states[i].hasError()) << i;
  }
}

TEST_F(ContainerTest, SuccessEndsTheRetriesAndInvalidateStartsACleanSchedule) {
  FakeRead read(&time);
  read.failuresLeft = 2;
  FutureProvider<int> provider("read", read.compute());
  Container container;
  auto sub = container.listen(provider, [](const AsyncValue<int>&) {});
  // Calls 1 and 2 fail at 50 and 300 ms. Call 3 starts at 700 and returns 3 at 750.
  time.advance(milliseconds(1000));
  EXPECT_EQ(container.read(provider).value(), 3);
  EXPECT_FALSE(container.read(provider).hasError());

  read.failuresLeft = 1;
  // Call 4 starts at 1000 and fails at 1050. The pause starts over at 200 ms, so call 5 begins at
  // 1250.
  container.invalidate(provider);
  time.advance(milliseconds(50));
  EXPECT_TRUE(container.read(provider).isLoading());
  time.advance(milliseconds(199));
  EXPECT_EQ(read.calls, 4);
  time.advance(milliseconds(1));
  EXPECT_EQ(read.calls, 5);
  time.advance(milliseconds(50));  // the last computation ends inside the test
  EXPECT_EQ(container.read(provider).value(), 5);
}

TEST_F(ContainerTest, ARefreshKeepsTheLastValueUntilItSettlesAndOnlyASettledFailureDropsIt) {
  FakeRead read(&time);
  FutureProvider<int> provider("read", read.compute());
  Container container;
  std::vector<AsyncValue<int>> states;
  auto sub = container.listen(provider, [&](const AsyncValue<int>& v) { states.push_back(v); });
  time.advance(milliseconds(50));
  ASSERT_EQ(container.read(provider).value(), 1);

  container.invalidate(provider);
  // During a refresh the state is both loading and refreshing, while still holding the old value.
  const AsyncValue<int>& refreshing = container.read(provider);
  EXPECT_TRUE(refreshing.isLoading());
  EXPECT_TRUE(refreshing.isRefreshing());
  ASSERT_TRUE(refreshing.hasValue());
  EXPECT_EQ(refreshing.value(), 1);
  time.advance(milliseconds(50));
  EXPECT_FALSE(container.read(provider).isRefreshing());
  EXPECT_EQ(container.read(provider).value(), 2);

  // Through the retries of a failing refresh the value stays; when they give up, it goes.
  read.failuresLeft = 1000;
  container.invalidate(provider);
  // One second in, the refresh is failing and retrying, yet the old value 2 remains.
  time.advance(milliseconds(1000));
  EXPECT_TRUE(container.read(provider).isRefreshing());
  EXPECT_TRUE(container.read(provider).hasError());
  EXPECT_EQ(container.read(provider).value(), 2);
  // Once the retries give up, the old value is dropped and only the error remains.
  time.advance(milliseconds(120000));
  EXPECT_FALSE(container.read(provider).isLoading());
  EXPECT_FALSE(container.read(provider).hasValue());
  EXPECT_TRUE(container.read(provider).hasError());
  for (size_t i = 1; i + 1 < states.size(); ++i) EXPECT_TRUE(states[i].hasValue()) << i;
}

TEST_F(ContainerTest, InvalidateDuringAPendingRetryCancelsIt) {
  FakeRead read(&time);
  read.failuresLeft = 1;
  FutureProvider<int> provider("read", read.compute());
  Container container;
  auto sub = container.listen(provider, [](const AsyncValue<int>&) {});
  time.advance(milliseconds(100));  // failed at 50, retry due at 250
  container.invalidate(provider);
  // Invalidate clears the error at once and starts call 2 at 100 ms. The retry due at 250 ms never
  // runs.
  EXPECT_FALSE(container.read(provider).hasError());
  time.advance(milliseconds(1000));
  EXPECT_EQ(read.startedAt, (std::vector<qint64>{0, 100}));
  EXPECT_EQ(container.read(provider).value(), 2);
}

TEST_F(ContainerTest, ProgrammingErrorsAreNotRetried) {
  int calls = 0;
  // The co_return makes the lambda a coroutine, so the throw surfaces through the task.
  FutureProvider<int> provider("broken", [&](Ref) -> QCoro::Task<int> {
    ++calls;
    throw std::logic_error("bug");
    co_return 0;
  });
  Container container;
  auto sub = container.listen(provider, [](const AsyncValue<int>&) {});
  time.advance(milliseconds(10000));
  // A std::logic_error gets no retry in ten seconds. It is kept as the error after a single call.
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(container.read(provider).errorIs<std::logic_error>());
}

struct Counter : Notifier<int> {
  int build() override { return 0; }
  void set(int v) { setState(v); }
};

TEST_F(ContainerTest, DerivedValuesFollowTheirDependenciesAndListenersHearOnlyChanges) {
  NotifierProvider<Counter> counter("counter");
  int parityBuilds = 0;
  Provider<bool> isEven("isEven", [&](Ref ref) {
    ++parityBuilds;
    return ref.watch(counter) % 2 == 0;
  });
  Container container;
  std::vector<bool> heard;
  std::vector<int> counts;
  auto a = container.listen(isEven, [&](const bool& v) { heard.push_back(v); });
  auto b = container.listen(counter, [&](const int& v) { counts.push_back(v); });

  // set(0) equals the built 0 and stays silent. 2, 3 and 5 are changes; the second 3 is not.
  // isEven builds at the start and after 2, 3 and 5, four builds in all. Only the switch to odd at
  // 3 changes its value, so it is heard once, as false.
  container.notifier(counter).set(0);
  container.notifier(counter).set(2);
  container.notifier(counter).set(3);
  container.notifier(counter).set(3);
  container.notifier(counter).set(5);
  EXPECT_EQ(counts, (std::vector<int>{2, 3, 5}));
  EXPECT_EQ(heard, std::vector<bool>{false});
  EXPECT_EQ(parityBuilds, 4);
  EXPECT_FALSE(container.read(isEven));
}

struct Greeter : Notifier<std::string> {
  // Set before any container builds a Greeter, since build dereferences it.
  static inline const Provider<std::string>* name = nullptr;
  std::string build() override { return "hi " + ref().watch(*name); }
};

TEST_F(ContainerTest, NotifiersRebuildWhenAWatchedProviderChanges) {
  int version = 0;
  Provider<std::string> name("name", [&](Ref) { return "v" + std::to_string(++version); });
  Greeter::name = &name;
  NotifierProvider<Greeter> greeter("greeter");
  Container container;
  std::vector<std::string> heard;
  auto sub = container.listen(greeter, [&](const std::string& v) { heard.push_back(v); });
  EXPECT_EQ(container.read(greeter), "hi v1");
  // Invalidating the watched name rebuilds the greeter, and its listener hears the new text.
  container.invalidate(name);
  EXPECT_EQ(heard, std::vector<std::string>{"hi v2"});
}

TEST_F(ContainerTest, SuppliedValuesReplaceComputations) {
  Provider<std::string> required("required", [](Ref) -> std::string {
    // A value every container must supply. Reading it without a supplied value throws.
    throw ProviderException("required must be overridden");
  });
  Provider<std::string> greeting("greeting",
                                 [&](Ref ref) { return "hello " + ref.watch(required); });
  Container bare;
  try {
    bare.read(greeting);
    FAIL() << "expected a failure";
  } catch (const ProviderException& e) {
    EXPECT_STREQ(e.what(), "required must be overridden");
  }
  // A failed build leaves nothing held for the dependent provider.
  EXPECT_FALSE(bare.holds(greeting));

  // The override replaces the computation, so the dependent provider reads the supplied value.
  Container supplied({required.overrideWithValue("world")});
  EXPECT_EQ(supplied.read(greeting), "hello world");
}

TEST_F(ContainerTest, FutureWaitsThroughRetriesForData) {
  FakeRead read(&time);
  read.failuresLeft = 2;
  FutureProvider<int> provider("read", read.compute());
  Container container;
  std::optional<int> result;
  // The coroutine lambda must outlive its frame, so it is named rather than a temporary.
  auto wait = [&]() -> QCoro::Task<void> { result = co_await container.future(provider); };
  auto waiter = wait();
  // Two failures, then call 3 succeeds, and the future resolves with its value.
  time.advance(milliseconds(10000));
  EXPECT_EQ(result, 3);
  // Once the future has been served and no one listens, the value is not kept.
  EXPECT_FALSE(container.holds(provider));
}

TEST_F(ContainerTest, AFutureAwaitedWhenTheContainerGoesAwayEndsWithAnError) {
  FakeRead read(&time);
  read.failuresLeft = 100;  // never settles while the container lives
  FutureProvider<int> provider("read", read.compute());
  int argc = 1;
  char name[] = "container-test";
  char* argv[] = {name, nullptr};
  std::optional<QCoreApplication> app;
  // A QCoreApplication is created only if none exists, because the waiter is woken through the
  // event loop.
  if (QCoreApplication::instance() == nullptr) app.emplace(argc, argv);
  auto container = std::make_unique<Container>();
  bool ended = false;
  std::string error;
  auto wait = [&]() -> QCoro::Task<void> {
    try {
      co_await container->future(provider);
    } catch (const ProviderException& e) {
      error = e.what();
    }
    ended = true;
  };
  auto waiter = wait();
  time.advance(milliseconds(50));
  // The container is destroyed while the future is pending and a retry is still scheduled.
  container.reset();
  EXPECT_FALSE(ended) << "the waiter wakes from the event loop, not inside the destructor";
  QCoreApplication::processEvents();
  EXPECT_TRUE(ended);
  EXPECT_EQ(error, "provider disposed while awaited: read");
  time.runOut(std::chrono::minutes(10));  // the pending retry finds its value gone
}

TEST_F(ContainerTest, DestroyingAViewReleasesItsWatchesOnce) {
  FakeRead read(&time);
  FutureProvider<int> provider("read", read.compute());
  Container container;
  auto view = std::make_unique<QObject>();
  auto* watcher = new ViewWatcher(container, view.get());
  int rebuilds = 0;
  EXPECT_TRUE(watcher->watch(provider, [&] { ++rebuilds; }).isLoading());
  // A second watch of the same provider by the same watcher. After the value arrives, rebuilds is
  // 10, not 11: only the later callback ran, and there was still one call.
  watcher->watch(provider, [&] { rebuilds += 10; });
  time.advance(milliseconds(50));
  EXPECT_EQ(rebuilds, 10);
  EXPECT_EQ(read.calls, 1);

  // Destroying the view releases the watcher's hold, so the auto-disposing value is dropped.
  view.reset();
  EXPECT_FALSE(container.holds(provider));
}

}  // namespace
}  // namespace kivo
