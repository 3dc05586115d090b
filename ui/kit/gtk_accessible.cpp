/*
 * Exposes the kit's control tree to ATK through GTK: a GtkWindow subclass whose accessible lists
 * the root's shown items as children, and one AtkObject per control, made on demand and cached on
 * the window accessible. Each callback looks its control up in the live tree and checks its
 * serial, so an object whose control was removed or replaced answers as defunct. Subtypes add text
 * for labels, editable text for edits and a value for progress bars. A snapshot of what was last
 * reported per object lets AnnounceAccessibleChanges diff the tree and emit child, state, name,
 * text and caret events.
 */
#include "ui/kit/gtk_accessible.h"

#include <gtk/gtk-a11y.h>

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ui/kit/combo.h"
#include "ui/kit/container.h"
#include "ui/kit/control_manager.h"
#include "ui/kit/edit.h"
#include "ui/kit/keyboard_focus.h"
#include "ui/kit/label.h"
#include "ui/kit/list.h"
#include "ui/kit/list_owner.h"
#include "ui/kit/markup.h"
#include "ui/kit/option.h"
#include "ui/kit/progress.h"
#include "ui/kit/slider.h"
#include "text/utf8.h"
#include "ui/kit/window.h"

namespace tellaro::kit {
namespace {

// The widget keeps its CWindowWnd under the first key; the window accessible keeps its ObjectCache
// under the second.
constexpr const char* kWindowKey = "tellaro-kit-window";
constexpr const char* kObjectsKey = "tellaro-kit-objects";

// The widget: a plain top-level window that names its accessible type.
struct KitWindow {
  // The parent instance must come first, as GObject subclassing requires, so the widget can be
  // cast to GtkWindow.
  GtkWindow parent;
};
struct KitWindowClass {
  GtkWindowClass parent_class;
};

// The window's accessible: its children are the controls of the window's tree.
struct KitWindowAccessible {
  GtkWindowAccessible parent;
};
struct KitWindowAccessibleClass {
  GtkWindowAccessibleClass parent_class;
};

// One control's accessible. The control is looked up in the live tree before
// each use: a control removed from its window leaves a defunct object.
struct KitAccessible {
  // AtkObject first, so GObject casts and Kit() can reinterpret any of the subtypes through this
  // one layout.
  AtkObject parent;
  // Registered as a weak pointer on the window accessible, so it becomes null when that object is
  // finalized; Live then finds no manager and the object reads as defunct.
  AtkObject* window;  // weak
  CControlUI* control;
  // Copied at creation and compared in Live and AccessibleFor to tell this control from a later
  // one at the same address.
  std::uint64_t serial;  // the control's
  // Owned copy handed out by get_name; it is freed and replaced on each query and freed in
  // finalize.
  gchar* name;
};
struct KitAccessibleClass {
  AtkObjectClass parent_class;
};
// Subtypes add interfaces only.
using KitTextAccessible = KitAccessible;
using KitTextAccessibleClass = KitAccessibleClass;
using KitEditAccessible = KitAccessible;
using KitEditAccessibleClass = KitAccessibleClass;
using KitValueAccessible = KitAccessible;
using KitValueAccessibleClass = KitAccessibleClass;

// Declared ahead because the type macros further down and AccessibleFor refer to one another's
// getters.
GType kit_window_get_type();
GType kit_window_accessible_get_type();
GType kit_accessible_get_type();
GType kit_text_accessible_get_type();
GType kit_edit_accessible_get_type();
GType kit_value_accessible_get_type();

KitAccessible* Kit(gpointer object) { return reinterpret_cast<KitAccessible*>(object); }

// The window's accessible objects by control; the cache holds a reference.
using ObjectCache = std::unordered_map<CControlUI*, AtkObject*>;

// Made on first use and attached to the window accessible; its destroy notify drops the cache's
// reference on every object when that accessible is finalized or the data is replaced.
ObjectCache& CacheOf(AtkObject* window) {
  auto* cache = static_cast<ObjectCache*>(g_object_get_data(G_OBJECT(window), kObjectsKey));
  if (!cache) {
    cache = new ObjectCache;
    g_object_set_data_full(G_OBJECT(window), kObjectsKey, cache, [](gpointer data) {
      auto* objects = static_cast<ObjectCache*>(data);
      for (auto& [control, object] : *objects) g_object_unref(object);
      delete objects;
    });
  }
  return *cache;
}

// What assistive technology was last told of one object: its shown
// children, states, name, text and an edit's caret (-1 for others).
// Changes found on the next paint become events.
struct Told {
  std::vector<CControlUI*> children;
  std::vector<AtkStateType> states;
  std::string name;
  std::string text;
  int caret = -1;
};
using ToldObjects = std::unordered_map<AtkObject*, Told>;
constexpr const char* kToldKey = "tellaro-kit-told";

// Holds no references; entries are keyed by object address and erased wherever the cache drops the
// object, so a freed object's address is never diffed. The window accessible itself has an entry
// too, for its children.
ToldObjects& ToldOf(AtkObject* window) {
  auto* told = static_cast<ToldObjects*>(g_object_get_data(G_OBJECT(window), kToldKey));
  if (!told) {
    told = new ToldObjects;
    g_object_set_data_full(G_OBJECT(window), kToldKey, told,
                           [](gpointer data) { delete static_cast<ToldObjects*>(data); });
  }
  return *told;
}

// Follows window accessible to widget to the CWindowWnd stored under kWindowKey, then asks that
// window for its manager with WM_GETOBJECT. Any missing link gives null, as after
// DetachAccessibleWindow or once the weak window pointer is cleared.
CControlManagerUI* ManagerOf(AtkObject* window) {
  if (!window) return nullptr;
  GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(window));
  if (!widget) return nullptr;
  auto* kit_window = static_cast<CWindowWnd*>(g_object_get_data(G_OBJECT(widget), kWindowKey));
  if (!kit_window) return nullptr;
  return reinterpret_cast<CControlManagerUI*>(kit_window->SendMessage(WM_GETOBJECT));
}

// A full search of the root's subtree, so its cost grows with the tree; a null manager, root or
// control counts as not in the tree.
bool InTree(CControlManagerUI* manager, const CControlUI* control) {
  if (!manager || !manager->GetRoot() || !control) return false;
  return manager->GetRoot()->FindControl([control](CControlUI* c) { return c == control; }) != nullptr;
}

// The object's control while it is in its window's tree.
CControlUI* Live(gpointer object) {
  // Called first by the ATK callbacks below, so each of them pays one tree search.
  KitAccessible* self = Kit(object);
  // A control made where this object's destroyed one was is not its control.
  return InTree(ManagerOf(self->window), self->control) && self->control->Serial() == self->serial ? self->control
                                                                                                      : nullptr;
}

// Only containers have items, and hidden items are skipped, so child indexes count shown items
// only: with A shown, B hidden and C shown, C is child 1.
std::vector<CControlUI*> ShownItems(CControlUI* control) {
  std::vector<CControlUI*> items;
  auto* container = dynamic_cast<CContainerUI*>(control);
  if (!container) return items;
  for (int i = 0; i < container->GetCount(); ++i) {
    CControlUI* item = container->GetItemAt(i);
    if (item && item->IsVisible()) items.push_back(item);
  }
  return items;
}

// A button whose text opens with the {a} markup tag is reported as a link.
bool IsLink(const CControlUI* control) { return control->GetText().starts_with("{a}"); }

// A row or option of a page tab list: the list owns its rows through a body
// of its own, a layout holds its options directly.
bool IsPageTab(CControlUI* control) {
  if (auto* item = dynamic_cast<IListItemUI*>(control)) {
    auto* owner = dynamic_cast<CControlUI*>(item->GetOwner());
    return owner && owner->IsPageTabList();
  }
  return dynamic_cast<COptionUI*>(control) && control->GetParent() && control->GetParent()->IsPageTabList();
}

// Checks run in order and the first match wins, so a page tab list container is never a panel; an
// option with no group is a check box, one with a group a radio button.
AtkRole RoleOf(CControlUI* control) {
  if (control->IsPageTabList()) return ATK_ROLE_PAGE_TAB_LIST;
  if (IsPageTab(control)) return ATK_ROLE_PAGE_TAB;
  if (auto* edit = dynamic_cast<CEditUI*>(control))
    return edit->IsPasswordMode() ? ATK_ROLE_PASSWORD_TEXT : ATK_ROLE_TEXT;
  if (auto* option = dynamic_cast<COptionUI*>(control))
    return option->GetGroup().empty() ? ATK_ROLE_CHECK_BOX : ATK_ROLE_RADIO_BUTTON;
  if (dynamic_cast<CButtonUI*>(control)) return IsLink(control) ? ATK_ROLE_LINK : ATK_ROLE_PUSH_BUTTON;
  if (dynamic_cast<CSliderUI*>(control)) return ATK_ROLE_SLIDER;
  if (dynamic_cast<CProgressUI*>(control)) return ATK_ROLE_PROGRESS_BAR;
  if (dynamic_cast<IListItemUI*>(control)) return ATK_ROLE_LIST_ITEM;
  if (dynamic_cast<CComboUI*>(control)) return ATK_ROLE_COMBO_BOX;
  if (dynamic_cast<CListUI*>(control)) return ATK_ROLE_LIST;
  if (dynamic_cast<CLabelUI*>(control)) return ATK_ROLE_LABEL;
  if (dynamic_cast<CContainerUI*>(control)) return ATK_ROLE_PANEL;
  return ATK_ROLE_FILLER;
}

// Without the blanks and the colon (also the full-width one) a form's label ends with.
std::string Trimmed(std::string text) {
  // The loop repeats because colons and blanks may alternate at the end: "Name: \n" loses the
  // newline, the space and the colon in turn, leaving "Name".
  const auto blank = [](unsigned char c) { return c == ' ' || c == ':' || c == '\t' || c == '\r' || c == '\n'; };
  constexpr std::string_view kFullWidthColon = "\xEF\xBC\x9A";
  for (;;) {
    if (!text.empty() && blank(static_cast<unsigned char>(text.back())))
      text.pop_back();
    else if (text.ends_with(kFullWidthColon))
      text.resize(text.size() - kFullWidthColon.size());
    else
      break;
  }
  // Only ASCII blanks and colons are removed at the start; the full-width colon is trimmed only at
  // the end.
  std::size_t start = 0;
  while (start < text.size() && blank(static_cast<unsigned char>(text[start]))) ++start;
  return text.substr(start);
}

// What the control shows as text; a password shows nothing.
std::string ShownText(CControlUI* control) {
  // An edit's text is returned as typed, without markup stripping or trimming, so offsets match
  // what the edit holds.
  if (auto* edit = dynamic_cast<CEditUI*>(control)) return edit->IsPasswordMode() ? std::string() : edit->GetText();
  return Trimmed(StripMarkup(control->GetText()));
}

// The texts a row shows, in reading order: its buttons and links are actions, not content.
void CollectRowTexts(CControlUI* control, std::string& out) {
  // Recurses through nested layouts; a control that is neither a label nor a container adds
  // nothing, since it has no shown items. A row holding labels "Alice" and "Online" and a button
  // yields "Alice, Online".
  for (CControlUI* item : ShownItems(control)) {
    if (dynamic_cast<CButtonUI*>(item)) continue;
    if (dynamic_cast<CLabelUI*>(item)) {
      const std::string text = ShownText(item);
      if (text.empty()) continue;
      if (!out.empty()) out += ", ";
      out += text;
    } else {
      CollectRowTexts(item, out);
    }
  }
}

std::string NameOf(CControlUI* control) {
  // Precedence: an explicit accessible name, then for a container row its collected texts, for an
  // edit the label just before it, nothing for a progress bar, and otherwise the shown text.
  if (!control->GetAccessibleName().empty()) return control->GetAccessibleName();
  if (dynamic_cast<IListItemUI*>(control) && dynamic_cast<CContainerUI*>(control)) {
    std::string texts;
    CollectRowTexts(control, texts);
    return texts;
  }
  if (auto* edit = dynamic_cast<CEditUI*>(control)) {
    // A field is named by the label just before it, as a form shows it.
    auto* parent = dynamic_cast<CContainerUI*>(edit->GetParent());
    const int index = parent ? parent->GetItemIndex(edit) : -1;
    if (index > 0 && dynamic_cast<CLabelUI*>(parent->GetItemAt(index - 1)) &&
        !dynamic_cast<CButtonUI*>(parent->GetItemAt(index - 1)))
      return Trimmed(StripMarkup(parent->GetItemAt(index - 1)->GetText()));
    return {};
  }
  if (dynamic_cast<CProgressUI*>(control)) return {};
  return ShownText(control);
}

std::vector<AtkStateType> AnnouncedStates(AtkObject* object);

// The text and caret assistive technology reads of `object`; a password
// shows neither.
void ReadText(AtkObject* object, CControlUI* control, Told& told) {
  // Only text-type objects (labels and edits) fill text and caret; all others keep an empty text
  // and caret -1, so they never produce text or caret events.
  if (!G_TYPE_CHECK_INSTANCE_TYPE(object, kit_text_accessible_get_type())) return;
  told.text = ShownText(control);
  auto* edit = dynamic_cast<CEditUI*>(control);
  told.caret = edit && !edit->IsPasswordMode() ? static_cast<int>(edit->GetCaret()) : -1;
}

// Returns the cache's object without adding a reference; callers that hand it to ATK add their
// own. A cached object whose serial no longer matches is dropped and a new one made. Edits get the
// editable text type, progress bars the value type, labels that are not buttons the text type,
// everything else the base type.
AtkObject* AccessibleFor(AtkObject* window, CControlUI* control, AtkObject* parent) {
  ObjectCache& cache = CacheOf(window);
  if (auto it = cache.find(control); it != cache.end()) {
    if (Kit(it->second)->serial == control->Serial()) return it->second;
    // The address now holds a newer control (rows refilled before the cache
    // was pruned): the destroyed control's object must not speak for it.
    ToldOf(window).erase(it->second);
    g_object_unref(it->second);
    cache.erase(it);
  }
  GType type = kit_accessible_get_type();
  if (dynamic_cast<CEditUI*>(control))
    type = kit_edit_accessible_get_type();
  else if (dynamic_cast<CProgressUI*>(control))
    type = kit_value_accessible_get_type();
  else if (dynamic_cast<CLabelUI*>(control) && !dynamic_cast<CButtonUI*>(control))
    type = kit_text_accessible_get_type();
  auto* object = ATK_OBJECT(g_object_new(type, nullptr));
  KitAccessible* self = Kit(object);
  self->window = window;
  // Paired with the removal in AccessibleFinalize, so the window accessible never writes into a
  // freed object.
  g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&self->window));
  self->control = control;
  self->serial = control->Serial();
  atk_object_initialize(object, nullptr);
  atk_object_set_parent(object, parent);
  object->role = RoleOf(control);
  cache.emplace(control, object);
  // Seeding the snapshot with the present state means the next Announce reports only later
  // changes. It also creates the told map that AnnounceAccessibleChanges waits for.
  Told& told = ToldOf(window)[object];
  told.children = ShownItems(control);
  // These reads go through Live, so window, control and serial must already be set above.
  told.states = AnnouncedStates(object);
  told.name = NameOf(control);
  ReadText(object, control, told);
  return object;
}

