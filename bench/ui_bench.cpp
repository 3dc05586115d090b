// Costs of the UI kit: building the main window from the skin archive and
// painting it once, and creating and laying out a long list.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <filesystem>
#include <string>

#include "ui/kit/control_manager.h"
#include "ui/kit/headless_backend.h"
#include "ui/kit/horizontal_layout.h"
#include "ui/kit/label.h"
#include "ui/kit/list.h"
#include "ui/kit/list_element.h"
#include "ui/kit/resources.h"

namespace {

using namespace tellaro::kit;

// The archive path is split into its folder and file name once, outside the loop. Each iteration
// builds a fresh manager, so parsing the layout, laying it out and painting are all timed.
void BM_BuildAndPaintMainWindow(benchmark::State& state) {
  const std::filesystem::path archive(TELLARO_SKIN_ARCHIVE);
  SetResourceFolder(archive.parent_path().string());
  SetResourceArchive(archive.filename().string());
  for (auto _ : state) {
    CControlManagerUI manager;
    CControlUI* root = manager.BuildLayout("duilib_cs.xml");
    if (!root) {
      state.SkipWithError("the skin archive has no main layout");
      break;
    }
    manager.AttachDialog(root);
    // Uses the layout's initial size when it has a positive width, and 280 × 430 otherwise.
    manager.SetClientSize(manager.GetInitSize().cx > 0 ? manager.GetInitSize() : Size{280, 430});
    cairo_surface_t* surface = manager.RenderToSurface();
    benchmark::DoNotOptimize(surface);
    // Destroyed each iteration so that surfaces do not pile up across the loop.
    cairo_surface_destroy(surface);
  }
}
BENCHMARK(BM_BuildAndPaintMainWindow)->Unit(benchmark::kMillisecond);

void BM_CreateAndLayOutListRows(benchmark::State& state) {
  // With the Arg of 20000, each row holds a container, a box and five 120-wide labels, so 140000
  // controls are created per iteration.
  const int rows = static_cast<int>(state.range(0));
  HeadlessBackend backend;
  // The backend lives on this stack frame, so it is cleared after the loop, before it goes out of
  // scope.
  SetBackend(&backend);
  for (auto _ : state) {
    CControlManagerUI manager;
    manager.AttachDialog(manager.BuildLayoutFromString(
        R"(<Window><VerticalLayout><List name="list" vscrollbar="true" header="hidden" /></VerticalLayout></Window>)"));
    manager.SetClientSize({800, 400});
    auto* list = static_cast<CListUI*>(manager.FindControl("list"));
    for (int i = 0; i < rows; ++i) {
      auto* row = new CListContainerElementUI;
      row->ApplyAttributeList(R"(height="25")");
      auto* box = new CHorizontalLayoutUI;
      box->ApplyAttributeList(R"(childpadding="10" inset="3,5,3,5")");
      row->Add(box);
      for (int c = 0; c < 5; ++c) {
        auto* label = new CLabelUI;
        label->ApplyAttributeList(R"(name="cell" width="120" textcolor="#FF333333")");
        label->SetText("13800138000");
        box->Add(label);
      }
      list->Add(row);
    }
    manager.UpdateLayout();
    // Reading the first row's position after UpdateLayout keeps the layout result in use.
    benchmark::DoNotOptimize(list->GetItemAt(0)->GetPos());
  }
  SetBackend(nullptr);
}
BENCHMARK(BM_CreateAndLayOutListRows)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
