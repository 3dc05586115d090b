/*
 * Owns a threaded libpulse mainloop and a context connected to the sound server, and answers
 * questions about the server's devices. Each query takes the mainloop lock, starts an operation
 * whose callback signals the mainloop, and blocks in WaitLocked until the operation finishes or
 * kAnswerLimit passes. A single timeout marks the session stalled: from then on WaitLocked and Ok
 * fail at once without waiting. Devices puts a "default" entry first, then sinks and the sources
 * that are not monitors; WatchDevices reports newly added sinks and sources on libpulse's thread.
 */
#include "stack/pulse_session.h"

#include <cstdint>
#include <utility>

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/proplist.h>
#include <pulse/rtclock.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>

#include "stack/device_name.h"

namespace tellaro::stack {

namespace {

constexpr char kDefaultName[] = "default";

// The context's state callback: wakes whichever thread waits, so the constructor's wait rechecks
// the state.
void SignalMainloop(pa_context*, void* user) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(user), 0); }

// Ready or failed both end the constructor's wait; Ok tells them apart later.
bool Finished(pa_context_state_t state) { return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state); }

// Collects a device list; the call back runs on libpulse's thread.
struct Listing {
  pa_threaded_mainloop* mainloop;
  std::vector<PulseDeviceEntry>* list;
};

// An end of list or an error wakes the waiting thread; each sink becomes an output-only entry
// carrying its server name.
void AddSink(pa_context*, const pa_sink_info* info, int eol, void* user) {
  auto* listing = static_cast<Listing*>(user);
  if (eol != 0 || info == nullptr) {
    pa_threaded_mainloop_signal(listing->mainloop, 0);
    return;
  }
  listing->list->push_back(
      {{CutDeviceName(info->description), 0, info->channel_map.channels, info->sample_spec.rate}, info->name});
}

void AddSource(pa_context*, const pa_source_info* info, int eol, void* user) {
  auto* listing = static_cast<Listing*>(user);
  if (eol != 0 || info == nullptr) {
    pa_threaded_mainloop_signal(listing->mainloop, 0);
    return;
  }
  // A sink's monitor is what that sink plays, not a microphone.
  if (info->monitor_of_sink != PA_INVALID_INDEX) return;
  listing->list->push_back(
      {{CutDeviceName(info->description), info->channel_map.channels, 0, info->sample_spec.rate}, info->name});
}

struct Presence {
  pa_threaded_mainloop* mainloop;
  bool found = false;
};

// Any real entry marks the device present; only the end of the reply wakes the waiter.
template <typename Info>
void Found(pa_context*, const Info* info, int eol, void* user) {
  auto* presence = static_cast<Presence*>(user);
  if (eol == 0 && info != nullptr) presence->found = true;
  if (eol != 0) pa_threaded_mainloop_signal(presence->mainloop, 0);
}

struct Alarm {
  pa_threaded_mainloop* mainloop;
  bool rang = false;
};

// The deadline timer: marks the alarm and wakes WaitLocked's loop.
void Ring(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* user) {
  auto* alarm = static_cast<Alarm*>(user);
  alarm->rang = true;
  pa_threaded_mainloop_signal(alarm->mainloop, 0);
}

}  // namespace

// The caller holds the mainloop lock, which each wait gives up while sleeping. No timer is made
// when done already holds.
bool PulseSession::WaitLocked(const std::function<bool()>& done) const {
  if (done()) return true;
  if (stalled_) return false;
  Alarm alarm{mainloop_};
  const auto limit = std::chrono::duration_cast<std::chrono::microseconds>(kAnswerLimit).count();
  // Deadline on libpulse's monotonic clock: now plus kAnswerLimit in microseconds.
  pa_time_event* timer =
      pa_context_rttime_new(context_, pa_rtclock_now() + static_cast<pa_usec_t>(limit), &Ring, &alarm);
  if (timer == nullptr) return false;
  while (!done() && !alarm.rang) pa_threaded_mainloop_wait(mainloop_);
  pa_mainloop_api* api = pa_threaded_mainloop_get_api(mainloop_);
  // Freed before returning because Ring writes to alarm, which lives on this stack frame.
  api->time_free(timer);
  // Checked again: the answer and the alarm can both come before the loop looks.
  if (done()) return true;
  stalled_ = true;
  return false;
}

