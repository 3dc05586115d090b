/*
 * Maps each kit window onto an undecorated, app-painted GTK top-level and turns GDK signals into
 * the kit's Windows-style messages sent to the owning CWindowWnd, while GtkBackend supplies the
 * GLib main loop, idle-posted tasks, monitor work areas, a monotonic clock and the clipboard.
 * GtkNativeWindow keeps its own copy of the bounds, updated both by SetBounds and by configure
 * events, and reshapes itself and notifies the kit only when the size changes. Timers are GLib
 * timeout sources keyed by kit timer id, each carrying a heap TimerData that GLib frees when the
 * source is removed. Handlers that send more than one message hold a copy of alive_ and stop once
 * a message has destroyed the window.
 */
#include "ui/kit/gtk_backend.h"

#include <cmath>
#include <map>
#include <optional>
#include <string>

#include "ui/kit/gtk_accessible.h"
#include "ui/kit/gtk_keys.h"
#include "ui/kit/image.h"
#include "ui/kit/window.h"

namespace tellaro::kit {
namespace {

// GDK_MOD1_MASK is taken as Alt; any other modifier bit, such as Super, is dropped.
LPARAM Modifiers(guint state) {
  LPARAM m = 0;
  if (state & GDK_SHIFT_MASK) m |= KEYMOD_SHIFT;
  if (state & GDK_CONTROL_MASK) m |= KEYMOD_CONTROL;
  if (state & GDK_MOD1_MASK) m |= KEYMOD_ALT;
  return m;
}

// Any hit code not listed, HTBOTTOMRIGHT included, gives the south-east edge.
GdkWindowEdge EdgeOf(LRESULT hit) {
  switch (hit) {
    case HTLEFT: return GDK_WINDOW_EDGE_WEST;
    case HTRIGHT: return GDK_WINDOW_EDGE_EAST;
    case HTTOP: return GDK_WINDOW_EDGE_NORTH;
    case HTTOPLEFT: return GDK_WINDOW_EDGE_NORTH_WEST;
    case HTTOPRIGHT: return GDK_WINDOW_EDGE_NORTH_EAST;
    case HTBOTTOM: return GDK_WINDOW_EDGE_SOUTH;
    case HTBOTTOMLEFT: return GDK_WINDOW_EDGE_SOUTH_WEST;
    default: return GDK_WINDOW_EDGE_SOUTH_EAST;
  }
}

}  // namespace

// window_ is a reference that every signal handler uses, so the CWindowWnd must outlive this
// object.
class GtkNativeWindow final : public NativeWindow {
 public:
  GtkNativeWindow(CWindowWnd& window, const Rect& bounds) : window_(window), bounds_(bounds) {
    widget_ = NewAccessibleWindow(&window_);
    // Gives this object its own reference, dropped by the last unref in the destructor after
    // gtk_widget_destroy, so widget_ stays a valid pointer until then.
    g_object_ref_sink(widget_);
    GtkWindow* w = GTK_WINDOW(widget_);
    gtk_window_set_decorated(w, FALSE);
    gtk_widget_set_app_paintable(widget_, TRUE);
    // With an RGBA visual, transparent pixels such as rounded corners are see-through under a
    // compositor; without one the default visual stays.
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget_)))
      gtk_widget_set_visual(widget_, visual);
    gtk_widget_add_events(widget_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                       GDK_LEAVE_NOTIFY_MASK | GDK_SCROLL_MASK | GDK_KEY_PRESS_MASK |
                                       GDK_STRUCTURE_MASK | GDK_FOCUS_CHANGE_MASK);
    // Width and height are clamped to at least 1, since gtk_window_resize refuses zero sizes.
    gtk_window_move(w, bounds.left, bounds.top);
    gtk_window_resize(w, std::max(1, bounds.Width()), std::max(1, bounds.Height()));
    // Committed input-method text arrives through OnCommit; the context gets its client window
    // only in OnRealize, once a GdkWindow exists.
    im_ = gtk_im_multicontext_new();
    g_signal_connect(im_, "commit", G_CALLBACK(OnCommit), this);
    g_signal_connect(widget_, "draw", G_CALLBACK(OnDraw), this);
    g_signal_connect(widget_, "button-press-event", G_CALLBACK(OnButtonPress), this);
    g_signal_connect(widget_, "button-release-event", G_CALLBACK(OnButtonRelease), this);
    g_signal_connect(widget_, "motion-notify-event", G_CALLBACK(OnMotion), this);
    g_signal_connect(widget_, "leave-notify-event", G_CALLBACK(OnLeave), this);
    g_signal_connect(widget_, "scroll-event", G_CALLBACK(OnScroll), this);
    g_signal_connect(widget_, "key-press-event", G_CALLBACK(OnKeyPress), this);
    g_signal_connect(widget_, "configure-event", G_CALLBACK(OnConfigure), this);
    g_signal_connect(widget_, "delete-event", G_CALLBACK(OnDelete), this);
    g_signal_connect(widget_, "focus-in-event", G_CALLBACK(OnFocus), this);
    // Both directions go to one handler, which reads e->in.
    g_signal_connect(widget_, "focus-out-event", G_CALLBACK(OnFocus), this);
    g_signal_connect(widget_, "realize", G_CALLBACK(OnRealize), this);
  }

  // Order matters: alive_ turns false first so a handler still on the stack stops, signals are
  // disconnected before destroy so none reaches a dead this, and the own reference goes last.
  ~GtkNativeWindow() override {
    *alive_ = false;
    // Removing a source runs its destroy notify, which deletes the TimerData.
    for (auto& [id, source] : timers_) g_source_remove(source);
    g_signal_handlers_disconnect_by_data(widget_, this);
    g_signal_handlers_disconnect_by_data(im_, this);
    gtk_im_context_set_client_window(im_, nullptr);
    g_object_unref(im_);
    DetachAccessibleWindow(widget_);
    gtk_widget_destroy(widget_);
    g_object_unref(widget_);
  }

  GtkWindow* gtk_window() const { return GTK_WINDOW(widget_); }

  void SetTitle(std::string_view title) override { gtk_window_set_title(gtk_window(), std::string(title).c_str()); }

  void Show(bool show, bool take_focus) override {
    if (!show) {
      gtk_widget_hide(widget_);
      return;
    }
    gtk_window_set_focus_on_map(gtk_window(), take_focus);
    gtk_widget_show(widget_);
    gtk_window_move(gtk_window(), bounds_.left, bounds_.top);
    if (take_focus) gtk_window_present(gtk_window());
  }

  bool IsVisible() const override { return gtk_widget_get_visible(widget_); }
  void Minimize() override { gtk_window_iconify(gtk_window()); }
  void Unminimize() override { gtk_window_deiconify(gtk_window()); }
  Rect GetBounds() const override { return bounds_; }

  // A pure move only repositions. A size change reshapes and notifies at once, and the later
  // configure event then finds bounds_ already at the new size and does not notify again.
  void SetBounds(const Rect& bounds) override {
    bool resized = bounds.Width() != bounds_.Width() || bounds.Height() != bounds_.Height();
    bounds_ = bounds;
    gtk_window_move(gtk_window(), bounds.left, bounds.top);
    gtk_window_resize(gtk_window(), std::max(1, bounds.Width()), std::max(1, bounds.Height()));
    if (resized) {
      UpdateShape();
      window_.OnNativeBoundsChanged(bounds_);
    }
  }

  void Invalidate(const Rect& r) override { gtk_widget_queue_draw_area(widget_, r.left, r.top, r.Width(), r.Height()); }

  // Killing first makes a second SetTimer(5, 100) replace the running source and restart its
  // interval instead of leaving two.
  void SetTimer(UINT id, UINT elapse_ms) override {
    KillTimer(id);
    auto* data = new TimerData{this, id};
    timers_[id] = g_timeout_add_full(G_PRIORITY_DEFAULT, elapse_ms, OnTimer, data,
                                     [](gpointer p) { delete static_cast<TimerData*>(p); });
  }

  void KillTimer(UINT id) override {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    g_source_remove(it->second);
    timers_.erase(it);
  }

  // Maps 0..255 to 0.0..1.0, so 128 gives about 0.502.
  void SetOpacity(std::uint8_t alpha) override { gtk_widget_set_opacity(widget_, alpha / 255.0); }

  void SetRoundCorner(Size corner) override {
    if (corner == corner_) return;
    corner_ = corner;
    UpdateShape();
  }

  // Each side is clamped to at least 1 pixel.
  void SetMinSize(Size size) override {
    GdkGeometry hints{};
    hints.min_width = std::max(1, size.cx);
    hints.min_height = std::max(1, size.cy);
    gtk_window_set_geometry_hints(gtk_window(), nullptr, &hints, GDK_HINT_MIN_SIZE);
  }

  // Setting the text (also to none) asks GTK again, so a tip on screen
  // changes or goes away with the control under the pointer.
  void SetToolTip(std::string_view text) override {
    gtk_widget_set_tooltip_text(widget_, text.empty() ? nullptr : std::string(text).c_str());
  }

  // Before realize there is no GdkWindow and the call is ignored, not remembered; kArrow and any
  // other cursor pass null, which restores the default.
  void SetCursor(Cursor cursor) override {
    GdkWindow* window = gtk_widget_get_window(widget_);
    if (!window) return;
    const char* name = cursor == Cursor::kHand ? "pointer" : cursor == Cursor::kText ? "text" : nullptr;
    GdkCursor* shape = name ? gdk_cursor_new_from_name(gdk_window_get_display(window), name) : nullptr;
    gdk_window_set_cursor(window, shape);
    if (shape) g_object_unref(shape);
  }

  // The drag starts only once the pointer moves: a drag begun at the first
  // press of a double click would put the window back where it was after
  // the double click maximised it.
  void BeginMoveDrag(Point screen) override { pending_move_ = screen; }

  // Uses the button and time of the last press, recorded by OnButtonPress.
  void BeginResizeDrag(LRESULT hit, Point screen) override {
    gtk_window_begin_resize_drag(gtk_window(), EdgeOf(hit), static_cast<gint>(press_button_), screen.x, screen.y,
                                 press_time_);
  }

  void* DesktopHandle() override { return widget_; }

 private:
  // Owned by its GLib source; id tells OnTimer which kit timer fired.
  struct TimerData {
    GtkNativeWindow* self;
    UINT id;
  };

  // Without a compositor the transparent corners would show black, so the
  // window's shape itself is rounded.
  void UpdateShape() {
    // Acts only once realized and only without a compositor.
    GdkWindow* gdk = gtk_widget_get_window(widget_);
    if (!gdk || gdk_screen_is_composited(gtk_widget_get_screen(widget_))) return;
    const int w = bounds_.Width(), h = bounds_.Height();
    // The corner size is the full ellipse, so each radius is half of it; the shape is dropped when
    // a radius is zero or the window is too small for two corners.
    const double rx = corner_.cx / 2.0, ry = corner_.cy / 2.0;
    if (rx <= 0 || ry <= 0 || w < 2 * rx || h < 2 * ry) {
      gdk_window_shape_combine_region(gdk, nullptr, 0, 0);
      return;
    }
    cairo_region_t* region = cairo_region_create();
    for (int y = 0; y < h; ++y) {
      double dy = 0;
      // dy is the distance from a pixel row's centre into the top or bottom corner band; rows
      // between the bands keep inset 0.
      if (y < ry) dy = ry - (y + 0.5);
      else if (y >= h - ry) dy = (y + 0.5) - (h - ry);
      double inset = 0;
      // Inset follows the ellipse: with 8x8 corners (rx = ry = 4), row 0 has dy = 3.5, sqrt(1 -
      // 12.25/16) ≈ 0.484, inset ≈ 2.06, rounded to 2, so the row spans w - 4 pixels; row 3 has dy
      // = 0.5 and inset ≈ 0.03, rounded to 0.
      if (dy > 0) inset = rx - rx * std::sqrt(std::max(0.0, 1.0 - (dy * dy) / (ry * ry)));
      cairo_rectangle_int_t row{static_cast<int>(inset + 0.5), y, w - 2 * static_cast<int>(inset + 0.5), 1};
      cairo_region_union_rectangle(region, &row);
    }
    gdk_window_shape_combine_region(gdk, region, 0, 0);
    cairo_region_destroy(region);
  }

  // Returning CONTINUE keeps the timer repeating until KillTimer or the destructor removes it.
  static gboolean OnTimer(gpointer p) {
    auto* data = static_cast<TimerData*>(p);
    data->self->window_.SendMessage(WM_TIMER, data->id, 0);
    return G_SOURCE_CONTINUE;
  }

  // UpdateShape returned early before realize for lack of a GdkWindow, so the shape is applied
  // here.
  static void OnRealize(GtkWidget*, GtkNativeWindow* self) {
    gtk_im_context_set_client_window(self->im_, gtk_widget_get_window(self->widget_));
    self->UpdateShape();
  }

  static gboolean OnDraw(GtkWidget*, cairo_t* cr, GtkNativeWindow* self) {
    double x1, y1, x2, y2;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    // Left and top are truncated and right and bottom rounded up, so partly covered pixels are
    // included: extents 10.2..20.3 give 10..21.
    Rect clip{static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2 + 0.999), static_cast<int>(y2 + 0.999)};
    // The cairo context and the clip rectangle are valid only during this send.
    self->window_.SendMessage(WM_PAINT, reinterpret_cast<WPARAM>(cr), reinterpret_cast<LPARAM>(&clip));
    AnnounceAccessibleChanges(self->widget_);
    // TRUE stops any other draw handler from painting over the kit's output.
    return TRUE;
  }

  static gboolean OnButtonPress(GtkWidget*, GdkEventButton* e, GtkNativeWindow* self) {
    // Other buttons propagate; any handled press cancels a pending title move.
    if (e->button != 1 && e->button != 3) return FALSE;
    self->pending_move_.reset();
    // A triple-click event is swallowed, so the kit never sees a third-click press.
    if (e->type == GDK_3BUTTON_PRESS) return TRUE;
    self->press_button_ = e->button;
    self->press_time_ = e->time;
    // Grabbing focus sends later key events to this widget.
    gtk_widget_grab_focus(self->widget_);
    self->window_.OnNativeButtonDown({static_cast<int>(e->x), static_cast<int>(e->y)}, e->type == GDK_2BUTTON_PRESS,
                                     e->button == 3);
    return TRUE;
  }

  static gboolean OnButtonRelease(GtkWidget*, GdkEventButton* e, GtkNativeWindow* self) {
    self->pending_move_.reset();
    LPARAM at = MakeLParam(static_cast<int>(e->x), static_cast<int>(e->y));
    // The button-up handler may close the window, so the context menu is sent only if it survived;
    // it gets screen coordinates, the button-ups client ones.
    std::shared_ptr<bool> alive = self->alive_;
    if (e->button == 1) {
      self->window_.SendMessage(WM_LBUTTONUP, 0, at);
    } else if (e->button == 3) {
      self->window_.SendMessage(WM_RBUTTONUP, 0, at);
      if (*alive)
        self->window_.SendMessage(WM_CONTEXTMENU, 0,
                                  MakeLParam(static_cast<int>(e->x_root), static_cast<int>(e->y_root)));
    }
    return TRUE;
  }

  static gboolean OnMotion(GtkWidget*, GdkEventMotion* e, GtkNativeWindow* self) {
    if (const std::optional<Point> from = self->pending_move_) {
      // Motion below GTK's drag threshold from the press is swallowed, not sent as WM_MOUSEMOVE;
      // past it, the move drag starts from the original press point and the pending move ends.
      if (!gtk_drag_check_threshold(self->widget_, from->x, from->y, static_cast<gint>(e->x_root),
                                    static_cast<gint>(e->y_root)))
        return TRUE;
      self->pending_move_.reset();
      gtk_window_begin_move_drag(self->gtk_window(), static_cast<gint>(self->press_button_), from->x, from->y,
                                 e->time);
      return TRUE;
    }
    self->window_.SendMessage(WM_MOUSEMOVE, 0, MakeLParam(static_cast<int>(e->x), static_cast<int>(e->y)));
    return TRUE;
  }

  static gboolean OnLeave(GtkWidget*, GdkEventCrossing*, GtkNativeWindow* self) {
    self->window_.SendMessage(WM_MOUSELEAVE);
    // FALSE lets GTK's own crossing handling run as well.
    return FALSE;
  }

  static gboolean OnScroll(GtkWidget*, GdkEventScroll* e, GtkNativeWindow* self) {
    int delta = 0;
    // One notch is 120, up positive. A smooth delta_y of 0.5 (downward) gives -60; horizontal
    // scrolling and smooth deltas below 1/120 give 0 and propagate.
    if (e->direction == GDK_SCROLL_UP) delta = 120;
    else if (e->direction == GDK_SCROLL_DOWN) delta = -120;
    else if (e->direction == GDK_SCROLL_SMOOTH) delta = static_cast<int>(-e->delta_y * 120);
    if (delta == 0) return FALSE;
    // The delta goes as a 16-bit value in the high word of WPARAM: -120 becomes 0xFF88 there.
    self->window_.SendMessage(WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<std::uint16_t>(delta)) << 16,
                              MakeLParam(static_cast<int>(e->x), static_cast<int>(e->y)));
    return TRUE;
  }

  static gboolean OnKeyPress(GtkWidget*, GdkEventKey* e, GtkNativeWindow* self) {
    std::shared_ptr<bool> alive = self->alive_;
    // The key without modifiers, so that Shift+3 is the key "3". A keypad key
    // keeps what NumLock made of it: a digit or a cursor key.
    guint plain = e->keyval;
    if (!IsKeypadKey(e->keyval))
      gdk_keymap_translate_keyboard_state(gdk_keymap_get_for_display(gdk_window_get_display(e->window)),
                                          e->hardware_keycode, static_cast<GdkModifierType>(0), e->group, &plain,
                                          nullptr, nullptr, nullptr);
    UINT vk = VirtualKeyFromGdk(plain);
    // When the unmodified key has no virtual key, the key value as delivered is tried.
    if (vk == 0) vk = VirtualKeyFromGdk(e->keyval);
    const LPARAM mods = Modifiers(e->state);
    // F1..F12 map to consecutive codes, so VK_F1 + 3 is F4; Alt+F4 closes without a WM_KEYDOWN.
    if (vk && (mods & KEYMOD_ALT) && vk == VK_F1 + 3) {
      self->window_.SendMessage(WM_SYSCOMMAND, SC_CLOSE);  // Alt+F4
      return TRUE;
    }
    // Unnamed keys send no WM_KEYDOWN but still reach the input method; alive is checked after
    // each step that may close the window.
    if (vk) self->window_.SendMessage(WM_KEYDOWN, vk, MakeKeyLParam(mods));
    if (!*alive) return TRUE;
    // A key the input method used gives no further character here; its text comes through
    // OnCommit.
    if (gtk_im_context_filter_keypress(self->im_, e)) return TRUE;
    if (!*alive) return TRUE;
    // Keys that give control characters, as a keyboard driver would report them.
    if (vk == VK_ESCAPE || vk == VK_RETURN || vk == VK_BACK || vk == VK_TAB) self->window_.SendMessage(WM_CHAR, vk, 0);
    return TRUE;
  }

  static void OnCommit(GtkIMContext*, const gchar* text, GtkNativeWindow* self) {
    std::shared_ptr<bool> alive = self->alive_;
    // One WM_CHAR per Unicode code point, stopping as soon as a message has destroyed the window.
    for (const gchar* p = text; *p && *alive; p = g_utf8_next_char(p))
      self->window_.SendMessage(WM_CHAR, g_utf8_get_char(p), 0);
  }

  static gboolean OnConfigure(GtkWidget*, GdkEventConfigure* e, GtkNativeWindow* self) {
    Rect now{e->x, e->y, e->x + e->width, e->y + e->height};
    // Notifies only when the size differs from bounds_, which SetBounds may already have updated.
    bool resized = now.Width() != self->bounds_.Width() || now.Height() != self->bounds_.Height();
    self->bounds_ = now;
    if (resized) {
      self->UpdateShape();
      self->window_.OnNativeBoundsChanged(now);
    }
    // FALSE lets GTK's default configure handling run.
    return FALSE;
  }

  static gboolean OnDelete(GtkWidget*, GdkEvent*, GtkNativeWindow* self) {
    self->window_.SendMessage(WM_SYSCOMMAND, SC_CLOSE);
    // TRUE keeps GTK from destroying the window; SC_CLOSE lets the kit decide.
    return TRUE;
  }

  static gboolean OnFocus(GtkWidget*, GdkEventFocus* e, GtkNativeWindow* self) {
    if (e->in) gtk_im_context_focus_in(self->im_);
    else gtk_im_context_focus_out(self->im_);
    return FALSE;
  }

  CWindowWnd& window_;
  GtkWidget* widget_;
  GtkIMContext* im_;
  Rect bounds_;
  Size corner_;
  std::map<UINT, guint> timers_;
  guint press_button_ = 1;
  guint32 press_time_ = GDK_CURRENT_TIME;
  // Screen point of a press on the title that becomes a move once the pointer moves.
  std::optional<Point> pending_move_;
  // Lets a signal handler notice that the window went away while it ran.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

