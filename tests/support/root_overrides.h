// Tests of what happens when a file or folder may not be written mean nothing
// as root, who writes whatever the modes say. These take root's overriding
// capabilities out of the calling thread's effective set (threads started
// afterwards inherit that) and put them back; for other users they do nothing.
#pragma once

namespace tellaro::testing {

// True when the process is not root, or root's overrides are now off.
bool DropRootOverrides();
void RestoreRootOverrides();

// Drops the overrides for its lifetime.
class WithoutRootOverrides {
 public:
  WithoutRootOverrides() : dropped_(DropRootOverrides()) {}
  ~WithoutRootOverrides() { RestoreRootOverrides(); }
  WithoutRootOverrides(const WithoutRootOverrides&) = delete;
  WithoutRootOverrides& operator=(const WithoutRootOverrides&) = delete;

  bool dropped() const { return dropped_; }

 private:
  bool dropped_;
};

}  // namespace tellaro::testing
