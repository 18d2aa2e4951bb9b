#pragma once
// Asking for memory ahead of use: the step's passes chase pointers to objects that lie apart.
#include <cstdint>

namespace engine::physics_detail {

// The cache line holding `p`.
inline void Prefetch(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(p);
#else
  (void)p;
#endif
}
// Every cache line holding a byte of [from, to).
inline void PrefetchSpan(const void* from, const void* to) {
  const auto end = reinterpret_cast<std::uintptr_t>(to);
  for (std::uintptr_t a = reinterpret_cast<std::uintptr_t>(from) & ~std::uintptr_t{63}; a < end; a += 64) {
    Prefetch(reinterpret_cast<const void*>(a));
  }
}
// Every line of the `bytes` from `p`.
inline void PrefetchBytes(const void* p, int bytes) { PrefetchSpan(p, static_cast<const char*>(p) + bytes); }

}  // namespace engine::physics_detail
