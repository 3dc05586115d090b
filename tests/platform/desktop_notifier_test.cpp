/*
 * Tests the D-Bus desktop notifier against a fake notification server on a private bus. Each test
 * opens two connections: the notifier talks on one, and FakeServer owns the notifications name on
 * the other. FakeServer records every Notify and CloseNotification call and hands out ids from 41
 * upward. Tests emit the server's ActionInvoked and NotificationClosed signals by hand, then spin
 * with SpinUntil until the notifier's end or call-action handlers have run. Since the first id
 * handed out is 41, tests address the first notification shown by that number.
 */
#include "platform/dbus/desktop_notifier.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include <string>
#include <vector>

#include "private_bus.h"

namespace tellaro::platform {
namespace {

using testing::OwnName;
using testing::PrivateBus;
using testing::SpinUntil;

// Introspection data for the fake's two methods; the argument order of Notify must match the
// format string OnCall unpacks it with.
constexpr const char* kServerXml = R"xml(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
  </interface>
</node>)xml";

// A desktop's notification server: hands out ids from 41 on and remembers
// what it was asked.
class FakeServer {
 public:
  // What one Notify call carried; the third string and the a{sv} dictionary are not kept.
  struct Notification {
    std::string app;
    guint32 replaces = 0;
    std::string summary;
    std::string body;
    std::vector<std::string> actions;
    gint32 timeout = 0;
  };

  explicit FakeServer(GDBusConnection* connection) : connection_(connection) {
    node_ = g_dbus_node_info_new_for_xml(kServerXml, nullptr);
    // Static so that the vtable outlives the registration; only method calls are handled, with no
    // property getter or setter.
    static const GDBusInterfaceVTable kVTable = {&FakeServer::OnCall, nullptr, nullptr, {}};
    object_id_ = g_dbus_connection_register_object(connection_, "/org/freedesktop/Notifications",
                                                   node_->interfaces[0], &kVTable, this, nullptr, nullptr);
    // SetUp asserts on owned_; without the name, the notifier's calls would reach no server.
    owned_ = OwnName(connection_, "org.freedesktop.Notifications");
  }
  // Unregisters before freeing node_, whose interface info the registration was made with.
  ~FakeServer() {
    g_dbus_connection_unregister_object(connection_, object_id_);
    g_dbus_node_info_unref(node_);
  }

  bool owned() const { return owned_; }
  const std::vector<Notification>& notified() const { return notified_; }
  const std::vector<guint32>& closed() const { return closed_; }

  // A null destination broadcasts the signal, so the notifier receives it on its own connection as
  // it would from a real server.
  void Emit(const char* signal, GVariant* params) {
    g_dbus_connection_emit_signal(connection_, nullptr, "/org/freedesktop/Notifications",
                                  "org.freedesktop.Notifications", signal, params, nullptr);
  }

 private:
  // Any method other than CloseNotification is treated as Notify.
  static void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                     GVariant* params, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakeServer*>(data);
    if (std::string_view(method) == "CloseNotification") {
      guint32 id = 0;
      g_variant_get(params, "(u)", &id);
      self->closed_.push_back(id);
      g_dbus_method_invocation_return_value(invocation, nullptr);
      // The reply goes out before the signal, and the signal carries reason 3, which the end cases
      // map to kClosed.
      self->Emit("NotificationClosed", g_variant_new("(uu)", id, 3u));
      return;
    }
    Notification n;
    const gchar *app, *summary, *body;
    GVariantIter* actions = nullptr;
    // &s borrows strings from params, so they are copied into n before the call returns; nullptr
    // skips the third string and the hints dictionary, and the actions iterator must be freed
    // afterwards.
    g_variant_get(params, "(&su&s&s&sas@a{sv}i)", &app, &n.replaces, nullptr, &summary, &body, &actions, nullptr,
                  &n.timeout);
    n.app = app;
    n.summary = summary;
    n.body = body;
    const gchar* action = nullptr;
    while (g_variant_iter_loop(actions, "&s", &action)) n.actions.emplace_back(action);
    g_variant_iter_free(actions);
    self->notified_.push_back(n);
    // A replacing call keeps its id, so a balloon shown over 41 gets 41 back; otherwise ids count
    // up, 41 then 42.
    const guint32 id = n.replaces != 0 ? n.replaces : self->next_id_++;
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
  }

