#include "ui/kit/backend.h"

#include <atomic>
#include <cstdlib>

namespace tellaro::kit {
namespace {

std::atomic<Backend*> g_backend{nullptr};

}  // namespace

void SetBackend(Backend* backend) { g_backend.store(backend); }

Backend& GetBackend() {
  Backend* backend = g_backend.load();
  if (!backend) std::abort();  // a window before start-up chose a backend
  return *backend;
}

bool HasBackend() { return g_backend.load() != nullptr; }

}  // namespace tellaro::kit
