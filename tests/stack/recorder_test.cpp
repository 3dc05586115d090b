/*
 * Tests a recorder that acts as a bridge port and writes what it receives to a 16-bit mono WAV
 * file. Each test creates it with Recorder::Create, which returns null and fills the error text
 * when it cannot make the file. The test then connects it to a Bridge, drives the bridge with
 * Tick, and reads the file back with ReadWav, sometimes while it is still open after Flush.
 */
#include "stack/recorder.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "stack/bridge.h"
#include "stack/tone_generator.h"
#include "support/root_overrides.h"
#include "support/temp_folder.h"
#include "support/wav_file.h"
#include "tests/stack/audio_probe.h"

namespace tellaro::stack {
namespace {

namespace fs = std::filesystem;
using testing::ReadWav;

class RecorderTest : public ::testing::Test {
 protected:
  // Each test gets its own temporary folder; dir_ is declared after folder_ so it is initialised
  // from it.
  testing::TempFolder folder_;
  const fs::path dir_{folder_.path()};
};

TEST_F(RecorderTest, FileIsValidAfterEveryWriteAndHoldsWhatTheBridgeGave) {
  Bridge bridge(16000);
  auto tone = std::make_shared<ToneGenerator>();
  const Tone a{697, 1209, 60000, 0, 12000};
  tone->Play(std::span(&a, 1), false);
  auto talker = std::make_shared<test::ProbePort>(16000, 1000.0, 3000.0);
  const fs::path path = dir_ / "rcd_2026_01_01_120000.wav";
  std::string error;
  auto recorder = Recorder::Create(path.string(), bridge.ClockRate(), &error);
  ASSERT_TRUE(recorder) << error;
  // The header is on disk before any audio.
  auto empty = ReadWav(path);
  ASSERT_TRUE(empty.ok);
  EXPECT_EQ(empty.samples.size(), 0u);

  const int t = bridge.AddPort(tone);
  const int p = bridge.AddPort(talker);
  const int r = bridge.AddPort(recorder);
  bridge.Connect(t, r);
  bridge.Connect(p, r);
  for (int round = 1; round <= 5; ++round) {
    for (int i = 0; i < 25; ++i) bridge.Tick();
    recorder->Flush();
    const auto wav = ReadWav(path);  // while the recorder still writes
    ASSERT_TRUE(wav.ok) << "round " << round;
    EXPECT_EQ(wav.rate, 16000);
    EXPECT_EQ(wav.channels, 1);
    EXPECT_EQ(wav.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // Each tick gives 320 samples, 20 ms at 16000 Hz, so each round of 25 ticks adds 8000 samples,
    // half a second; after round 3 the file must hold 24000.
    ASSERT_EQ(wav.samples.size(), static_cast<std::size_t>(round) * 25 * 320);
    // The last 8000 samples are exactly the round just written, so the tones are measured on fresh
    // audio only.
    const auto last = std::span(wav.samples).last(8000);
    EXPECT_NEAR(test::ToneAmplitude(last, 1000.0, 16000), 3000.0, 150.0);
    EXPECT_NEAR(test::ToneAmplitude(last, 697.0, 16000), 6000.0, 300.0);
    EXPECT_NEAR(test::ToneAmplitude(last, 1209.0, 16000), 6000.0, 300.0);
  }
  // The port is removed before the recorder is released, and the length is checked again after the
  // close to show that closing adds nothing.
  bridge.RemovePort(r);
  recorder.reset();
  EXPECT_EQ(ReadWav(path).samples.size(), 5u * 25 * 320);
}

TEST_F(RecorderTest, ASoundDeviceThatStallsLeavesSilenceAsLongAsTheStallAndTheFileKeepsToRealTime) {
  Bridge bridge(16000);
  auto talker = std::make_shared<test::ProbePort>(16000, 1000.0, 3000.0);
  const fs::path path = dir_ / "rcd_2026_01_01_120000.wav";
  std::string error;
  auto recorder = Recorder::Create(path.string(), bridge.ClockRate(), &error);
  ASSERT_TRUE(recorder) << error;
  const int r = bridge.AddPort(recorder);
  bridge.Connect(bridge.AddPort(talker), r);
  const auto frames_at_pace = [&](int count) {
    for (int i = 0; i < count; ++i) {
      bridge.Tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  };
  const auto start = std::chrono::steady_clock::now();
  frames_at_pace(25);
  // Nothing ticks here for 1.5 s; the recorder is expected to fill the gap with silence rather
  // than skip it.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the device's clock stalls
  frames_at_pace(25);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));   // and again, at the end
  bridge.RemovePort(r);
  recorder.reset();
  const double lasted = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  const auto wav = ReadWav(path);
  ASSERT_TRUE(wav.ok);
  // The ticks alone give 50 × 320 samples, one second, but the two sleeps make the run last about
  // three seconds, so the file must match wall time within 0.2 s.
  EXPECT_NEAR(static_cast<double>(wav.samples.size()) / 16000, lasted, 0.2);
  // The tone, silence where the clock stood still, the tone again.
  const auto piece = [&](double at) { return std::span(wav.samples).subspan(static_cast<std::size_t>(at * 16000), 3200); };
  EXPECT_NEAR(test::ToneAmplitude(piece(0.1), 1000.0, 16000), 3000.0, 150.0);
  // These 3200 samples start at 1.0 s and last 0.2 s, inside the stall that begins about 0.5 s in,
  // so they must be exact zeros.
  EXPECT_EQ(test::Peak(piece(1.0)), 0);
  EXPECT_NEAR(test::ToneAmplitude(piece(static_cast<double>(wav.samples.size()) / 16000 - 0.9), 1000.0, 16000), 3000.0,
              150.0);
}

TEST_F(RecorderTest, OnlyTheUserMayReadTheRecordingEvenWhereOthersMayReadTheFolder) {
  // Others may read and enter the folder, and umask 022 would leave a new file readable by them
  // too, so mode 0600 must come from the recorder itself.
  fs::permissions(dir_, fs::perms::all & ~(fs::perms::group_write | fs::perms::others_write));
  const mode_t old_mask = umask(022);
  const fs::path path = dir_ / "rcd.wav";
  std::string error;
  auto recorder = Recorder::Create(path.string(), 16000, &error);
  // The mask is restored at once, before any assertion can return early.
  umask(old_mask);
  ASSERT_TRUE(recorder) << error;
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(RecorderTest, MissingFolderFailsWithoutAFile) {
  const fs::path path = dir_ / "absent" / "rcd.wav";
  std::string error;
  EXPECT_EQ(Recorder::Create(path.string(), 16000, &error), nullptr);
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(fs::exists(dir_ / "absent"));
}

TEST_F(RecorderTest, PathThroughAFileFailsWithoutAFile) {
  std::ofstream(dir_ / "plain").put('x');
  std::string error;
  EXPECT_EQ(Recorder::Create((dir_ / "plain" / "rcd.wav").string(), 16000, &error), nullptr);
  EXPECT_FALSE(error.empty());
}

TEST_F(RecorderTest, FileSurvivesTheProcessDyingWhileRecording) {
  const fs::path path = dir_ / "crash.wav";
  // The child records, flushes after 50 ticks, ticks 7 more times, then leaves by _exit; the
  // parent checks that the file it left is a readable WAV.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Bridge bridge(8000);
    auto talker = std::make_shared<test::ProbePort>(8000, 500.0, 4000.0);
    auto recorder = Recorder::Create(path.string(), bridge.ClockRate(), nullptr);
    // Exit code 2 fails the parent's check on the child's status, since a null recorder means
    // there is no file.
    if (!recorder) ::_exit(2);
    bridge.Connect(bridge.AddPort(talker), bridge.AddPort(recorder));
    for (int i = 0; i < 50; ++i) bridge.Tick();
    recorder->Flush();
    for (int i = 0; i < 7; ++i) bridge.Tick();
    ::_exit(0);  // no destructors: the file is never closed
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  const auto wav = ReadWav(path);
  ASSERT_TRUE(wav.ok);
  // At 8000 Hz a tick is 160 samples, so the 50 flushed ticks are 8000 samples; the 7 later ticks
  // may or may not have reached the file.
  EXPECT_GE(wav.samples.size(), 50u * 160);
  EXPECT_NEAR(test::ToneAmplitude(std::span(wav.samples).first(8000), 500.0, 8000), 4000.0, 100.0);
}

TEST_F(RecorderTest, UnwritablePlaceFailsCleanly) {
  // Nobody, not even root, creates files in procfs.
  std::string error;
  EXPECT_EQ(Recorder::Create("/proc/tellaro_rcd.wav", 16000, &error), nullptr);
  EXPECT_FALSE(error.empty());
}

TEST_F(RecorderTest, ReadOnlyFolderFailsWithoutAFile) {
  const fs::path folder = dir_ / "locked";
  fs::create_directory(folder);
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  // The test is skipped unless the overrides were dropped and the effective-id check finds the
  // folder not writable, so the failure it expects comes from the folder's mode.
  const testing::WithoutRootOverrides modes_bind_root_too;
  // AT_EACCESS: plain access() would ask with root's full capabilities.
  if (!modes_bind_root_too.dropped() || ::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) == 0) {
    GTEST_SKIP() << "this process may write anywhere";
  }
  std::string error;
  EXPECT_EQ(Recorder::Create((folder / "rcd.wav").string(), 16000, &error), nullptr);
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(fs::is_empty(folder));
}

}  // namespace
}  // namespace tellaro::stack
