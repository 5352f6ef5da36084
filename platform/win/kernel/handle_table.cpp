// The process's handle table.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

#include "file_object.h"
#include "kernel_object.h"
#include "win_kernel.h"

namespace win {
namespace {

// Maps handle numbers to shared kernel objects under one mutex. Add hands out multiples of 4 from
// 0x100, skipping values still held. Get and Remove look up the handle's integer value, so an
// unknown value yields null. CloseHandle refuses objects that keep their own closing call.
// LockForFork and UnlockAfterFork hold the same mutex across a fork.
std::mutex g_mutex;
std::map<uintptr_t, std::shared_ptr<KernelObject>> g_objects;
uintptr_t g_next = 0x100;

}  // namespace

void HandleTable::LockForFork() { g_mutex.lock(); }
void HandleTable::UnlockAfterFork() { g_mutex.unlock(); }

KernelObject::~KernelObject() = default;

HANDLE HandleTable::Add(std::shared_ptr<KernelObject> object) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Multiples of 4 like the original's, skipping the reserved values.
  uintptr_t value;
  // Once 0x3FFFFFFC is handed out, g_next passes the limit and restarts at 0x100, so values stay
  // in [0x100, 0x3FFFFFFC].
  do {
    value = g_next;
    g_next += 4;
    if (g_next > 0x3FFFFFFC) g_next = 0x100;
  } while (g_objects.count(value));
  g_objects.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> HandleTable::Get(HANDLE handle) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_objects.find(reinterpret_cast<uintptr_t>(handle));
  return it == g_objects.end() ? nullptr : it->second;
}

std::shared_ptr<KernelObject> HandleTable::Remove(HANDLE handle) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_objects.find(reinterpret_cast<uintptr_t>(handle));
  if (it == g_objects.end()) return nullptr;
  auto object = std::move(it->second);
  g_objects.erase(it);
  return object;
}

}  // namespace win

BOOL CloseHandle(HANDLE handle) {
  auto object = win::HandleTable::Get(handle);
  // A FindObject answers false, so a search handle gets ERROR_INVALID_HANDLE here and must go to
  // FindClose.
  if (!object || !object->ClosedByCloseHandle()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  win::HandleTable::Remove(handle);
  return TRUE;
}

void CloseReadHandle(HANDLE handle) {
  // Only a FileObject open for writing without delete-on-close aborts; every other handle falls
  // through to CloseHandle.
  if (auto file = win::HandleTable::GetAs<win::FileObject>(handle); file && file->access().write && !file->deleteOnClose()) {
    std::fprintf(stderr, "CloseReadHandle: a file opened for writing\n");
    std::abort();
  }
  (void)CloseHandle(handle);
}

void AbandonHandle(HANDLE handle) { (void)CloseHandle(handle); }