// Forgets the objects of controls that left the tree.
void PruneCache(AtkObject* window, CControlManagerUI* manager) {
  // The predicate always returns false, forcing FindControl to visit every control. Objects whose
  // controls left the tree lose their told entry and the cache's reference; one still held by
  // assistive technology stays alive but answers as defunct.
  ObjectCache& cache = CacheOf(window);
  std::unordered_set<CControlUI*> live;
  if (manager && manager->GetRoot())
    manager->GetRoot()->FindControl([&](CControlUI* c) {
      live.insert(c);
      return false;
    });
  for (auto it = cache.begin(); it != cache.end();) {
    if (live.count(it->first)) {
      ++it;
    } else {
      ToldOf(window).erase(it->second);
      g_object_unref(it->second);
      it = cache.erase(it);
    }
  }
}

// ---- the window widget and its accessible

G_DEFINE_TYPE(KitWindow, kit_window, GTK_TYPE_WINDOW)

void kit_window_init(KitWindow*) {}

// Makes gtk_widget_get_accessible build a KitWindowAccessible for this widget.
void kit_window_class_init(KitWindowClass* klass) {
  gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), kit_window_accessible_get_type());
}

G_DEFINE_TYPE(KitWindowAccessible, kit_window_accessible, GTK_TYPE_WINDOW_ACCESSIBLE)

