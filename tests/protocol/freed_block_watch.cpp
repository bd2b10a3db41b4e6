// The global new and delete, on malloc and free, with a look at each block
// before it goes. They are compiled apart from the code that calls them: g++,
// seeing free() follow a call of operator new, would take the pair for a
// mismatch.
#include "freed_block_watch.h"

#include <malloc.h>
#include <string.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

std::atomic<bool> g_watching{false};
std::atomic<int> g_blocksWithASecret{0};
// The secrets looked for (set before the watch begins).
const char* g_secrets[2] = {nullptr, nullptr};

void LookBeforeItGoes(void* p) {
  if (!p || !g_watching.load()) return;
  const std::size_t size = malloc_usable_size(p);
  for (const char* secret : g_secrets)
    if (secret && memmem(p, size, secret, std::strlen(secret)) != nullptr) ++g_blocksWithASecret;
}

}  // namespace

namespace FreedBlockWatch {

void Start(const char* first, const char* second) {
  g_secrets[0] = first;
  g_secrets[1] = second;
  g_blocksWithASecret = 0;
  g_watching = true;
}

int Stop() {
  g_watching = false;
  return g_blocksWithASecret.load();
}

}  // namespace FreedBlockWatch

void* operator new(std::size_t n) {
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return std::malloc(n ? n : 1); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return std::malloc(n ? n : 1); }
void operator delete(void* p) noexcept {
  LookBeforeItGoes(p);
  std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { operator delete(p); }
