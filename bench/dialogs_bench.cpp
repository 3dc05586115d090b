// Opening the list dialogs on a large database: the query, building every
// row, the first layout and one paint of the whole window.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "store/config_db.h"
#include "app/resource_file.h"
#include "desk_data.h"
#include "ui/dialogs/address_book/dlg_addr_wnd.h"
#include "ui/dialogs/history/dlg_his_wnd.h"
#include "ui/kit/headless_backend.h"
#include "ui/kit/resources.h"

namespace {

using namespace tellaro;

class NoDialer final : public dialogs::MainWindowDialer {
 public:
  bool LineIsFree() const override { return true; }
  void DialThroughMainWindow(const std::string&) override {}
};

// A scratch data folder with the skin and a database of `contacts` contacts
// and `calls` calls, a third of them dialled with a "*9" prefix.
class Desk {
 public:
  Desk(int contacts, int calls) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tellaro-bench-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
    WriteResourceFile(folder_ + "/skin.dat", ResourceId::kSkinArchive, false);
    WriteResourceFile(folder_ + "/config.dat", ResourceId::kDatabaseTemplate, false);
    kit::SetBackend(&backend_);
    kit::SetResourceFolder(folder_);
    kit::SetResourceArchive("skin.dat");
    db_.Open(folder_ + "/config.dat");
    bench::FillDesk(db_, contacts, calls);
  }
  ~Desk() {
    db_.Close();
    kit::SetResourceArchive("");
    kit::SetResourceFolder("");
    kit::SetBackend(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  template <typename Dialog>
  void OpenPaintClose(benchmark::State& state) {
    for (auto _ : state) {
      Dialog* dialog = Dialog::Open(db_, dialer_);
      if (!dialog) {
        state.SkipWithError("the dialog did not open");
        break;
      }
      cairo_surface_t* surface = dialog->manager().RenderToSurface();
      benchmark::DoNotOptimize(surface);
      cairo_surface_destroy(surface);
      state.PauseTiming();
      dialog->Close();
      backend_.RunPending();
      state.ResumeTiming();
    }
  }

 private:
  kit::HeadlessBackend backend_;
  std::string folder_;
  ConfigDatabase db_;
  NoDialer dialer_;
};

// Goal: under 250 ms with 20 000 calls.
void BM_OpenCallHistory(benchmark::State& state) {
  Desk desk(500, static_cast<int>(state.range(0)));
  desk.OpenPaintClose<dialogs::CDlgHisWnd>(state);
}
BENCHMARK(BM_OpenCallHistory)->Arg(20000)->Unit(benchmark::kMillisecond);

// Goal: under 150 ms with 5 000 contacts (and 20 000 calls to match).
void BM_OpenAddressBook(benchmark::State& state) {
  Desk desk(static_cast<int>(state.range(0)), 20000);
  desk.OpenPaintClose<dialogs::CDlgAddrWnd>(state);
}
BENCHMARK(BM_OpenAddressBook)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