void kit_window_accessible_init(KitWindowAccessible*) {}

// Prunes on each count query and records the root's shown items as what the window has been told,
// so Announce diffs its children against them.
gint WindowChildCount(AtkObject* window) {
  CControlManagerUI* manager = ManagerOf(window);
  PruneCache(window, manager);
  if (!manager || !manager->GetRoot()) return 0;
  std::vector<CControlUI*> items = ShownItems(manager->GetRoot());
  const auto count = static_cast<gint>(items.size());
  ToldOf(window)[window].children = std::move(items);
  return count;
}

// Returns a new reference, as ref_child requires; out-of-range or negative indexes give null.
AtkObject* WindowChild(AtkObject* window, gint index) {
  CControlManagerUI* manager = ManagerOf(window);
  if (!manager || !manager->GetRoot() || index < 0) return nullptr;
  const std::vector<CControlUI*> items = ShownItems(manager->GetRoot());
  if (static_cast<std::size_t>(index) >= items.size()) return nullptr;
  return ATK_OBJECT(g_object_ref(AccessibleFor(window, items[static_cast<std::size_t>(index)], window)));
}

// Only the children are overridden; everything else comes from GtkWindowAccessible.
void kit_window_accessible_class_init(KitWindowAccessibleClass* klass) {
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->get_n_children = WindowChildCount;
  atk->ref_child = WindowChild;
}