void PulseSession::Await(pa_operation* operation) const {
  if (operation == nullptr) return;
  // On timeout the operation is cancelled, so its callback stops reaching the caller's collector
  // on the stack.
  if (!WaitLocked([operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; }))
    pa_operation_cancel(operation);
  pa_operation_unref(operation);
}

PulseSession::PulseSession() {
  mainloop_ = pa_threaded_mainloop_new();
  if (mainloop_ == nullptr) return;
  pa_proplist* props = pa_proplist_new();
  pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Tellaro");
  pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, "tellaro");
  pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "phone");
  context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(mainloop_), "Tellaro", props);
  pa_proplist_free(props);
  if (context_ == nullptr) return;
  pa_context_set_state_callback(context_, &SignalMainloop, mainloop_);
  // The thread starts under the lock, so the state callback cannot signal before the wait begins.
  pa_threaded_mainloop_lock(mainloop_);
  if (pa_threaded_mainloop_start(mainloop_) == 0 &&
      pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) == 0) {
    WaitLocked([this] { return Finished(pa_context_get_state(context_)); });
  }
  pa_threaded_mainloop_unlock(mainloop_);
}

PulseSession::~PulseSession() {
  if (mainloop_ == nullptr) return;
  if (context_ != nullptr) {
    pa_threaded_mainloop_lock(mainloop_);
    // Callbacks are cleared first, so none runs during teardown against this object.
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_set_subscribe_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    pa_threaded_mainloop_unlock(mainloop_);
  }
  // Stopped after unlocking: libpulse does not allow stopping the thread while holding its lock.
  pa_threaded_mainloop_stop(mainloop_);
  pa_threaded_mainloop_free(mainloop_);
}

bool PulseSession::Ok() const {
  if (context_ == nullptr || stalled_) return false;
  pa_threaded_mainloop_lock(mainloop_);
  const bool ready = pa_context_get_state(context_) == PA_CONTEXT_READY;
  pa_threaded_mainloop_unlock(mainloop_);
  return ready;
}

std::vector<PulseDeviceEntry> PulseSession::Devices() const {
  std::vector<PulseDeviceEntry> list;
  if (!Ok()) return list;
  // Empty server name stands for the server's default, one input and one output channel, rate
  // unknown.
  list.push_back({{kDefaultName, 1, 1, 0}, ""});
  Listing listing{mainloop_, &list};
  pa_threaded_mainloop_lock(mainloop_);
  // Sinks, then sources, each waited for in turn; a timeout on the first makes the second fail at
  // once.
  Await(pa_context_get_sink_info_list(context_, &AddSink, &listing));
  Await(pa_context_get_source_info_list(context_, &AddSource, &listing));
  pa_threaded_mainloop_unlock(mainloop_);
  return list;
}

bool PulseSession::Has(const std::string& server_name, bool capture) const {
  if (!Ok()) return false;
  Presence presence{mainloop_};
  pa_threaded_mainloop_lock(mainloop_);
  Await(capture ? pa_context_get_source_info_by_name(context_, server_name.c_str(), &Found<pa_source_info>, &presence)
                : pa_context_get_sink_info_by_name(context_, server_name.c_str(), &Found<pa_sink_info>, &presence));
  pa_threaded_mainloop_unlock(mainloop_);
  return presence.found;
}

void PulseSession::WatchDevices(std::function<void()> added) {
  if (context_ == nullptr) return;
  pa_threaded_mainloop_lock(mainloop_);
  // The subscription is made the first time a non-empty handler comes while the context is ready;
  // later calls only replace the handler.
  const bool first = !added_;
  added_ = std::move(added);
  if (first && added_ && pa_context_get_state(context_) == PA_CONTEXT_READY) {
    pa_context_set_subscribe_callback(
        context_,
        [](pa_context*, pa_subscription_event_type_t type, std::uint32_t, void* user) {
          const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
          // Only additions count; removals and changes of sinks and sources are ignored.
          if ((type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) != PA_SUBSCRIPTION_EVENT_NEW) return;
          if (facility != PA_SUBSCRIPTION_EVENT_SINK && facility != PA_SUBSCRIPTION_EVENT_SOURCE) return;
          auto* self = static_cast<PulseSession*>(user);
          if (self->added_) self->added_();
        },
        this);
    if (pa_operation* operation = pa_context_subscribe(
            context_, static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE),
            nullptr, nullptr)) {
      // The subscription's completion is not waited for; the reference is only released.
      pa_operation_unref(operation);
    }
  }
  pa_threaded_mainloop_unlock(mainloop_);
}

}  // namespace tellaro::stack
