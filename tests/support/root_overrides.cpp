/*
 * Clears or sets root's file-permission override capabilities in the calling thread's effective
 * set through libcap, and only when the effective user is root.
 */
#include "support/root_overrides.h"

#include <sys/capability.h>
#include <unistd.h>

#include <iterator>

namespace tellaro::testing {
namespace {

// These let root ignore file modes, read and search any folder, and act as a file's owner.
constexpr cap_value_t kOverrides[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER};

// The permitted set keeps them, so they can be raised again.
bool SetOverrides(cap_flag_value_t value) {
  cap_t caps = cap_get_proc();
  if (caps == nullptr) return false;
  // Only the effective flags change. The capability state is freed on success and on failure
  // alike.
  const bool ok = cap_set_flag(caps, CAP_EFFECTIVE, std::size(kOverrides), kOverrides, value) == 0 &&
                  cap_set_proc(caps) == 0;
  cap_free(caps);
  return ok;
}

}  // namespace

// Callers who are not root get true without any capability being touched.
bool DropRootOverrides() { return geteuid() != 0 || SetOverrides(CAP_CLEAR); }

void RestoreRootOverrides() {
  // Raising them again can fail; the result is not reported.
  if (geteuid() == 0) SetOverrides(CAP_SET);
}

}  // namespace tellaro::testing