// ---- a control's accessible: object, component and action

void ComponentInit(AtkComponentIface* iface);
void ActionInit(AtkActionIface* iface);

G_DEFINE_TYPE_WITH_CODE(KitAccessible, kit_accessible, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, ComponentInit)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, ActionInit))

void kit_accessible_init(KitAccessible* self) {
  self->window = nullptr;
  self->control = nullptr;
  self->name = nullptr;
}

// The weak pointer is removed only while the window accessible still exists; once it is gone, the
// pointer is already null.
void AccessibleFinalize(GObject* object) {
  KitAccessible* self = Kit(object);
  if (self->window) g_object_remove_weak_pointer(G_OBJECT(self->window), reinterpret_cast<gpointer*>(&self->window));
  g_free(self->name);
  G_OBJECT_CLASS(kit_accessible_parent_class)->finalize(object);
}

// Null for a defunct object; otherwise the returned string stays valid until the next name query
// on this object or its finalization.
const gchar* AccessibleName(AtkObject* object) {
  KitAccessible* self = Kit(object);
  CControlUI* control = Live(object);
  if (!control) return nullptr;
  g_free(self->name);
  self->name = g_strdup(NameOf(control).c_str());
  return self->name;
}

// Records the shown items counted here, so Announce reports later additions and removals against
// what assistive technology last saw.
gint AccessibleChildCount(AtkObject* object) {
  CControlUI* control = Live(object);
  if (!control) return 0;
  std::vector<CControlUI*> items = ShownItems(control);
  const auto count = static_cast<gint>(items.size());
  ToldOf(Kit(object)->window)[object].children = std::move(items);
  return count;
}