  GDBusConnection* connection_;
  GDBusNodeInfo* node_ = nullptr;
  guint object_id_ = 0;
  bool owned_ = false;
  guint32 next_id_ = 41;
  std::vector<Notification> notified_;
  std::vector<guint32> closed_;
};

class DesktopNotifierTest : public ::testing::Test {
 protected:
  // The app and desk connections are separate clients of one private bus, so the notifier's calls
  // and the server's signals really cross the bus.
  void SetUp() override {
    ASSERT_TRUE(bus_.Running());
    app_ = bus_.Connect();
    desk_ = bus_.Connect();
    ASSERT_NE(app_, nullptr);
    ASSERT_NE(desk_, nullptr);
    server_ = std::make_unique<FakeServer>(desk_);
    ASSERT_TRUE(server_->owned());
    notifier_ = std::make_unique<DesktopNotifier>(app_);
    notifier_->SetEndHandler([this](BalloonEnd how) { ends_.push_back(how); });
  }
  void TearDown() override {
    // The notifier goes first, while the server it may still talk to exists; connections are
    // released last.
    notifier_.reset();
    server_.reset();
    if (app_) g_object_unref(app_);
    if (desk_) g_object_unref(desk_);
  }

  // Shows a balloon and waits until the server has handed out its id.
  void ShowAndWait(const char* title, const char* text) {
    // Counting from the current size lets the helper follow earlier notifications; Up() is awaited
    // because the id is known only once the server's reply is handled.
    const size_t before = server_->notified().size();
    ASSERT_TRUE(notifier_->Show(title, text, 3000));
    ASSERT_TRUE(SpinUntil([&] { return server_->notified().size() == before + 1 && notifier_->Up(); }));
  }

  PrivateBus bus_;
  GDBusConnection* app_ = nullptr;
  GDBusConnection* desk_ = nullptr;
  std::unique_ptr<FakeServer> server_;
  std::unique_ptr<DesktopNotifier> notifier_;
  std::vector<BalloonEnd> ends_;
};

TEST_F(DesktopNotifierTest, SendsTitleTextAndTimeout) {
  // Angle brackets are escaped in the body, while \r\n stays as it is.
  ShowAndWait("Tellaro", "alice <b>Online</b>\r\n");
  const FakeServer::Notification& n = server_->notified().at(0);
  EXPECT_EQ(n.app, "Tellaro");
  EXPECT_EQ(n.replaces, 0u);
  EXPECT_EQ(n.summary, "Tellaro");
  // Markup-capable servers must show the text as it is.
  EXPECT_EQ(n.body, "alice &lt;b&gt;Online&lt;/b&gt;\r\n");
  EXPECT_EQ(n.timeout, 3000);
  // Even a plain balloon carries the default action, labelled Tellaro.
  EXPECT_EQ(n.actions, (std::vector<std::string>{"default", "Tellaro"}));
}

TEST_F(DesktopNotifierTest, ANewBalloonReplacesTheOneUp) {
  ShowAndWait("Tellaro", "first");
  ShowAndWait("Tellaro", "second");
  // The second Show names the first notification's id 41, so the server replaces it instead of
  // adding a new one.
  EXPECT_EQ(server_->notified().at(1).replaces, 41u);
}

struct EndCase {
  const char* signal;
  guint32 reason;  // for NotificationClosed
  BalloonEnd expected;
};

// Lets gtest print a failing parameter as its signal and reason.
void PrintTo(const EndCase& c, std::ostream* out) { *out << c.signal << " " << c.reason; }

