// Two endpoints on loopback call each other once per codec, each with its own
// bridge driven by the null sound device as in the phone: tones cross in both
// directions, DTMF arrives as digits, and a recorder on the call keeps both
// sides.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "stack/recorder.h"
#include "support/temp_folder.h"
#include "support/wav_file.h"
#include "tests/stack/bridged_phone.h"

namespace tellaro::stack::test {
namespace {

constexpr double kCallerFreq = 600.0;
constexpr double kCalleeFreq = 1100.0;

struct CodecCase {
  const char* test_name;
  const char* priority_name;  // prefix given to SetPriority
  std::uint8_t payload_type;
};

void PrintTo(const CodecCase& codec, std::ostream* out) { *out << codec.priority_name; }

const CodecCase kCodecCases[] = {
    {"PCMA", "PCMA", 8},  {"PCMU", "PCMU", 0}, {"G722", "G722", 9},           {"G726_32", "G726-32", 100},
    {"G729", "G729", 18}, {"GSM", "GSM", 3},   {"Speex8k", "speex/8000", 97}, {"Speex16k", "speex/16000", 98},
};

// Collects received telephone events until `count` digits have arrived.
std::string ReceiveDigits(Phone& phone, CallId call, std::size_t count) {
  std::string digits;
  WaitUntil([&] {
    digits += phone.endpoint->TakeReceivedDtmf(call);
    return digits.size() >= count;
  });
  return digits;
}

class CodecCall : public ::testing::TestWithParam<CodecCase> {};

TEST_P(CodecCall, TonesCrossBothWaysDtmfArrivesAndTheRecorderKeepsBothSides) {
  const CodecCase& codec = GetParam();
  testing::TempFolder folder;
  Phone caller(codec.priority_name);
  Phone callee(codec.priority_name);
  CallId out = kInvalidId;
  ASSERT_TRUE(CallAndJoin(caller, callee, &out));
  const CallId in = kCalleesCall;

  const std::string recording = folder.File("call.wav");
  std::string error;
  auto recorder = Recorder::Create(recording, kBridgeRate, &error);
  ASSERT_TRUE(recorder) << error;
  const int recorder_slot = caller.bridge.AddPort(recorder);
  ASSERT_TRUE(caller.bridge.Connect(caller.tone_slot, recorder_slot));
  ASSERT_TRUE(caller.bridge.Connect(caller.call_slot, recorder_slot));

  caller.Talk(kCallerFreq);
  callee.Talk(kCalleeFreq);
  // Lossy codecs change the level a little; a quarter of it is far above
  // anything a broken path would give.
  const double heard = kToneVolume / 4.0;
  EXPECT_TRUE(WaitUntil([&] { return callee.Heard(kCallerFreq) > heard; }))
      << "callee hears " << callee.Heard(kCallerFreq);
  EXPECT_TRUE(WaitUntil([&] { return caller.Heard(kCalleeFreq) > heard; }))
      << "caller hears " << caller.Heard(kCalleeFreq);
  // Each side hears the other, not itself.
  EXPECT_LT(callee.Heard(kCalleeFreq), callee.Heard(kCallerFreq) / 10);
  EXPECT_LT(caller.Heard(kCallerFreq), caller.Heard(kCalleeFreq) / 10);

  ASSERT_TRUE(caller.endpoint->DialDtmf(out, "1#").ok());
  ASSERT_TRUE(callee.endpoint->DialDtmf(in, "9*").ok());
  EXPECT_EQ(ReceiveDigits(callee, in, 2), "1#");
  EXPECT_EQ(ReceiveDigits(caller, out, 2), "9*");

  ASSERT_TRUE(caller.bridge.RemovePort(recorder_slot));
  recorder->Flush();
  recorder.reset();
  const testing::WavFile wav = testing::ReadWav(recording);
  EXPECT_EQ(wav.rate, static_cast<int>(kBridgeRate));
  const auto& recorded = wav.samples;
  ASSERT_GE(recorded.size(), kWindow);
  const auto tail = std::span(recorded).last(kWindow);
  EXPECT_GT(ToneAmplitude(tail, kCallerFreq, kBridgeRate), heard);
  EXPECT_GT(ToneAmplitude(tail, kCalleeFreq, kBridgeRate), heard);

  // The offered codec is the one on the wire (besides telephone events).
  for (Phone* phone : {&caller, &callee}) {
    const auto types = phone->SentPayloadTypes();
    EXPECT_TRUE(types.contains(codec.payload_type));
    EXPECT_LE(types.size(), 2u);
  }

  ASSERT_TRUE(caller.endpoint->HangupCall(out).ok());
  EXPECT_TRUE(caller.endpoint.WaitForCallState(CallState::kDisconnected));
  EXPECT_TRUE(callee.endpoint.WaitForCallState(CallState::kDisconnected));
}

INSTANTIATE_TEST_SUITE_P(Codecs, CodecCall, ::testing::ValuesIn(kCodecCases),
                         [](const auto& param_info) { return std::string(param_info.param.test_name); });

}  // namespace
}  // namespace tellaro::stack::test
