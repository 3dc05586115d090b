#include <glib-unix.h>
#include <gtk/gtk.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "store/config_db.h"
#include "app/main_window_dialer_adapter.h"
#include "app/phone_link.h"
#include "app/startup.h"
#include "store/system_settings.h"
#include "platform/dbus/session_client.h"
#include "platform/dbus/single_instance.h"
#include "platform/gtk/desktop_theme.h"
#include "platform/gtk/gtk_desktop.h"
#include "platform/message_box.h"
#include "platform/xdg_autostart.h"
#include "ui/kit/gtk_backend.h"
#include "ui/dialogs/address_book/dlg_addr_wnd.h"
#include "ui/dialogs/history/dlg_his_wnd.h"
#include "ui/dialogs/settings/dlg_cfg_wnd.h"
#include "ui/dialogs/settings/engine_telephony_settings.h"
#include "ui/kit/resources.h"
#include "ui/main_dlg_wnd.h"
#include "ui/skin_language.h"

namespace {

// The phone's name on the session bus, which keeps it to one per session.
constexpr char kApplicationId[] = "org.tellaro.Tellaro";

// How long an ended session waits for the window's own quit, which a modal
// box's loop could hold up; the stack's end inside it is bounded by itself.
constexpr guint kSessionEndMs = 2000;

// The windows' language: the locale's, unless TELLARO_LANGUAGE or --language
// names one. GTK's own dialogs follow it through LANGUAGE, which outranks
// the locale for their translations.
void ChooseLanguage(const std::string& option) {
  using tellaro::ui::SkinLanguage;
  std::string chosen = g_get_language_names()[0];
  if (const char* variable = g_getenv("TELLARO_LANGUAGE"); variable && *variable) chosen = variable;
  if (!option.empty()) chosen = option;
  const SkinLanguage language = tellaro::ui::SkinLanguageOf(chosen);
  tellaro::ui::SetSkinLanguage(language);
  g_setenv("LANGUAGE", language == SkinLanguage::kChinese ? "zh_CN:zh" : "en", TRUE);
}

// Quits as a confirmed quit does, without the question; the process ends
// at the latest kSessionEndMs later.
void EndSessionNow(tellaro::ui::CMainDlgWnd* window) {
  g_timeout_add(kSessionEndMs, [](gpointer) -> gboolean { std::exit(0); }, nullptr);
  window->EndSession();
}

// SIGTERM and SIGINT (and SIGHUP of a closed terminal or session) end the phone.
void EndSessionOnSignals(tellaro::ui::CMainDlgWnd* window) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(
        signal,
        [](gpointer data) -> gboolean {
          EndSessionNow(static_cast<tellaro::ui::CMainDlgWnd*>(data));
          return G_SOURCE_REMOVE;
        },
        window);
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tellaro;
  platform::StartWithLeanTheme();
  kit::GtkBackend::PrepareEnvironment();
  std::string error;
  const std::optional<CommandLine> command_line = ParseCommandLine(&argc, &argv, &error);
  if (!command_line) {
    std::fprintf(stderr, "tellaro: %s\nRun tellaro --help to see the options.\n", error.c_str());
    return 2;
  }
  if (command_line->show_version) {
    std::printf("Tellaro %s\n", TELLARO_VERSION);
    return 0;
  }
  ChooseLanguage(command_line->language);
  std::string number;
  if (!command_line->link.empty()) {
    const std::optional<std::string> dialled = DialNumberFromLink(command_line->link);
    if (!dialled) {
      std::fprintf(stderr, "tellaro: %s names no phone number\n", command_line->link.c_str());
      return 2;
    }
    number = *dialled;
  }

  // A phone already runs in this session: it takes the link and shows itself.
  platform::SingleInstance instance(kApplicationId);
  if (instance.Register() == platform::SingleInstance::Role::kLater) {
    if (instance.HandOver(number)) return 0;
    std::fprintf(stderr, "tellaro: the running phone could not be reached\n");
    return 1;
  }

  std::unique_ptr<kit::GtkBackend> backend = kit::GtkBackend::Create(&argc, &argv);

  const StartupFolders folders = PrepareFolders();
  if (!backend) {
    // The files are still put in place; with no box to show, a failure goes to standard error.
    PrepareDataFiles(folders);
    std::fprintf(stderr, "Tellaro needs a graphical desktop, and none could be opened.\n");
    return 1;
  }

  // Every window's icon, from the installed icon theme (the desktop entry's Icon).
  gtk_window_set_default_icon_name("tellaro");
  platform::GtkDesktop desktop;
  platform::Desktop services = desktop.Services();
  platform::SetMessageBoxService(&services.message_box);
  // After the message boxes are up, so that a data folder it cannot write is
  // told in a box, not only on standard error.
  PrepareDataFiles(folders);
  kit::SetBackend(backend.get());
  kit::SetResourceFolder(folders.data_folder);
  kit::SetResourceArchive(kSkinArchiveName);

  ui::MainWindowContext context;
  context.desktop = &services;
  context.data_folder = folders.data_folder;
  context.exit_process = [](int code) { std::exit(code); };
  context.started_at_login = command_line->started_at_login;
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
                              std::make_unique<dialogs::EngineTelephonySettings>(*window->engine()));
  };
  window = new ui::CMainDlgWnd(std::move(context));
  dialer = std::make_unique<MainWindowDialerAdapter>(*window);
  EndSessionOnSignals(window);
  // The desktop's logout ends the phone the same way.
  platform::SessionClient session(kApplicationId, [window] { EndSessionNow(window); });
  // The window deletes itself after its final message.
  if (window->Create(nullptr, "Tellaro", ui::kMainWindowStyle, 0, 0, 0, ui::CMainDlgWnd::kWidth,
                     ui::CMainDlgWnd::kHeight)) {
    window->CenterWindow();
    window->ShowWindow(!Settings().hidestart);
    if (!number.empty()) window->ShowPhoneLink(number);
  }
  // Any process on the bus may call; what it hands over is checked like a link of our own.
  instance.SetHandler([window](const std::string& link) {
    const std::string handed = DialNumberFromLink(link).value_or("");
    window->PostTask([window, handed] { window->ShowPhoneLink(handed); });
  });
  kit::CWindowWnd::MessageLoop();

  platform::SetMessageBoxService(nullptr);
  kit::SetBackend(nullptr);
  return 0;
}
