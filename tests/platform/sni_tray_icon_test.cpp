/*
 * Tests SniTrayIcon on a private bus, with one connection for the program's icon and another
 * standing in for the desktop panel. FakeWatcher plays the panel's watcher on the panel
 * connection: it exports the watcher object, owns the watcher name, records each item that
 * registers, answers the host property and can announce a host later. The tests call the icon's
 * methods and properties from the panel side through CallAndWait, which keeps the main context
 * running so the icon in this process can answer, and SpinUntil waits for the icon's asynchronous
 * view of the host to settle.
 */
#include "platform/dbus/sni_tray_icon.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "private_bus.h"
#include "support/read_file.h"

namespace tellaro::platform {
namespace {

using testing::CallAndWait;
using testing::OwnName;
using testing::PrivateBus;
using testing::ReleaseName;
using testing::SpinUntil;

// Just the parts the icon uses: one registration method, the host property and the host-arrived
// signal.
constexpr const char* kWatcherXml = R"xml(
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)xml";

// A tray host's watcher, as a desktop panel provides it.
class FakeWatcher {
 public:
  FakeWatcher(GDBusConnection* connection, bool host) : connection_(connection), host_(host) {
    node_ = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
    // Static so the table outlives every registration; with no set_property handler the read-only
    // property cannot be written.
    static const GDBusInterfaceVTable kVTable = {&FakeWatcher::OnCall, &FakeWatcher::OnGet, nullptr, {}};
    object_id_ = g_dbus_connection_register_object(connection_, "/StatusNotifierWatcher", node_->interfaces[0],
                                                   &kVTable, this, nullptr, nullptr);
    // The object is registered before the name is owned, so anyone who sees the name can already
    // call it.
    owned_ = OwnName(connection_, "org.kde.StatusNotifierWatcher");
  }
  ~FakeWatcher() { Leave(); g_dbus_node_info_unref(node_); }

  bool owned() const { return owned_; }
  const std::vector<std::string>& registered() const { return registered_; }
  int host_queries() const { return host_queries_; }

  void HostArrives() {
    host_ = true;
    // With no destination the signal is broadcast to every subscriber, which is how the icon hears
    // of a host that arrives after it asked.
    g_dbus_connection_emit_signal(connection_, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                  "StatusNotifierHostRegistered", nullptr, nullptr);
  }
  void Leave() {
    // Makes a second Leave do nothing, since the destructor calls it again.
    if (object_id_ == 0) return;
    g_dbus_connection_unregister_object(connection_, object_id_);
    object_id_ = 0;
    ReleaseName(connection_, "org.kde.StatusNotifierWatcher");
  }

 private:
  // The interface has one method, so every call is a registration whose only string argument is
  // the item's service name.
  static void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
                     GDBusMethodInvocation* invocation, gpointer self) {
    const gchar* service = nullptr;
    g_variant_get(params, "(&s)", &service);
    static_cast<FakeWatcher*>(self)->registered_.emplace_back(service);
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
  static GVariant* OnGet(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**,
                         gpointer self) {
    auto* watcher = static_cast<FakeWatcher*>(self);
    // Counted so a test can wait until the icon has asked.
    ++watcher->host_queries_;
    return g_variant_new_boolean(watcher->host_);
  }

  GDBusConnection* connection_;
  GDBusNodeInfo* node_ = nullptr;
  guint object_id_ = 0;
  bool owned_ = false;
  bool host_;
  int host_queries_ = 0;
  std::vector<std::string> registered_;
};

using tellaro::testing::ReadFile;

std::string TrayPng() { return ReadFile(std::string(TELLARO_SOURCE_DIR) + "/skin/tray_online.png"); }

class SniTrayIconTest : public ::testing::Test {
 protected:
  // Two connections, so calls between icon and panel cross the bus as they would between
  // processes.
  void SetUp() override {
    ASSERT_TRUE(bus_.Running());
    app_ = bus_.Connect();
    host_ = bus_.Connect();
    ASSERT_NE(app_, nullptr);
    ASSERT_NE(host_, nullptr);
    png_ = TrayPng();
    ASSERT_FALSE(png_.empty());
  }
  void TearDown() override {
    if (app_) g_object_unref(app_);
    if (host_) g_object_unref(host_);
  }

  // Reads one StatusNotifierItem property as a panel would; the (v) reply is unwrapped and the
  // caller unrefs the value, or gets nullptr on an error.
  GVariant* Property(const SniTrayIcon& tray, const char* name) {
    GVariant* reply = CallAndWait(host_, tray.BusName().c_str(), "/StatusNotifierItem",
                                  "org.freedesktop.DBus.Properties", "Get",
                                  g_variant_new("(ss)", "org.kde.StatusNotifierItem", name));
    if (!reply) return nullptr;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    return value;
  }