class DesktopNotifierEndTest : public DesktopNotifierTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(DesktopNotifierEndTest, ReportsHowTheBalloonEnded) {
  ShowAndWait("Tellaro", "text");
  const EndCase& c = GetParam();
  // A signal about another notification is none of ours.
  server_->Emit("NotificationClosed", g_variant_new("(uu)", 99u, 1u));
  if (std::string_view(c.signal) == "ActionInvoked") server_->Emit(c.signal, g_variant_new("(us)", 41u, "default"));
  else server_->Emit(c.signal, g_variant_new("(uu)", 41u, c.reason));
  ASSERT_TRUE(SpinUntil([&] { return !ends_.empty(); }));
  EXPECT_EQ(ends_, std::vector<BalloonEnd>{c.expected});
}

// Reason 1 counts as timed out, 2 and 3 as closed; the click case passes reason 0, which the
// ActionInvoked branch never sends.
INSTANTIATE_TEST_SUITE_P(Ends, DesktopNotifierEndTest,
                         ::testing::Values(EndCase{"ActionInvoked", 0, BalloonEnd::kClicked},
                                           EndCase{"NotificationClosed", 1, BalloonEnd::kTimedOut},
                                           EndCase{"NotificationClosed", 2, BalloonEnd::kClosed},
                                           EndCase{"NotificationClosed", 3, BalloonEnd::kClosed}));

TEST_F(DesktopNotifierTest, AClickClosesTheBalloonOnce) {
  ShowAndWait("Tellaro", "text");
  server_->Emit("ActionInvoked", g_variant_new("(us)", 41u, "default"));
  int closed_signals = 0;
  // Subscribed on the app's connection to count the NotificationClosed broadcasts that reach the
  // notifier's side.
  const guint subscription = g_dbus_connection_signal_subscribe(
      app_, nullptr, "org.freedesktop.Notifications", "NotificationClosed", nullptr, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer count) {
        ++*static_cast<int*>(count);
      },
      &closed_signals, nullptr);
  ASSERT_TRUE(SpinUntil([&] { return server_->closed().size() == 1 && closed_signals == 1; }));
  g_dbus_connection_signal_unsubscribe(app_, subscription);
  // Drains pending main-loop work so a late NotificationClosed is delivered before ends_ is
  // checked.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(server_->closed()[0], 41u);
  // The server's closing signal that followed is not a second end.
  EXPECT_EQ(ends_, std::vector<BalloonEnd>{BalloonEnd::kClicked});
  EXPECT_FALSE(notifier_->Up());
}

TEST_F(DesktopNotifierTest, CloseAsksTheServer) {
  ShowAndWait("Tellaro", "text");
  notifier_->Close();
  ASSERT_TRUE(SpinUntil([&] { return !ends_.empty(); }));
  EXPECT_EQ(server_->closed(), std::vector<guint32>{41u});
  EXPECT_EQ(ends_, std::vector<BalloonEnd>{BalloonEnd::kClosed});
}

// Nobody owns the notifications name here, so the Notify call fails; Show still returns true and
// the balloon then ends as closed.
TEST(DesktopNotifierNoServer, AFailedCallEndsTheBalloon) {
  PrivateBus bus;
  ASSERT_TRUE(bus.Running());
  GDBusConnection* connection = bus.Connect();
  ASSERT_NE(connection, nullptr);
  {
    // Scoped so the notifier is destroyed before its connection is released.
    DesktopNotifier notifier(connection);
    std::vector<BalloonEnd> ends;
    notifier.SetEndHandler([&](BalloonEnd how) { ends.push_back(how); });
    EXPECT_TRUE(notifier.Show("Tellaro", "text", 3000));
    ASSERT_TRUE(SpinUntil([&] { return !ends.empty(); }));
    EXPECT_EQ(ends, std::vector<BalloonEnd>{BalloonEnd::kClosed});
  }
  g_object_unref(connection);
}

struct CallActionCase {
  bool missed;         // the missed call's notification, else the ringing one's
  const char* action;  // the key the server reports
  std::optional<CallAction> expected;
};

void PrintTo(const CallActionCase& c, std::ostream* out) { *out << (c.missed ? "missed " : "ringing ") << c.action; }