void GtkBackend::PrepareEnvironment() {
  // Everything is painted with Cairo in memory; without this GDK probes GLX to
  // choose visuals, which on software rendering maps the whole LLVM library and
  // doubles the resident memory of an idle phone. A user's own setting wins.
  g_setenv("GDK_GL", "disable", FALSE);
}

// Display scale comes from the primary monitor, else the first one; with no monitor the scale is
// left unchanged.
std::unique_ptr<GtkBackend> GtkBackend::Create(int* argc, char*** argv) {
  PrepareEnvironment();
  if (!gtk_init_check(argc, argv)) return nullptr;
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (monitor) SetImageScale(gdk_monitor_get_scale_factor(monitor));
  return std::unique_ptr<GtkBackend>(new GtkBackend);
}

std::unique_ptr<NativeWindow> GtkBackend::CreateNativeWindow(CWindowWnd& window, const Rect& bounds) {
  return std::make_unique<GtkNativeWindow>(window, bounds);
}

void GtkBackend::Post(std::function<void()> task) {
  // An idle source, unlike g_main_context_invoke, never runs at once on the
  // calling thread: a posted message always waits for the current handler.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer p) {
        (*static_cast<std::function<void()>*>(p))();
        // One-shot: the destroy notify then deletes the heap std::function.
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(task)), [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

void GtkBackend::Run() {
  // When Quit came before Run, the loop is never entered, since gtk_main_quit needs a running
  // loop.
  if (!quit_) gtk_main();
}

void GtkBackend::Quit(int exit_code) {
  exit_code_ = exit_code;
  quit_ = true;
  // Only a running loop is quit; gtk_main_quit ends the innermost one.
  if (gtk_main_level() > 0) gtk_main_quit();
}

Rect GtkBackend::GetWorkArea(Point point) {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, point.x, point.y);
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  // Falls back to the monitor at the point, then the primary, then the first, then a fixed
  // 1024x768 at the origin.
  if (!monitor) return {0, 0, 1024, 768};
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  return {area.x, area.y, area.x + area.width, area.y + area.height};
}

// Monotonic microseconds divided down to milliseconds.
std::uint64_t GtkBackend::NowMs() { return static_cast<std::uint64_t>(g_get_monotonic_time() / 1000); }

void GtkBackend::SetClipboardText(std::string_view text) {
  // The length is passed, so the text need not be NUL-terminated.
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.data(), static_cast<gint>(text.size()));
}

std::string GtkBackend::GetClipboardText() {
  // Waits for the owner's answer, running the main loop meanwhile.
  gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  // No text (or no owner) gives an empty string.
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

// Null for a null handle or one from another backend.
GtkWindow* GtkWindowOf(NativeWindow* hwnd) {
  auto* native = dynamic_cast<GtkNativeWindow*>(hwnd);
  return native ? native->gtk_window() : nullptr;
}

}  // namespace tellaro::kit
