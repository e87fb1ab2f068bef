/*
 * Tests disconnect, status and stats against the fakes of TunnelFixture. The fake service manager
 * records each call and its open handles, the fake routing records rows, detached threads are held
 * until RunDetached, and the fake pipe hands back its answer in chunks. Disconnect is checked
 * after a real ConnectTunnel, so there is a bypass route to remove. Status cases map service
 * states to words, and stats cases check how peer counters are summed and how opening the pipe is
 * retried.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

#include "host/netconfig/bypass_route.h"
#include "host/tunnel/tunnel_connect.h"
#include "host/tunnel/tunnel_control.h"
#include "host/tunnel/tunnel_stats.h"
#include "tests/host/tunnel/tunnel_fakes.h"

namespace kivo::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class DisconnectTest : public TunnelFixture {};

TEST_F(DisconnectTest, RemovesRouteStartsNrptCleanupStopsAndDeletes) {
  ASSERT_EQ(ConnectTunnel("[Peer]\nEndpoint = 203.0.113.7:1\n"), "");
  scm.state = os::ServiceState::kRunning;
  scm.calls.clear();
  routing.calls.clear();

  // Disconnect deletes the route the connect recorded, stops the service (two Query polls before
  // the fake reports stopped), then marks it for deletion. NRPT clean-up goes to one detached
  // thread, whose command only appears once RunDetached runs it.
  DisconnectTunnel();
  EXPECT_THAT(routing.calls, ElementsAre("Delete"));
  EXPECT_EQ(routing.rows.back().destination, (os::Ipv4Address{{203, 0, 113, 7}}));
  EXPECT_FALSE(CurrentBypassRoute().installed);
  EXPECT_THAT(scm.calls,
              ElementsAre("OpenManager(all)", "OpenNamedService(all)", "SendStop", "Query", "Query",
                          "MarkForDeletion", "CloseService", "CloseManager"));
  ASSERT_EQ(detached.size(), 1u);
  RunDetached();
  ASSERT_EQ(commands.lines.size(), 1u);
  EXPECT_THAT(commands.lines[0], ::testing::HasSubstr("Remove-DnsClientNrptRule"));
  EXPECT_EQ(LogLines().back(), "[mgr] removed endpoint bypass route");

  // The second time finds no route and no service.
  scm.calls.clear();
  routing.calls.clear();
  // A repeated disconnect is harmless: with no route and no service left, it opens the manager,
  // finds no service and closes only the manager.
  DisconnectTunnel();
  EXPECT_THAT(routing.calls, IsEmpty());
  EXPECT_THAT(scm.calls, ElementsAre("OpenManager(all)", "OpenNamedService(all)", "CloseManager"));
}

TEST_F(DisconnectTest, ServiceThatNeverStopsIsStillMarkedForDeletion) {
  scm.exists = true;
  scm.state = os::ServiceState::kRunning;
  scm.neverStops = true;
  allowThreads = false;  // a refused clean-up thread changes nothing else
  DisconnectTunnel();
  // Polling gives up after 30 queries and still asks for deletion; openHandles at 0 shows every
  // handle opened on this path was closed.
  EXPECT_EQ(scm.Count("Query"), 30);
  EXPECT_EQ(scm.Count("MarkForDeletion"), 1);
  EXPECT_EQ(scm.openHandles, 0);
}

TEST_F(DisconnectTest, NoServiceManagerIsNoError) {
  scm.openManagerError = 5;
  // A manager that cannot be opened ends disconnect quietly after that one call.
  DisconnectTunnel();
  EXPECT_THAT(scm.calls, ElementsAre("OpenManager(all)"));
}

struct StatusCase {
  const char* name;
  os::SystemError managerError;
  bool exists;
  os::SystemError queryError;
  os::ServiceState state;
  const char* word;
};

// Keeps the case name, not a byte dump, in test listings.
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class StatusTest : public TunnelFixture, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusTest, MapsServiceState) {
  scm.openManagerError = GetParam().managerError;
  scm.exists = GetParam().exists;
  scm.queryError = GetParam().queryError;
  scm.state = GetParam().state;
  // Only a running service reads "connected", and a manager that cannot be opened gives "invalid".
  // A missing service, a failed query, and stopped or paused states all read "disconnected".
  EXPECT_EQ(QueryTunnelStatus(), GetParam().word);
  EXPECT_EQ(scm.openHandles, 0);
  // Status opens with the narrower connect and query access, where connect and disconnect ask for
  // all.
  if (!GetParam().managerError) {
    EXPECT_EQ(scm.calls[0], "OpenManager(connect)");
    EXPECT_EQ(scm.calls[1], "OpenNamedService(query)");
  }
}

using S = os::ServiceState;
INSTANTIATE_TEST_SUITE_P(
    Table, StatusTest,
    ::testing::Values(StatusCase{"NoManager", 5, true, 0, S::kRunning, "invalid"},
                      StatusCase{"NoService", 0, false, 0, S::kRunning, "disconnected"},
                      StatusCase{"QueryFails", 0, true, 6, S::kRunning, "disconnected"},
                      StatusCase{"StartPending", 0, true, 0, S::kStartPending, "connecting"},
                      StatusCase{"Running", 0, true, 0, S::kRunning, "connected"},
                      StatusCase{"StopPending", 0, true, 0, S::kStopPending, "disconnecting"},
                      StatusCase{"Stopped", 0, true, 0, S::kStopped, "disconnected"},
                      StatusCase{"Paused", 0, true, 0, S::kPaused, "disconnected"},
                      StatusCase{"PausePending", 0, true, 0, S::kPausePending, "disconnected"}),
    [](const auto& info) { return std::string(info.param.name); });

class StatsTest : public TunnelFixture {};

TEST_F(StatsTest, SumsPeersOverThePipe) {
  pipes.open_results = {os::kErrorSuccess};
  pipes.answer_chunks = {"private_key=x\r\nrx_bytes=100\r\ntx_bytes=", "7\r\npublic_key=y\r\n",
                  "rx_bytes= +20\r\ntx_bytes=-3x\r\n\r\n"};
  // Text split across reads is joined: "tx_bytes=" and "7" arrive in different chunks and still
  // give 7. Every peer's counters are added, so rx is 100 + 20 = 120 and tx is 7 + (-3) = 4, with
  // " +20" read as 20 and "-3x" as -3.
  TunnelStats stats = ReadTunnelStats();
  EXPECT_EQ(stats.rx, 120);
  EXPECT_EQ(stats.tx, 4);
  // The request is "get=1" followed by a blank line that ends it.
  EXPECT_EQ(pipes.written, std::string("get=1\n\n"));
  EXPECT_EQ(pipes.opened_names.back(), L"\\\\.\\pipe\\ProtectedPrefix\\Administrators\\AmneziaWG\\kivo");
}

struct OpenCase {
  const char* name;
  std::deque<os::SystemError> openErrors;
  os::SystemError waitError;
  int opens;
  size_t waits;
  std::int64_t rx;
};

// Keeps the case name, not a byte dump, in test listings.
void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class StatsOpenTest : public TunnelFixture, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(StatsOpenTest, OpensAtMostTwiceWaitingForABusyPipe) {
  // Opens fail as listed, then succeed; every wait answers the case's error.
  pipes.open_results = GetParam().openErrors;
  pipes.open_results.push_back(os::kErrorSuccess);
  pipes.wait_results = {GetParam().waitError, GetParam().waitError};
  pipes.answer_chunks = {"rx_bytes=5\ntx_bytes=6\n\n"};
  TunnelStats stats = ReadTunnelStats();
  EXPECT_EQ(static_cast<int>(pipes.opened_names.size()), GetParam().opens);
  EXPECT_EQ(pipes.wait_timeouts.size(), GetParam().waits);
  for (std::uint32_t w : pipes.wait_timeouts) EXPECT_EQ(w, 1000u);
  EXPECT_EQ(stats.rx, GetParam().rx);
  // A failed open leaves both counters at 0, so tx is checked as 6 only when rx was read.
  EXPECT_EQ(stats.tx, GetParam().rx ? 6 : 0);
}

// After open error 231 the reader waits 1000 ms and opens once more. Any other open error, a
// failed wait, or 231 again ends with zero counters. BusyTwice waits twice but never opens a third
// time.
INSTANTIATE_TEST_SUITE_P(Table, StatsOpenTest,
                         ::testing::Values(OpenCase{"FirstOpen", {}, 0, 1, 0, 5},
                                           OpenCase{"NoTunnel", {2}, 0, 1, 0, 0},
                                           OpenCase{"BusyOnce", {231}, 0, 2, 1, 5},
                                           OpenCase{"BusyTwice", {231, 231}, 0, 2, 2, 0},
                                           OpenCase{"BusyThenDenied", {231, 5}, 0, 2, 1, 0},
                                           OpenCase{"WaitFails", {231}, 121, 1, 1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kivo::testing