// Returns a new reference whose parent is this object; null for a defunct object or an index
// outside the shown items.
AtkObject* AccessibleChild(AtkObject* object, gint index) {
  CControlUI* control = Live(object);
  if (!control || index < 0) return nullptr;
  const std::vector<CControlUI*> items = ShownItems(control);
  if (static_cast<std::size_t>(index) >= items.size()) return nullptr;
  return ATK_OBJECT(g_object_ref(AccessibleFor(Kit(object)->window, items[static_cast<std::size_t>(index)], object)));
}

// The position among the parent's shown items, matching ref_child's indexes; -1 for a defunct
// object, the root, or a control not among its parent's shown items.
gint AccessibleIndex(AtkObject* object) {
  CControlUI* control = Live(object);
  if (!control) return -1;
  CControlUI* parent = control->GetParent();
  if (!parent) return -1;
  // The root's items are the window's children.
  const std::vector<CControlUI*> siblings = ShownItems(parent);
  const auto at = std::find(siblings.begin(), siblings.end(), control);
  return at == siblings.end() ? -1 : static_cast<gint>(at - siblings.begin());
}

// A control that left the tree reports only DEFUNCT. An option that is also a page tab gets
// checkable and checked as well as selectable and selected; list items get selectable and
// selected; edits are always single-line and editable unless read-only.
AtkStateSet* AccessibleStates(AtkObject* object) {
  AtkStateSet* states = atk_state_set_new();
  CControlUI* control = Live(object);
  if (!control) {
    atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
    return states;
  }
  CControlManagerUI* manager = control->GetManager();
  if (control->IsEnabled()) {
    atk_state_set_add_state(states, ATK_STATE_ENABLED);
    atk_state_set_add_state(states, ATK_STATE_SENSITIVE);
  }
  if (control->IsVisible()) atk_state_set_add_state(states, ATK_STATE_VISIBLE);
  if (IsShown(control)) atk_state_set_add_state(states, ATK_STATE_SHOWING);
  if (control->IsTabStop()) atk_state_set_add_state(states, ATK_STATE_FOCUSABLE);
  if (manager && manager->GetFocus() == control) atk_state_set_add_state(states, ATK_STATE_FOCUSED);
  if (auto* option = dynamic_cast<COptionUI*>(control)) {
    atk_state_set_add_state(states, ATK_STATE_CHECKABLE);
    if (option->IsSelected()) atk_state_set_add_state(states, ATK_STATE_CHECKED);
  }
  if (auto* item = dynamic_cast<IListItemUI*>(control)) {
    atk_state_set_add_state(states, ATK_STATE_SELECTABLE);
    if (item->IsSelected()) atk_state_set_add_state(states, ATK_STATE_SELECTED);
  }
  if (auto* option = dynamic_cast<COptionUI*>(control); option && IsPageTab(control)) {
    atk_state_set_add_state(states, ATK_STATE_SELECTABLE);
    if (option->IsSelected()) atk_state_set_add_state(states, ATK_STATE_SELECTED);
  }
  if (auto* edit = dynamic_cast<CEditUI*>(control)) {
    atk_state_set_add_state(states, ATK_STATE_SINGLE_LINE);
    if (!edit->IsReadOnly()) atk_state_set_add_state(states, ATK_STATE_EDITABLE);
  }
  return states;
}

void kit_accessible_class_init(KitAccessibleClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = AccessibleFinalize;
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->get_name = AccessibleName;
  atk->get_n_children = AccessibleChildCount;
  atk->ref_child = AccessibleChild;
  atk->get_index_in_parent = AccessibleIndex;
  atk->ref_state_set = AccessibleStates;
}

// Outputs are zeroed first, so a defunct object reports an empty box. The control's position is
// used as given unless screen coordinates are asked for, then the GdkWindow's origin is added:
// (10,20) in a window at (100,200) becomes (110,220).
void Extents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height, AtkCoordType coords) {
  *x = *y = *width = *height = 0;
  CControlUI* control = Live(component);
  if (!control) return;
  const Rect r = control->GetPos();
  int left = r.left, top = r.top;
  if (coords == ATK_XY_SCREEN) {
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(Kit(component)->window));
    GdkWindow* gdk_window = widget ? gtk_widget_get_window(widget) : nullptr;
    if (gdk_window) {
      gint origin_x = 0, origin_y = 0;
      gdk_window_get_origin(gdk_window, &origin_x, &origin_y);
      left += origin_x;
      top += origin_y;
    }
  }
  *x = left;
  *y = top;
  *width = r.Width();
  *height = r.Height();
}

// Only tab stops accept focus; the result reports whether focus actually landed, not just that it
// was asked for.
gboolean GrabFocus(AtkComponent* component) {
  CControlUI* control = Live(component);
  if (!control || !control->GetManager() || !control->IsTabStop()) return FALSE;
  control->GetManager()->SetFocus(control, true);
  return control->IsFocused();
}

void ComponentInit(AtkComponentIface* iface) {
  iface->get_extents = Extents;
  iface->grab_focus = GrabFocus;
}

