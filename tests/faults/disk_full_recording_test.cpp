// The disk fills up while a call is recorded (a file size limit stands in for
// the full disk): the recording stops with the error box, and the file holds
// a valid WAV of what was written.
#include <signal.h>
#include <sndfile.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/phone_test.h"
#include "support/wav_file.h"

namespace tellaro::testing {
namespace {

using namespace std::chrono_literals;

// Files may grow to this size (an even number, so the limit falls between
// two 16-bit samples, as a full disk's last block would).
constexpr rlim_t kFileSizeLimit = 256 * 1024;
constexpr std::uintmax_t kWavHeaderBytes = 44;

// Lowers the file size limit of this process for a scope; writes beyond it
// fail with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved_;
    lowered.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, SIG_DFL);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
};

std::vector<std::filesystem::path> Recordings(const std::string& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().rfind("rcd_", 0) == 0) files.push_back(entry.path());
  }
  return files;
}

using DiskFullWhileRecording = PhoneAndService;

TEST_F(DiskFullWhileRecording, RecordingStopsWithTheErrorBoxAndTheFileIsAValidWav) {
  LogIn();
  CallAndWaitUntilConnected(kEchoNumber);
  ClickOn("call_rcd");
  ASSERT_TRUE(Control("rcd_stat")->IsVisible());
  ASSERT_EQ(Recordings(home_.path()).size(), 1u);
  const std::filesystem::path wav = Recordings(home_.path())[0];

  std::vector<platform::ScriptedMessageBox::Shown> boxes;
  {
    const FileSizeLimit limit(kFileSizeLimit);
    ASSERT_TRUE(WaitFor([&] {
      for (auto& box : desktop_.message_box.TakeShown()) boxes.push_back(box);
      return !boxes.empty();
    }, 120s, 0));
  }
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, window_->Text("uistr_rcd_file_err"));
  EXPECT_EQ(boxes[0].flags & platform::kMbIconError, platform::kMbIconError);
  EXPECT_FALSE(Control("rcd_stat")->IsVisible());
  EXPECT_TRUE(LineBusy()) << "the call goes on without the recording";
  HangUpAndWaitUntilFree();

  const WavFile contents = ReadWav(wav);
  ASSERT_TRUE(contents.ok) << "not a WAV file";
  EXPECT_EQ(contents.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  EXPECT_EQ(contents.channels, 1);
  const auto size = std::filesystem::file_size(wav);
  EXPECT_GT(contents.samples.size(), 0u);
  EXPECT_EQ(size, kFileSizeLimit);
  EXPECT_EQ(kWavHeaderBytes + contents.samples.size() * 2, size) << "the header states every sample the file holds";
}

}  // namespace
}  // namespace tellaro::testing