class DesktopNotifierCallTest : public DesktopNotifierTest, public ::testing::WithParamInterface<CallActionCase> {};

TEST_P(DesktopNotifierCallTest, AChoiceOnACallsNotificationIsToldAndClosesIt) {
  const CallActionCase& c = GetParam();
  std::vector<CallAction> chosen;
  notifier_->SetCallActionHandler([&](CallAction action) { chosen.push_back(action); });
  // The missed call's notification passes empty button labels; the ringing one passes Answer and
  // Decline.
  if (c.missed) notifier_->ShowMissedCall({"Missed Call", "Bob 604", "", ""});
  else notifier_->ShowIncomingCall({"Incoming Call", "Bob 604", "Answer", "Decline"});
  ASSERT_TRUE(SpinUntil([&] { return server_->notified().size() == 1; }));
  const FakeServer::Notification& n = server_->notified()[0];
  EXPECT_EQ(n.body, "Bob 604");
  EXPECT_EQ(n.timeout, 0) << "a call's notification stays until it is withdrawn";
  const std::vector<std::string> missed_actions{"default", "Tellaro"};
  // Action keys alternate with their labels; the ringing notification adds answer and decline
  // after the default.
  const std::vector<std::string> ringing_actions{"default", "Tellaro", "answer", "Answer", "decline", "Decline"};
  EXPECT_EQ(n.actions, c.missed ? missed_actions : ringing_actions);
  // A balloon beside it is a notification of its own.
  ShowAndWait("Tellaro", "balloon");
  // With replaces 0 the balloon gets id 42 and leaves the call's notification 41 up.
  EXPECT_EQ(server_->notified()[1].replaces, 0u);

  // Id 41 is the call's notification, shown first; the balloon beside it is 42.
  server_->Emit("ActionInvoked", g_variant_new("(us)", 41u, c.action));
  if (c.expected) {
    ASSERT_TRUE(SpinUntil([&] { return !chosen.empty() && server_->closed().size() == 1; }));
    EXPECT_EQ(chosen, std::vector<CallAction>{*c.expected});
    EXPECT_EQ(server_->closed()[0], 41u);
  } else {
    // Withdrawing afterwards still reaches the right notification.
    if (c.missed) notifier_->WithdrawMissedCall();
    else notifier_->WithdrawIncomingCall();
    ASSERT_TRUE(SpinUntil([&] { return server_->closed().size() == 1; }));
    EXPECT_EQ(server_->closed()[0], 41u);
    EXPECT_TRUE(chosen.empty());
  }
  // Nothing here touched the balloon, so its end handler must not have fired.
  EXPECT_TRUE(ends_.empty()) << "the balloon did not end";
}

// A missed call's notification offers only the default action, so answer on it is ignored like an
// unknown key: ignored keys neither report a choice nor close the notification.
INSTANTIATE_TEST_SUITE_P(Actions, DesktopNotifierCallTest,
                         ::testing::Values(CallActionCase{false, "answer", CallAction::kAnswer},
                                           CallActionCase{false, "decline", CallAction::kDecline},
                                           CallActionCase{false, "default", CallAction::kOpen},
                                           CallActionCase{false, "unknown", std::nullopt},
                                           CallActionCase{true, "default", CallAction::kOpen},
                                           CallActionCase{true, "answer", std::nullopt}));

// The withdraw comes before the Notify reply has delivered id 41; the notifier has to remember it
// and close 41 once the id is known.
TEST_F(DesktopNotifierTest, ACallNotificationWithdrawnBeforeItsIdArrivesIsClosedOnceItDoes) {
  notifier_->ShowIncomingCall({"Incoming Call", "604", "Answer", "Decline"});
  notifier_->WithdrawIncomingCall();
  ASSERT_TRUE(SpinUntil([&] { return server_->closed().size() == 1; }));
  EXPECT_EQ(server_->closed()[0], 41u);
}

}  // namespace
}  // namespace tellaro::platform
