/*
 * Drives the tunnel channel through an in-process messenger. Each call is encoded as a
 * standard-codec method call, sent on the channel's name, and its single reply decoded. The
 * fixture's fake service manager (`scm`) and pipes (`pipes`) supply the outcomes and record the
 * calls made. The tests cover connect, status, stats, disconnect, and names the handler does not
 * know.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/local_messenger.h"
#include "engine/standard_codec.h"
#include "host/tunnel/awg_vpn_handler.h"
#include "tests/host/tunnel/tunnel_fakes.h"

namespace kivo::testing {
namespace {

using engine::EncodableMap;
using engine::EncodableValue;

class ChannelTest : public TunnelFixture {
 protected:
  // Registers the handler before any Call; `messenger` is already constructed because members are
  // initialised before the constructor body runs.
  ChannelTest() { RegisterAwgVpnChannelOn(&messenger); }

  // Sends one encoded call and decodes the single answer; nullopt for "not implemented".
  std::optional<engine::MethodEnvelope> Call(const std::string& method,
                                             const EncodableValue& args = EncodableValue()) {
    std::vector<uint8_t> bytes = engine::standard_codec::EncodeMethodCall({method, args});
    int answers = 0;
    std::vector<uint8_t> reply;
    messenger.Send(kAwgVpnChannelName, bytes.data(), bytes.size(),
                   [&](const uint8_t* data, size_t size) {
                     ++answers;
                     reply.assign(data, data + size);
                   });
    EXPECT_EQ(answers, 1);
    if (reply.empty()) return std::nullopt;
    return engine::standard_codec::DecodeEnvelope(reply.data(), reply.size());
  }

  engine::LocalMessenger messenger;
};

TEST_F(ChannelTest, ConnectAnswersTrueOrTheHostError) {
  EncodableMap args{{EncodableValue("conf"), EncodableValue("[Interface]\n")}};
  auto ok = Call("connect", EncodableValue(args));
  ASSERT_TRUE(ok && ok->success);
  EXPECT_EQ(ok->result, EncodableValue(true));
  // The conf is saved with an MTU line added: "[Interface]\n" becomes "[Interface]\nMTU = 1280\n".
  EXPECT_EQ(ReadFile(DataDir() / "kivo.conf"), "[Interface]\nMTU = 1280\n");

  scm.startError = 1053;
  auto failed = Call("connect", EncodableValue(args));
  ASSERT_TRUE(failed && !failed->success);
  // The service start error code is carried in errorCode after a colon, under a fixed message and
  // with null details.
  EXPECT_EQ(failed->errorCode, "start_service_failed:1053");
  EXPECT_EQ(failed->errorMessage, std::optional<std::string>("tunnel connect failed"));
  EXPECT_TRUE(failed->errorDetails.IsNull());
}

TEST_F(ChannelTest, ConnectWithoutUsableConfRunsWithEmptyText) {
  // None of these gives a string under "conf": a null, a list, a number, and a different key. Each
  // one still overwrites the stale file with empty text and starts the service once.
  const std::vector<EncodableValue> arguments = {
      EncodableValue(),
      EncodableValue(engine::EncodableList{EncodableValue("conf")}),
      EncodableValue(EncodableMap{{EncodableValue("conf"), EncodableValue(int32_t{42})}}),
      EncodableValue(EncodableMap{{EncodableValue("other"), EncodableValue("[Interface]\n")}}),
  };
  for (const EncodableValue& args : arguments) {
    fs::create_directories(DataDir());
    { std::ofstream(DataDir() / "kivo.conf") << "stale"; }
    scm.calls.clear();
    auto answer = Call("connect", args);
    ASSERT_TRUE(answer && answer->success);
    EXPECT_EQ(ReadFile(DataDir() / "kivo.conf"), "");
    EXPECT_EQ(scm.Count("Start"), 1);
  }
}

TEST_F(ChannelTest, StatusStatsAndDisconnect) {
  scm.exists = true;
  scm.state = os::ServiceState::kRunning;
  auto status = Call("status");
  ASSERT_TRUE(status && status->success);
  EXPECT_EQ(status->result, EncodableValue("connected"));

  // One successful pipe open that answers in a single chunk is parsed into "rx" and "tx".
  pipes.open_results = {os::kErrorSuccess};
  pipes.answer_chunks = {"rx_bytes=1\ntx_bytes=2\n\n"};
  auto stats = Call("stats");
  ASSERT_TRUE(stats && stats->success);
  // Small counters still travel as 64-bit integers.
  EXPECT_EQ(stats->result,
            EncodableValue(EncodableMap{{EncodableValue("rx"), EncodableValue(int64_t{1})},
                                        {EncodableValue("tx"), EncodableValue(int64_t{2})}}));

  // A failed pipe open still succeeds, with both counters at zero.
  pipes.open_results = {2};
  auto none = Call("stats");
  ASSERT_TRUE(none && none->success);
  EXPECT_EQ(none->result,
            EncodableValue(EncodableMap{{EncodableValue("rx"), EncodableValue(int64_t{0})},
                                        {EncodableValue("tx"), EncodableValue(int64_t{0})}}));

  // Disconnect answers true each time, even when repeated, and ignores its argument.
  for (int i = 0; i < 2; ++i) {
    auto disconnect = Call("disconnect", EncodableValue("ignored"));
    ASSERT_TRUE(disconnect && disconnect->success);
    EXPECT_EQ(disconnect->result, EncodableValue(true));
  }
  scm.openManagerError = 5;
  // When the service manager cannot be opened, the status is "invalid".
  EXPECT_EQ(Call("status")->result, EncodableValue("invalid"));
}

TEST_F(ChannelTest, OtherNamesAreNotImplemented) {
  // Names match exactly, including case and trailing blanks, and none of them reaches the service
  // manager.
  for (const char* name : {"Connect", "STATUS", "stats ", "isTv", "diagnostics", ""}) {
    EXPECT_FALSE(Call(name).has_value()) << name;
  }
  EXPECT_THAT(scm.calls, ::testing::IsEmpty());
}

}  // namespace
}  // namespace kivo::testing
