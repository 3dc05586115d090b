#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/config_db.h"
#include "app/main_window_dialer.h"
#include "app/startup.h"
#include "app/system_settings.h"
#include "platform/gtk/desktop_theme.h"
#include "platform/gtk/gtk_desktop.h"
#include "platform/message_box.h"
#include "platform/xdg_autostart.h"
#include "ui/kit/gtk_backend.h"
#include "ui/dialogs/dlg_addr_wnd.h"
#include "ui/dialogs/dlg_cfg_wnd.h"
#include "ui/dialogs/dlg_his_wnd.h"
#include "ui/dialogs/engine_settings_stack.h"
#include "ui/kit/resources.h"
#include "ui/main_dlg_wnd.h"

int main(int argc, char** argv) {
  using namespace tellaro;
  platform::StartWithLeanTheme();
  // The phone takes no options; GTK only sees the display arguments it owns.
  std::unique_ptr<kit::GtkBackend> backend = kit::GtkBackend::Create(&argc, &argv);

  const StartupFolders folders = PrepareFolders();
  PrepareDataFiles(folders);
  if (!backend) {
    std::fprintf(stderr, "Tellaro needs a graphical desktop, and none could be opened.\n");
    return 1;
  }

  platform::GtkDesktop desktop;
  platform::Desktop services = desktop.Services();
  platform::SetMessageBoxService(&services.message_box);
  kit::SetBackend(backend.get());
  kit::SetResourceFolder(folders.data_folder);
  kit::SetResourceArchive(kSkinArchiveName);

  ui::MainWindowContext context;
  context.desktop = &services;
  context.data_folder = folders.data_folder;
  context.exit_process = [](int code) { std::exit(code); };
  // The dialogs dial through the main window, which outlives them: it ends
  // the process when it closes.
  ui::CMainDlgWnd* window = nullptr;
  std::unique_ptr<MainWindowDialerAdapter> dialer;
  context.open_history = [&] { dialogs::CDlgHisWnd::Open(ConfigDb(), *dialer); };
  context.open_address_book = [&] { dialogs::CDlgAddrWnd::Open(ConfigDb(), *dialer); };
  context.open_settings = [&] {
    if (!window->engine()) return;
    dialogs::CDlgCfgWnd::Open({Settings(), Account(), CurrentAccount(), *window, services,
                               platform::RunningExecutablePath()},
                              std::make_unique<dialogs::EngineSettingsStack>(*window->engine()));
  };
  window = new ui::CMainDlgWnd(std::move(context));
  dialer = std::make_unique<MainWindowDialerAdapter>(*window);
  // The window deletes itself after its final message.
  if (window->Create(nullptr, "Tellaro", ui::kMainWindowStyle, 0, 0, 0, ui::CMainDlgWnd::kWidth,
                     ui::CMainDlgWnd::kHeight)) {
    window->CenterWindow();
    window->ShowWindow(!Settings().hidestart);
  }
  kit::CWindowWnd::MessageLoop();

  platform::SetMessageBoxService(nullptr);
  kit::SetBackend(nullptr);
  return 0;
}
