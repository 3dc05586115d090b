// What a screen reader hears from the real phone: the change events AT-SPI
// delivers while a person types into the login form with the real keyboard,
// moves with Tab and logs in, and the rows and page tabs of the dialogs read
// out with their texts and selection.
#include <atspi/atspi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "store/config_db.h"
#include "support/desktop_services.h"
#include "tests/accessible/accessible_phone.h"
#include "tests/accessible/atspi_tree.h"
#include "tests/service/child_process.h"

// Last: its macros clash with names in the headers above.
#include <X11/Xlib.h>

namespace tellaro::accessible::testing {
namespace {

using namespace std::chrono_literals;
using service::testing::spawn_process;
using service::testing::wait_process;

// One event as a screen reader receives it.
struct Heard {
  std::string type;  // "object:text-changed:insert", ...
  std::string source;  // the object's path in its application
  int detail1 = 0;
  int detail2 = 0;
  std::string text;   // what was inserted or removed
  std::string child;  // the path of the child that came or went
};

std::string PathOf(AtspiAccessible* object) { return object ? ATSPI_OBJECT(object)->path : ""; }

// The events of the given kinds, from the moment it is made.
class EventEar {
 public:
  explicit EventEar(std::vector<std::string> kinds) : kinds_(std::move(kinds)) {
    listener_ = atspi_event_listener_new(&EventEar::OnEvent, this, nullptr);
    for (const std::string& kind : kinds_) atspi_event_listener_register(listener_, kind.c_str(), nullptr);
  }
  ~EventEar() {
    for (const std::string& kind : kinds_) atspi_event_listener_deregister(listener_, kind.c_str(), nullptr);
    g_object_unref(listener_);
  }
  EventEar(const EventEar&) = delete;
  EventEar& operator=(const EventEar&) = delete;

  // Everything heard so far, after letting in what has arrived.
  const std::vector<Heard>& All() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    return heard_;
  }
  // The events of `type` (a prefix) from `source`, from the `since`-th heard on.
  std::vector<Heard> From(AtspiAccessible* source, const std::string& type, std::size_t since = 0) {
    std::vector<Heard> found;
    const std::vector<Heard>& all = All();
    for (std::size_t i = since; i < all.size(); ++i)
      if (all[i].source == PathOf(source) && all[i].type.starts_with(type)) found.push_back(all[i]);
    return found;
  }
  std::string Describe() {
    std::string out;
    for (const Heard& event : All())
      out += event.type + " " + event.source + " " + std::to_string(event.detail1) + "," +
             std::to_string(event.detail2) + " '" + event.text + "' " + event.child + "\n";
    return out;
  }

 private:
  static void OnEvent(AtspiEvent* event, void* data) {
    Heard heard;
    heard.type = event->type ? event->type : "";
    heard.source = PathOf(event->source);
    heard.detail1 = event->detail1;
    heard.detail2 = event->detail2;
    if (G_VALUE_HOLDS_STRING(&event->any_data) && g_value_get_string(&event->any_data))
      heard.text = g_value_get_string(&event->any_data);
    if (G_VALUE_HOLDS(&event->any_data, ATSPI_TYPE_ACCESSIBLE))
      heard.child = PathOf(ATSPI_ACCESSIBLE(g_value_get_object(&event->any_data)));
    static_cast<EventEar*>(data)->heard_.push_back(heard);
    g_boxed_free(ATSPI_TYPE_EVENT, event);
  }

  std::vector<std::string> kinds_;
  AtspiEventListener* listener_ = nullptr;
  std::vector<Heard> heard_;
};

// The paths of `object` and of its ancestors up to its application.
std::vector<std::string> LineageOf(AtspiAccessible* object) {
  std::vector<std::string> paths;
  AtspiAccessible* at = object ? ATSPI_ACCESSIBLE(g_object_ref(object)) : nullptr;
  while (at && paths.size() < 40) {
    paths.push_back(PathOf(at));
    AtspiAccessible* parent = atspi_accessible_get_parent(at, nullptr);
    g_object_unref(at);
    at = parent;
  }
  if (at) g_object_unref(at);
  return paths;
}

bool HasState(AtspiAccessible* object, AtspiStateType state) {
  AtspiStateSet* states = atspi_accessible_get_state_set(object);
  const bool on = states && atspi_state_set_contains(states, state);
  if (states) g_object_unref(states);
  return on;
}

class AccessibleEvents : public AccessiblePhone {
 protected:
  // Runs xdotool with `arguments`: real X input, as the keyboard and mouse give it.
  bool XDoTool(const std::vector<std::string>& arguments) {
    const pid_t pid = spawn_process("xdotool", arguments, home_.File("xdotool.out"), home_.File("xdotool.err"));
    return pid > 0 && wait_process(pid, 60s) == 0;
  }

