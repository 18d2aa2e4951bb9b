#pragma once
// Asking for memory ahead of use: the step's passes chase pointers to objects that lie apart.
namespace engine::physics_detail {

// The cache line holding `p`.
inline void Prefetch(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(p);
#else
  (void)p;
#endif
}
// Every line of the `bytes` from `p`.
inline void PrefetchBytes(const void* p, int bytes) {
  for (int k = 0; k < bytes; k += 64) Prefetch(static_cast<const char*>(p) + k);
}

}  // namespace engine::physics_detail