// Buttons, combos and list items expose one action, named "click".
bool Pressable(CControlUI* control) {
  return dynamic_cast<CButtonUI*>(control) || dynamic_cast<CComboUI*>(control) || dynamic_cast<IListItemUI*>(control);
}

gint ActionCount(AtkAction* action) {
  CControlUI* control = Live(action);
  return control && Pressable(control) ? 1 : 0;
}

// A control pressed by assistive technology acts from the main loop, as a
// click does: what it opens (a modal box) must not hold up the bus's answer.
struct PendingPress {
  // A weak reference, so an object finalized before the idle callback runs is simply skipped.
  GWeakRef object;
};

// Runs once and frees the request. Live is checked again because the control may have left the
// tree since the press was queued.
gboolean PressLater(gpointer data) {
  auto* press = static_cast<PendingPress*>(data);
  if (gpointer object = g_weak_ref_get(&press->object)) {
    if (CControlUI* control = Live(object)) control->Activate();
    g_object_unref(object);
  }
  g_weak_ref_clear(&press->object);
  delete press;
  return G_SOURCE_REMOVE;
}

// Reports TRUE as soon as the press is queued; what Activate does later is not reported back.
// Disabled controls and indexes other than 0 are refused.
gboolean DoAction(AtkAction* action, gint index) {
  CControlUI* control = Live(action);
  if (index != 0 || !control || !Pressable(control) || !control->IsEnabled()) return FALSE;
  auto* press = new PendingPress;
  g_weak_ref_init(&press->object, action);
  g_idle_add(PressLater, press);
  return TRUE;
}

const gchar* ActionName(AtkAction*, gint index) { return index == 0 ? "click" : nullptr; }

void ActionInit(AtkActionIface* iface) {
  iface->get_n_actions = ActionCount;
  iface->do_action = DoAction;
  iface->get_name = ActionName;
}

// ---- text: labels and edits

void TextInit(AtkTextIface* iface);

// Edits derive from this text type, so they carry both text and editable text; the value type
// derives from the base.
G_DEFINE_TYPE_WITH_CODE(KitTextAccessible, kit_text_accessible, kit_accessible_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_TEXT, TextInit))

void kit_text_accessible_init(KitTextAccessible*) {}
void kit_text_accessible_class_init(KitTextAccessibleClass*) {}

// Offsets are in characters; an end below 0 or past the length means the end, and start is clamped
// into [0, end]. For "Näme", start 1 and end -1 give end 4, bytes 1 to 5, "äme". The result is
// newly allocated for the caller to free with g_free; a defunct object yields "".
gchar* TextBetween(AtkText* text, gint start, gint end) {
  CControlUI* control = Live(text);
  const std::string shown = control ? ShownText(control) : std::string();
  const auto length = static_cast<gint>(text::Utf8Length(shown));
  if (end < 0 || end > length) end = length;
  start = std::clamp(start, 0, end);
  const std::size_t from = text::Utf8Offset(shown, static_cast<std::size_t>(start));
  const std::size_t to = text::Utf8Offset(shown, static_cast<std::size_t>(end));
  return g_strdup(shown.substr(from, to - from).c_str());
}

gint CharacterCount(AtkText* text) {
  CControlUI* control = Live(text);
  return control ? static_cast<gint>(text::Utf8Length(ShownText(control))) : 0;
}

// Password edits and other controls report 0, so a caret never reveals a password's length.
gint CaretOffset(AtkText* text) {
  auto* edit = dynamic_cast<CEditUI*>(Live(text));
  return edit && !edit->IsPasswordMode() ? static_cast<gint>(edit->GetCaret()) : 0;
}

// Yields 0 past the end of the text or for a defunct object, since the slice is then empty.
gunichar CharacterAt(AtkText* text, gint offset) {
  gchar* one = TextBetween(text, offset, offset + 1);
  const gunichar c = *one ? g_utf8_get_char(one) : 0;
  g_free(one);
  return c;
}

void TextInit(AtkTextIface* iface) {
  iface->get_text = TextBetween;
  iface->get_character_count = CharacterCount;
  iface->get_caret_offset = CaretOffset;
  iface->get_character_at_offset = CharacterAt;
}

// ---- edits: text that assistive technology may change as typing would

void EditableTextInit(AtkEditableTextIface* iface);

G_DEFINE_TYPE_WITH_CODE(KitEditAccessible, kit_edit_accessible, kit_text_accessible_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_EDITABLE_TEXT, EditableTextInit))

void kit_edit_accessible_init(KitEditAccessible*) {}
void kit_edit_accessible_class_init(KitEditAccessibleClass*) {}

// Replaces characters 0 to the current length through UserReplace, the edit's own path for user
// changes.
void SetTextContents(AtkEditableText* text, const gchar* contents) {
  auto* edit = dynamic_cast<CEditUI*>(Live(text));
  if (edit && contents) edit->UserReplace(0, text::Utf8Length(edit->GetText()), contents);
}