  // True when the method returned without an error.
  bool Call(const SniTrayIcon& tray, const char* method, int x, int y) {
    GVariant* reply = CallAndWait(host_, tray.BusName().c_str(), "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                                  method, g_variant_new("(ii)", x, y));
    if (reply) g_variant_unref(reply);
    return reply != nullptr;
  }

  PrivateBus bus_;
  GDBusConnection* app_ = nullptr;
  GDBusConnection* host_ = nullptr;
  std::string png_;
};

TEST_F(SniTrayIconTest, RegistersWithTheWatcherAndReportsTheHost) {
  FakeWatcher watcher(host_, true);
  ASSERT_TRUE(watcher.owned());
  SniTrayIcon tray(app_);
  std::vector<bool> changes;
  tray.SetEvents({.host_changed = [&](bool available) { changes.push_back(available); }});
  // Before Add the icon reports no host, even with a watcher that has one.
  ASSERT_TRUE(SpinUntil([&] { return !tray.HostAvailable(); }));

  ASSERT_TRUE(tray.Add(png_, "Tellaro", "alice Online"));
  EXPECT_TRUE(tray.BusName().starts_with("org.kde.StatusNotifierItem-"));
  // Add registers the item under its own bus name, and the watcher's answer turns the host on
  // exactly once.
  ASSERT_TRUE(SpinUntil([&] { return tray.HostAvailable(); }));
  ASSERT_EQ(watcher.registered().size(), 1u);
  EXPECT_EQ(watcher.registered()[0], tray.BusName());
  EXPECT_EQ(changes, std::vector<bool>{true});

  // With the watcher gone the icon reports false, the second and last change.
  watcher.Leave();
  ASSERT_TRUE(SpinUntil([&] { return !tray.HostAvailable(); }));
  EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

TEST_F(SniTrayIconTest, WatcherWithoutHostIsNoWayBack) {
  FakeWatcher watcher(host_, false);
  SniTrayIcon tray(app_);
  ASSERT_TRUE(tray.Add(png_, "Tellaro", ""));
  ASSERT_TRUE(SpinUntil([&] { return watcher.registered().size() == 1 && watcher.host_queries() == 1; }));
  // The watcher's answer is on its way; a ping to the same peer returns after it.
  GVariant* pong = testing::CallAndWait(app_, g_dbus_connection_get_unique_name(host_), "/",
                                        "org.freedesktop.DBus.Peer", "Ping", nullptr);
  ASSERT_NE(pong, nullptr);
  g_variant_unref(pong);
  // The ping went to the panel connection's unique name, the sender of the property reply, which
  // the bus delivers first; so false here is the icon's settled answer, not one still on the way.
  EXPECT_FALSE(tray.HostAvailable());

  // The signal alone, with no new registration, turns the host on.
  watcher.HostArrives();
  EXPECT_TRUE(SpinUntil([&] { return tray.HostAvailable(); }));
}

TEST_F(SniTrayIconTest, NoWatcherMeansNoHost) {
  SniTrayIcon tray(app_);
  ASSERT_TRUE(tray.Add(png_, "Tellaro", ""));
  GVariant* status = Property(tray, "Status");
  ASSERT_NE(status, nullptr);
  // Status is published as "Active" even though no panel shows the icon.
  EXPECT_STREQ(g_variant_get_string(status, nullptr), "Active");
  g_variant_unref(status);
  EXPECT_FALSE(tray.HostAvailable());

  // A panel started later picks the icon up.
  FakeWatcher watcher(host_, true);
  // A watcher created after Add is still found and its host reported.
  EXPECT_TRUE(SpinUntil([&] { return tray.HostAvailable(); }));
}

TEST_F(SniTrayIconTest, TheFirstAnswerAfterAddingIsToldEvenWhenItIsNoHost) {
  // A window started hidden waits for this answer to know whether it must show itself.
  enum class Panel { kNone, kNoneSeenBeforeAdding, kWatcherWithoutHost };
  // Each case must report exactly one false after Add: no watcher, no watcher already seen before
  // Add, and a watcher without a host.
  for (const Panel panel : {Panel::kNone, Panel::kNoneSeenBeforeAdding, Panel::kWatcherWithoutHost}) {
    SCOPED_TRACE(static_cast<int>(panel));
    std::optional<FakeWatcher> watcher;
    if (panel == Panel::kWatcherWithoutHost) watcher.emplace(host_, false);
    SniTrayIcon tray(app_);
    std::vector<bool> changes;
    tray.SetEvents({.host_changed = [&](bool available) { changes.push_back(available); }});
    if (panel == Panel::kNoneSeenBeforeAdding) {
      // G_USEC_PER_SEC / 4 is 250 ms of non-blocking iterations, so whatever the icon learned on
      // construction is handled before Add.
      const gint64 end = g_get_monotonic_time() + G_USEC_PER_SEC / 4;
      while (g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
    }
    ASSERT_TRUE(tray.Add(png_, "Tellaro", ""));
    EXPECT_TRUE(SpinUntil([&] { return !changes.empty(); }));
    // A single entry: the answer is told once, not repeated.
    EXPECT_EQ(changes, std::vector<bool>{false});
  }
}

TEST_F(SniTrayIconTest, HostClicksReachTheProgram) {
  SniTrayIcon tray(app_);
  std::vector<std::string> events;
  tray.SetEvents({
      .activate = [&](int x, int y) { events.push_back("activate " + std::to_string(x) + "," + std::to_string(y)); },
      .secondary_activate = [&](int x, int y) { events.push_back("secondary " + std::to_string(x) + "," + std::to_string(y)); },
      .context_menu = [&](int x, int y) { events.push_back("menu " + std::to_string(x) + "," + std::to_string(y)); },
  });
  ASSERT_TRUE(tray.Add(png_, "Tellaro", ""));
  // Each call returns after the handler ran, because CallAndWait keeps this process's main context
  // running; coordinates pass through as given, negative ones included.
  ASSERT_TRUE(Call(tray, "Activate", 10, 20));
  ASSERT_TRUE(Call(tray, "ContextMenu", 1910, 1070));
  ASSERT_TRUE(Call(tray, "SecondaryActivate", -5, 0));
  EXPECT_EQ(events, (std::vector<std::string>{"activate 10,20", "menu 1910,1070", "secondary -5,0"}));
}

TEST_F(SniTrayIconTest, PublishesIconAndToolTip) {
  SniTrayIcon tray(app_);
  ASSERT_TRUE(tray.Add(png_, "Tellaro", "alice 在线"));

  GVariant* pixmaps = Property(tray, "IconPixmap");
  ASSERT_NE(pixmaps, nullptr);
  // One pixmap, square, four bytes per pixel: a 16 × 16 image would carry 16 × 16 × 4 = 1024
  // bytes.
  ASSERT_EQ(g_variant_n_children(pixmaps), 1u);
  gint32 width = 0;
  gint32 height = 0;
  GVariant* bytes = nullptr;
  g_variant_get_child(pixmaps, 0, "(ii@ay)", &width, &height, &bytes);
  EXPECT_GT(width, 0);
  EXPECT_EQ(width, height);
  EXPECT_EQ(g_variant_n_children(bytes), static_cast<gsize>(width) * static_cast<gsize>(height) * 4);
  g_variant_unref(bytes);
  g_variant_unref(pixmaps);

  int tooltip_signals = 0;
  const guint subscription = g_dbus_connection_signal_subscribe(
      host_, nullptr, "org.kde.StatusNotifierItem", "NewToolTip", "/StatusNotifierItem", nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer count) {
        ++*static_cast<int*>(count);
      },
      &tooltip_signals, nullptr);
  // Makes sure the subscription's match rule is in place before the tooltip changes, so the signal
  // reaches the panel connection.
  testing::SyncWithBus(host_);
  // Invalid UTF-8 must not break the bus message.
  tray.SetToolTip("Tellaro", "bob \xff Registering..");
  ASSERT_TRUE(SpinUntil([&] { return tooltip_signals == 1; }));
  g_dbus_connection_signal_unsubscribe(host_, subscription);

  GVariant* tooltip = Property(tray, "ToolTip");
  ASSERT_NE(tooltip, nullptr);
  const gchar* title = nullptr;
  const gchar* text = nullptr;
  // The tooltip is (icon name, pixmaps, title, text), and only title and text are read.
  g_variant_get(tooltip, "(&s@a(iiay)&s&s)", nullptr, nullptr, &title, &text);
  EXPECT_STREQ(title, "Tellaro");
  // The invalid byte comes back replaced by a valid UTF-8 sequence and the rest of the text is
  // unchanged.
  EXPECT_STREQ(text, "bob \xef\xbf\xbd Registering..");
  g_variant_unref(tooltip);
}

TEST_F(SniTrayIconTest, RefusesAnImageThatIsNoPng) {
  SniTrayIcon tray(app_);
  EXPECT_FALSE(tray.Add("not an image", "Tellaro", ""));
  EXPECT_FALSE(tray.Added());
  ASSERT_TRUE(tray.Add(png_, "Tellaro", ""));
  // The first 40 bytes of a valid PNG are refused as an image too.
  EXPECT_FALSE(tray.SetImage(png_.substr(0, 40)));
  EXPECT_TRUE(tray.SetImage(ReadFile(std::string(TELLARO_SOURCE_DIR) + "/skin/tray_offline.png")));
}

TEST_F(SniTrayIconTest, RemoveTakesTheItemOffTheBus) {
  FakeWatcher watcher(host_, true);
  SniTrayIcon tray(app_);
  ASSERT_TRUE(tray.Add(png_, "Tellaro", ""));
  ASSERT_TRUE(SpinUntil([&] { return tray.HostAvailable(); }));
  const std::string name = tray.BusName();
  tray.Remove();
  EXPECT_FALSE(tray.Added());
  EXPECT_FALSE(tray.HostAvailable());
  // The item's name is off the bus, so the call fails.
  GVariant* reply = CallAndWait(host_, name.c_str(), "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                                "Activate", g_variant_new("(ii)", 0, 0));
  EXPECT_EQ(reply, nullptr);
  // Added again, it registers anew.
  ASSERT_TRUE(tray.Add(png_, "Tellaro", ""));
  // A second registration shows that Add registers again after Remove.
  EXPECT_TRUE(SpinUntil([&] { return tray.HostAvailable() && watcher.registered().size() == 2; }));
}

}  // namespace
}  // namespace tellaro::platform
