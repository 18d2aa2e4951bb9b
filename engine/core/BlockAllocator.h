#pragma once
// Objects of a type many passes visit in order (one per game object, say) made in
// blocks of their own: objects made one after another lie one after another, so a
// pass over them in that order reads memory in order too, which the processor
// fetches ahead. Freed cells are reused, newest first. Builds with the address
// sanitizer use the heap, so that it still sees each object's own allocation.
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace engine {

template <class T>
class AllocatedInBlocks {
 public:
  // Whether this build makes them in blocks (not under the address sanitizer).
#if defined(__SANITIZE_ADDRESS__)
  static constexpr bool kInBlocks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  static constexpr bool kInBlocks = false;
#else
  static constexpr bool kInBlocks = true;
#endif
#else
  static constexpr bool kInBlocks = true;
#endif
  static void* operator new(std::size_t size) {
    static_assert(alignof(T) <= alignof(std::max_align_t), "the blocks' cells keep the usual alignment only");
    if (!kInBlocks || size != sizeof(T)) return ::operator new(size);  // a larger derived type
    Store& s = TheStore();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.free.empty()) {
      s.blocks.push_back(std::make_unique<Cell[]>(kPerBlock));
      Cell* block = s.blocks.back().get();
      for (std::size_t i = kPerBlock; i-- > 0;) s.free.push_back(block + i);  // handed out in order
    }
    Cell* c = s.free.back();
    s.free.pop_back();
    return c;
  }
  static void operator delete(void* p, std::size_t size) {
    if (!p) return;
    if (!kInBlocks || size != sizeof(T)) {
      ::operator delete(p);
      return;
    }
    Store& s = TheStore();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.free.push_back(static_cast<Cell*>(p));
  }

 private:
  static constexpr std::size_t kPerBlock = 256;
  struct Cell {
    alignas(std::max_align_t) unsigned char bytes[sizeof(T)];
  };
  struct Store {
    std::mutex mutex;
    std::vector<std::unique_ptr<Cell[]>> blocks;
    std::vector<Cell*> free;
  };
  // Never destroyed: objects may outlive every other static.
  static Store& TheStore() {
    static Store* s = new Store;
    return *s;
  }
};

}  // namespace engine
