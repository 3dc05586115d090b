#include "stack/pulse_session.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/proplist.h>
#include <pulse/thread-mainloop.h>

#include "stack/device_name.h"

namespace tellaro::stack {

namespace {

constexpr char kDefaultName[] = "default";

void SignalMainloop(pa_context*, void* user) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(user), 0); }

bool Finished(pa_context_state_t state) { return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state); }

// Collects a device list; the call back runs on libpulse's thread.
struct Listing {
  pa_threaded_mainloop* mainloop;
  std::vector<PulseDeviceEntry>* list;
};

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

// Runs an introspection request and waits for its end; the mainloop is locked.
void Await(pa_threaded_mainloop* mainloop, pa_operation* operation) {
  if (operation == nullptr) return;
  while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(mainloop);
  pa_operation_unref(operation);
}

}  // namespace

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
  pa_threaded_mainloop_lock(mainloop_);
  if (pa_threaded_mainloop_start(mainloop_) == 0 &&
      pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) == 0) {
    while (!Finished(pa_context_get_state(context_))) pa_threaded_mainloop_wait(mainloop_);
  }
  pa_threaded_mainloop_unlock(mainloop_);
}

PulseSession::~PulseSession() {
  if (mainloop_ == nullptr) return;
  if (context_ != nullptr) {
    pa_threaded_mainloop_lock(mainloop_);
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    pa_threaded_mainloop_unlock(mainloop_);
  }
  pa_threaded_mainloop_stop(mainloop_);
  pa_threaded_mainloop_free(mainloop_);
}

bool PulseSession::Ok() const {
  if (context_ == nullptr) return false;
  pa_threaded_mainloop_lock(mainloop_);
  const bool ready = pa_context_get_state(context_) == PA_CONTEXT_READY;
  pa_threaded_mainloop_unlock(mainloop_);
  return ready;
}

std::vector<PulseDeviceEntry> PulseSession::Devices() const {
  std::vector<PulseDeviceEntry> list;
  if (!Ok()) return list;
  list.push_back({{kDefaultName, 1, 1, 0}, ""});
  Listing listing{mainloop_, &list};
  pa_threaded_mainloop_lock(mainloop_);
  Await(mainloop_, pa_context_get_sink_info_list(context_, &AddSink, &listing));
  Await(mainloop_, pa_context_get_source_info_list(context_, &AddSource, &listing));
  pa_threaded_mainloop_unlock(mainloop_);
  return list;
}

}  // namespace tellaro::stack