  // A key the server sees held long on a busy machine would repeat.
  void KeepKeysFromRepeating() {
    Display* display = XOpenDisplay(screen_->name().c_str());
    ASSERT_TRUE(display);
    XAutoRepeatOff(display);
    XCloseDisplay(display);
  }

  // Clicks the middle of `object` where its screen extents place it.
  void ClickOn(AtspiAccessible* object) {
    AtspiComponent* component = atspi_accessible_get_component_iface(object);
    ASSERT_TRUE(component);
    AtspiRect* r = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr);
    g_object_unref(component);
    ASSERT_TRUE(r && r->width > 0 && r->height > 0);
    const int x = r->x + r->width / 2;
    const int y = r->y + r->height / 2;
    g_free(r);
    ASSERT_TRUE(XDoTool({"mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"}));
  }

  // Clicks the first entry of the tray item's menu, the settings, as a tray host would.
  void OpenSettingsFromTheTray(tellaro::testing::DesktopServices& desktop) {
    std::string path;
    std::optional<gint32> settings;
    ASSERT_TRUE(WaitFor([&] {
      GVariant* menu = desktop.ItemProperty("org.kde.StatusNotifierItem", "/StatusNotifierItem", "Menu");
      if (!menu) return false;
      path = g_variant_get_string(menu, nullptr);
      g_variant_unref(menu);
      GVariant* layout = desktop.CallItem(path.c_str(), "com.canonical.dbusmenu", "GetLayout",
                                          g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
      if (!layout) return false;
      GVariant* root = g_variant_get_child_value(layout, 1);
      GVariant* children = g_variant_get_child_value(root, 2);
      if (g_variant_n_children(children) > 0) {
        GVariant* boxed = g_variant_get_child_value(children, 0);
        GVariant* first = g_variant_get_variant(boxed);
        gint32 id = 0;
        g_variant_get(first, "(i@a{sv}av)", &id, nullptr, nullptr);
        settings = id;
        g_variant_unref(first);
        g_variant_unref(boxed);
      }
      g_variant_unref(children);
      g_variant_unref(root);
      g_variant_unref(layout);
      return settings.has_value();
    })) << "the tray's menu has no settings entry\n"
        << Diagnostics();
    GVariant* clicked = desktop.CallItem(path.c_str(), "com.canonical.dbusmenu", "Event",
                                         g_variant_new("(isvu)", *settings, "clicked", g_variant_new_int32(0), 0u));
    ASSERT_TRUE(clicked);
    g_variant_unref(clicked);
  }
};

// The text a screen reader rebuilds from `initial` and the insert and remove events alone.
std::string Replay(const std::string& initial, const std::vector<Heard>& changes) {
  gunichar* start = g_utf8_to_ucs4_fast(initial.c_str(), -1, nullptr);
  std::u32string text(reinterpret_cast<const char32_t*>(start));
  g_free(start);
  for (const Heard& change : changes) {
    gunichar* piece = g_utf8_to_ucs4_fast(change.text.c_str(), -1, nullptr);
    const std::u32string chars(reinterpret_cast<const char32_t*>(piece));
    g_free(piece);
    const auto at = static_cast<std::size_t>(change.detail1);
    if (change.type.ends_with(":insert") && at <= text.size())
      text.insert(at, chars);
    else if (change.type.ends_with(":delete") && at + static_cast<std::size_t>(change.detail2) <= text.size() &&
             text.substr(at, static_cast<std::size_t>(change.detail2)) == chars)
      text.erase(at, static_cast<std::size_t>(change.detail2));
    else
      return "(an event that does not fit: " + change.type + " at " + std::to_string(at) + ")";
  }
  gchar* utf8 = g_ucs4_to_utf8(reinterpret_cast<const gunichar*>(text.c_str()), static_cast<glong>(text.size()),
                               nullptr, nullptr, nullptr);
  std::string out = utf8 ? utf8 : "";
  g_free(utf8);
  return out;
}

TEST_F(AccessibleEvents, TypingTabbingAndLoggingInAreHeardAsTextFocusAndPanelChanges) {
  // The typing waits for the stored account, so it is not overwritten.
  ASSERT_NO_FATAL_FAILURE(StoreTheAccount());
  ASSERT_NO_FATAL_FAILURE(KeepKeysFromRepeating());
  EventEar ear({"object:text-changed", "object:text-caret-moved", "object:state-changed:focused",
                "object:children-changed"});
  StartPhone();
  ASSERT_NO_FATAL_FAILURE(WaitForTheStoredAccount());
  AtspiAccessible* account = tree_->Find("text", "账号");
  ASSERT_TRUE(account) << tree_->Describe() << Diagnostics();
  AtspiAccessible* password = tree_->Find("password text", "密码");
  ASSERT_TRUE(password) << tree_->Describe();
  AtspiAccessible* remember = tree_->Find("check box", "记住密码");
  ASSERT_TRUE(remember) << tree_->Describe();
  const std::vector<std::string> login_lineage = LineageOf(tree_->Find("push button", "登录"));

  ASSERT_NO_FATAL_FAILURE(ClickOn(account));
  const auto focused = [&](AtspiAccessible* object, int on) {
    for (const Heard& event : ear.From(object, "object:state-changed:focused"))
      if (event.detail1 == on) return true;
    return false;
  };
  ASSERT_TRUE(WaitFor([&] { return focused(account, 1); })) << ear.Describe() << Diagnostics();

  // The stored name typed again with one slip, corrected with BackSpace: a
  // screen reader rebuilds the text from the events alone.
  const std::size_t before_typing = ear.All().size();
  ASSERT_TRUE(XDoTool({"key", "End", "BackSpace", "BackSpace", "BackSpace", "BackSpace"}));
  ASSERT_TRUE(XDoTool({"type", "--delay", "40", "20011"}));
  ASSERT_TRUE(XDoTool({"key", "BackSpace"}));
  const auto corrected = [&] {
    const std::vector<Heard> changes = ear.From(account, "object:text-changed", before_typing);
    return !changes.empty() && changes.back().type == "object:text-changed:delete" && changes.back().text == "1" &&
           changes.back().detail1 == 4 && Replay(kUser, changes) == kUser;
  };
  ASSERT_TRUE(WaitFor(corrected)) << "the text rebuilt from the events: "
                                  << Replay(kUser, ear.From(account, "object:text-changed", before_typing)) << "\n"
                                  << ear.Describe();
  const std::vector<Heard> moves = ear.From(account, "object:text-caret-moved", before_typing);
  ASSERT_FALSE(moves.empty()) << ear.Describe();
  EXPECT_EQ(moves.back().detail1, 4) << "the caret ends after the text:\n" << ear.Describe();
  EXPECT_EQ(TextOf(account), kUser);

  // Positions and lengths count characters, not bytes: wide ones put in
  // through the editable text and taken out again.
  AtspiEditableText* edit = atspi_accessible_get_editable_text_iface(account);
  ASSERT_TRUE(edit);
  const std::string wide = "号码";
  const std::size_t before_wide = ear.All().size();
  EXPECT_TRUE(atspi_editable_text_insert_text(edit, 2, wide.c_str(), static_cast<gint>(wide.size()), nullptr));
  EXPECT_TRUE(WaitFor([&] {
    const std::vector<Heard> changes = ear.From(account, "object:text-changed", before_wide);
    return !changes.empty() && changes.back().detail1 == 2 && changes.back().detail2 == 2 &&
           Replay(kUser, changes) == "20号码01";
  })) << ear.Describe();
  EXPECT_TRUE(atspi_editable_text_delete_text(edit, 2, 4, nullptr));
  g_object_unref(edit);
  EXPECT_TRUE(WaitFor([&] {
    const std::vector<Heard> changes = ear.From(account, "object:text-changed", before_wide);
    return changes.size() >= 2 && changes.back().type == "object:text-changed:delete" && changes.back().text == wide &&
           Replay(kUser, changes) == kUser;
  })) << ear.Describe();

  // Tab leaves the account field for the password field, whose typing tells
  // nothing of its text; the next Tab is heard once the typing is through.
  ASSERT_TRUE(XDoTool({"key", "Tab"}));
  ASSERT_TRUE(WaitFor([&] { return focused(password, 1) && focused(account, 0); })) << ear.Describe();
  ASSERT_TRUE(XDoTool({"type", "--delay", "40", kPassword}));
  ASSERT_TRUE(XDoTool({"key", "Tab"}));
  ASSERT_TRUE(WaitFor([&] { return focused(password, 0) && focused(remember, 1); })) << ear.Describe();
  for (const Heard& event : ear.From(password, "object:text"))
    EXPECT_TRUE(event.text.empty()) << "a password's characters are never told: " << event.type;
  // The typed characters went after the stored password: the login takes
  // the password as set through its editable text.
  ASSERT_NO_FATAL_FAILURE(TypeInto("password text", "密码", kPassword));

  // Logging in hides the form's panel and shows the main one: the window
  // tells of the panel that went and the one that came.
  ASSERT_NO_FATAL_FAILURE(Press("push button", "登录"));
  ASSERT_TRUE(service_.wait_for_log("account 2001 registered"))
      << service_.log() << AccessibleTree("tellaro").Describe() << Diagnostics();
  AtspiAccessible* balance = WaitShown("label", "余额：12.50");
  ASSERT_TRUE(balance) << tree_->Describe() << Diagnostics();
  const std::vector<std::string> balance_lineage = LineageOf(balance);
  const auto heard_child = [&](const std::string& type, const std::vector<std::string>& lineage) {
    for (const Heard& event : ear.All())
      if (event.type == type && std::find(lineage.begin(), lineage.end(), event.child) != lineage.end()) return true;
    return false;
  };
  EXPECT_TRUE(WaitFor([&] { return heard_child("object:children-changed:remove", login_lineage); }))
      << ear.Describe();
  EXPECT_TRUE(WaitFor([&] { return heard_child("object:children-changed:add", balance_lineage); }))
      << ear.Describe();
}

TEST_F(AccessibleEvents, HistoryAndAddressRowsAreReadWithTheirTextsAndSettingsPagesAsSelectedPageTabs) {
  tellaro::testing::DesktopServices desktop(bus_->address());
  ASSERT_TRUE(desktop.Running());
  EventEar ear({"object:state-changed:selected"});
  {
    ConfigDatabase db;
    ASSERT_TRUE(db.Open(ConfigDbPath(data_folder_)));
    ASSERT_TRUE(db.Exec("insert into addr(name, phone, type) values('张三', '600', 1)"));
  }
  ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
  ASSERT_NO_FATAL_FAILURE(CallTheEchoNumber());
  ASSERT_NO_FATAL_FAILURE(HangUp());

  // The open first row reads its name, number, time and duration.
  ASSERT_NO_FATAL_FAILURE(Press("push button", "呼叫历史"));
  const std::regex row(R"(^(.+, )?600, \d{4}-\d\d-\d\d \d\d:\d\d:\d\d, \d\d:\d\d:\d\d$)");
  EXPECT_TRUE(WaitShown("list item", [&](const std::string& name) { return std::regex_match(name, row); }))
      << tree_->Describe();

  // An address book row reads the contact's name and number, the icon
  // before the number left out, and the time of the last call to it.
  ASSERT_NO_FATAL_FAILURE(Press("push button", "地址本"));
  const std::regex contact(R"(^张三, 600, \d{4}-\d\d-\d\d \d\d:\d\d:\d\d$)");
  EXPECT_TRUE(WaitShown("list item", [&](const std::string& name) { return std::regex_match(name, contact); }))
      << tree_->Describe();

  ASSERT_NO_FATAL_FAILURE(OpenSettingsFromTheTray(desktop));
  AtspiAccessible* basic = WaitShown("page tab list", "基本配置");
  ASSERT_TRUE(basic) << tree_->Describe() << Diagnostics();
  EXPECT_TRUE(tree_->Find("page tab", "软件运行参数")) << tree_->Describe();

  // The advanced pages' list opens on its first page; choosing the second
  // moves the selection and shows that page.
  ASSERT_NO_FATAL_FAILURE(Press("push button", "高级参数"));
  AtspiAccessible* hardware = WaitShown("page tab", "硬件配置、调试");
  ASSERT_TRUE(hardware) << tree_->Describe();
  EXPECT_TRUE(tree_->Find("page tab list", "高级参数")) << tree_->Describe();
  EXPECT_TRUE(WaitFor([&] { return HasState(hardware, ATSPI_STATE_SELECTED); }));
  const std::size_t before_press = ear.All().size();
  ASSERT_NO_FATAL_FAILURE(Press("page tab", "媒体端口、高级参数"));
  ASSERT_TRUE(WaitShown("text", "本地信令端口")) << "the advanced page shows:\n" << tree_->Describe();
  // Objects of the snapshot taken after the press.
  AtspiAccessible* advanced = tree_->Find("page tab", "媒体端口、高级参数");
  hardware = tree_->Find("page tab", "硬件配置、调试");
  ASSERT_TRUE(advanced && hardware) << tree_->Describe();
  EXPECT_TRUE(HasState(advanced, ATSPI_STATE_SELECTED));
  EXPECT_FALSE(HasState(hardware, ATSPI_STATE_SELECTED));
  // The change of tab is heard, not only found on a fresh look.
  const auto heard = [&](AtspiAccessible* tab, int on) {
    for (const Heard& event : ear.From(tab, "object:state-changed:selected", before_press))
      if (event.detail1 == on) return true;
    return false;
  };
  EXPECT_TRUE(WaitFor([&] { return heard(advanced, 1) && heard(hardware, 0); })) << ear.Describe();
}

}  // namespace
}  // namespace tellaro::accessible::testing