// A negative length means the string runs to its terminator; otherwise length counts bytes. The
// position is clamped into [0, character count], and on return it holds the edit's caret after the
// insertion.
void InsertText(AtkEditableText* text, const gchar* inserted, gint length, gint* position) {
  auto* edit = dynamic_cast<CEditUI*>(Live(text));
  if (!edit || !inserted || !position) return;
  const std::string piece =
      length < 0 ? std::string(inserted) : std::string(inserted, static_cast<std::size_t>(length));
  const std::size_t at = std::min(static_cast<std::size_t>(std::max(0, *position)), text::Utf8Length(edit->GetText()));
  edit->UserReplace(at, at, piece);
  *position = static_cast<gint>(edit->GetCaret());
}

// A negative end means the end of the text; a negative start deletes nothing.
void DeleteText(AtkEditableText* text, gint start, gint end) {
  auto* edit = dynamic_cast<CEditUI*>(Live(text));
  const std::size_t length = edit ? text::Utf8Length(edit->GetText()) : 0;
  if (edit && start >= 0)
    edit->UserReplace(static_cast<std::size_t>(start), end < 0 ? length : static_cast<std::size_t>(end), {});
}

void EditableTextInit(AtkEditableTextIface* iface) {
  iface->set_text_contents = SetTextContents;
  iface->insert_text = InsertText;
  iface->delete_text = DeleteText;
}

// ---- sliders and progress bars: a value

void ValueInit(AtkValueIface* iface);

G_DEFINE_TYPE_WITH_CODE(KitValueAccessible, kit_value_accessible, kit_accessible_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_VALUE, ValueInit))

void kit_value_accessible_init(KitValueAccessible*) {}
void kit_value_accessible_class_init(KitValueAccessibleClass*) {}

// Only progress bars report a value; anything else reads 0. No value text is ever given.
void ValueAndText(AtkValue* value, gdouble* current, gchar** text) {
  auto* progress = dynamic_cast<CProgressUI*>(Live(value));
  if (current) *current = progress ? progress->GetValue() : 0;
  if (text) *text = nullptr;
}

// A new range for the caller, or null when the control is not a progress bar.
AtkRange* ValueRange(AtkValue* value) {
  auto* progress = dynamic_cast<CProgressUI*>(Live(value));
  return progress ? atk_range_new(progress->GetMinValue(), progress->GetMaxValue(), nullptr) : nullptr;
}

void SetValue(AtkValue* value, gdouble wanted) {
  auto* slider = dynamic_cast<CSliderUI*>(Live(value));
  if (!slider || !slider->IsEnabled()) return;
  // Adding 0.5 before truncating rounds positive values to nearest: 41.6 becomes 42. The
  // notification lets listeners of the slider's notifications see the change.
  slider->SetValue(static_cast<int>(wanted + 0.5));
  if (CControlManagerUI* manager = slider->GetManager()) manager->SendNotify(slider, "valuechanged");
}

void ValueInit(AtkValueIface* iface) {
  iface->get_value_and_text = ValueAndText;
  iface->get_range = ValueRange;
  iface->set_value = SetValue;
}

// Only these states are snapshotted and compared, so changes to others such as visible or
// focusable raise no events.
constexpr AtkStateType kAnnouncedStates[] = {ATK_STATE_ENABLED, ATK_STATE_SHOWING,  ATK_STATE_FOCUSED,
                                             ATK_STATE_CHECKED, ATK_STATE_SELECTED, ATK_STATE_EDITABLE};

// Reads through ref_state_set, i.e. AccessibleStates, keeping the states that are on in the order
// of kAnnouncedStates.
std::vector<AtkStateType> AnnouncedStates(AtkObject* object) {
  std::vector<AtkStateType> on;
  AtkStateSet* states = atk_object_ref_state_set(object);
  for (AtkStateType state : kAnnouncedStates)
    if (atk_state_set_contains_state(states, state)) on.push_back(state);
  g_object_unref(states);
  return on;
}

// The one stretch where `was` and `now` differ becomes a removal and an
// insertion, in characters, so a screen reader can echo what was typed.
void AnnounceTextChange(AtkObject* object, const std::string& was, const std::string& now) {
  const auto continuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
  // For "cat" to "cart": the common prefix is 2 bytes ("ca") and the suffix 1 ("t"), so nothing is
  // removed and "r" is inserted at 2.
  std::size_t prefix = 0;
  while (prefix < was.size() && prefix < now.size() && was[prefix] == now[prefix]) ++prefix;
  // If the byte after the prefix is a continuation byte in either string, the prefix ends inside a
  // character and is backed off to its start: "é" against "è" share their first byte, but the
  // prefix drops to 0 and the whole character is replaced.
  while (prefix > 0 && ((prefix < was.size() && continuation(was[prefix])) ||
                        (prefix < now.size() && continuation(now[prefix]))))
    --prefix;
  // The suffix is bounded by what is left after the prefix, so the two never overlap; it too is
  // backed off so it starts on a character boundary.
  std::size_t suffix = 0;
  while (suffix < was.size() - prefix && suffix < now.size() - prefix &&
         was[was.size() - 1 - suffix] == now[now.size() - 1 - suffix])
    ++suffix;
  while (suffix > 0 && continuation(was[was.size() - suffix])) --suffix;
  // The event position counts characters in the prefix, not bytes.
  const auto position = static_cast<gint>(text::Utf8Length(was.substr(0, prefix)));
  const std::string removed = was.substr(prefix, was.size() - suffix - prefix);
  const std::string inserted = now.substr(prefix, now.size() - suffix - prefix);
  const auto length = [](const std::string& piece) { return static_cast<gint>(text::Utf8Length(piece)); };
  // Removal is sent before insertion, so a replaced stretch reads as delete then type at the same
  // position.
  if (!removed.empty()) g_signal_emit_by_name(object, "text-remove", position, length(removed), removed.c_str());
  if (!inserted.empty()) g_signal_emit_by_name(object, "text-insert", position, length(inserted), inserted.c_str());
}

// Tells assistive technology what changed in the objects it has seen.
void Announce(AtkObject* window, CControlManagerUI* manager) {
  // Pruning first forgets controls that left the tree, so children signalled as removed below are
  // only those whose objects are still cached, such as items that were hidden.
  PruneCache(window, manager);
  ToldObjects& told = ToldOf(window);
  std::vector<AtkObject*> objects;
  for (auto& [object, was] : told) objects.push_back(object);
  for (AtkObject* object : objects) {
    // Events call back into this file, which may add or forget objects: work on a copy.
    auto found = told.find(object);
    if (found == told.end()) continue;
    const Told was = found->second;
    // The window's own entry is compared for children only; its control is the root.
    const bool is_window = object == window;
    CControlUI* control = is_window ? manager->GetRoot() : Live(object);
    if (!control) continue;
    Told now{ShownItems(control), {}, {}, {}, -1};
    if (!is_window) {
      now.states = AnnouncedStates(object);
      now.name = NameOf(control);
      ReadText(object, control, now);
    }
    // Stored before any signal goes out, so handlers that call back here see the new snapshot.
    told[object] = now;
    if (now.children != was.children) {
      // Walks the old list from the end, giving each index as it was before removal: [A,B,C]
      // becoming [A,C] removes index 1 with B's object.
      for (std::size_t i = was.children.size(); i-- > 0;) {
        CControlUI* gone = was.children[i];
        if (std::find(now.children.begin(), now.children.end(), gone) != now.children.end()) continue;
        auto cached = CacheOf(window).find(gone);
        if (cached != CacheOf(window).end())
          g_signal_emit_by_name(object, "children-changed::remove", static_cast<guint>(i), cached->second);
      }
      // Indexes are positions in the new list; AccessibleFor makes and seeds objects for new
      // children, so they are diffed from the next Announce on.
      for (std::size_t i = 0; i < now.children.size(); ++i) {
        CControlUI* added = now.children[i];
        if (std::find(was.children.begin(), was.children.end(), added) != was.children.end()) continue;
        g_signal_emit_by_name(object, "children-changed::add", static_cast<guint>(i),
                              AccessibleFor(window, added, object));
      }
    }
    if (is_window) continue;
    for (AtkStateType state : kAnnouncedStates) {
      const bool before = std::find(was.states.begin(), was.states.end(), state) != was.states.end();
      const bool after = std::find(now.states.begin(), now.states.end(), state) != now.states.end();
      if (before != after) atk_object_notify_state_change(object, state, after);
    }
    if (now.name != was.name) g_object_notify(G_OBJECT(object), "accessible-name");
    if (now.text != was.text) AnnounceTextChange(object, was.text, now.text);
    // Only edits that are not passwords have a caret of 0 or more, so only they raise caret
    // events.
    if (now.caret >= 0 && now.caret != was.caret) g_signal_emit_by_name(object, "text-caret-moved", now.caret);
  }
}

}  // namespace

// Does nothing until the told map exists, that is until some accessible object or the window's
// children have been asked for, so windows never queried skip the diff.
void AnnounceAccessibleChanges(GtkWidget* widget) {
  AtkObject* window = gtk_widget_get_accessible(widget);
  if (!window || !g_object_get_data(G_OBJECT(window), kToldKey)) return;
  if (CControlManagerUI* manager = ManagerOf(window); manager && manager->GetRoot()) Announce(window, manager);
}

// The widget's accessible is a KitWindowAccessible, and the stored CWindowWnd is what ManagerOf
// reads to find the control tree.
GtkWidget* NewAccessibleWindow(CWindowWnd* window) {
  GtkWidget* widget = GTK_WIDGET(g_object_new(kit_window_get_type(), "type", GTK_WINDOW_TOPLEVEL, nullptr));
  g_object_set_data(G_OBJECT(widget), kWindowKey, window);
  return widget;
}

// Afterwards ManagerOf finds no manager, so the window reports no children and every control
// object answers as defunct.
void DetachAccessibleWindow(GtkWidget* widget) { g_object_set_data(G_OBJECT(widget), kWindowKey, nullptr); }

}  // namespace tellaro::kit
