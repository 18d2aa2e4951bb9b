#pragma once
// A pool of reusable objects, typically pointers or handles.
#include <algorithm>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/core/Log.h"

namespace engine {

template <class T>
class ObjectPool {
 public:
  using CreateAction = std::function<T()>;
  using Action = std::function<void(T&)>;

  // Only create is required. take runs on every Get, ret on every accepted
  // Release, discard whenever the pool lets go of an element. With
  // collectionCheck, Release looks for the element among the idle ones first.
  // maxSize bounds the idle elements, not the ones handed out.
  explicit ObjectPool(CreateAction create, Action take = {}, Action ret = {}, Action discard = {},
                      bool collectionCheck = true, int maxSize = 10000)
      : create_(std::move(create)),
        take_(std::move(take)),
        return_(std::move(ret)),
        discard_(std::move(discard)),
        collectionCheck_(collectionCheck),
        maxSize_(maxSize) {
    if (!create_) throw std::invalid_argument("ObjectPool needs a create action");
    if (maxSize_ <= 0) throw std::invalid_argument("ObjectPool max size must be positive");
  }

  // Idle elements are discarded so they do not leak; elements still handed
  // out stay the caller's to release or destroy.
  ~ObjectPool() { Clear(); }

  ObjectPool(const ObjectPool&) = delete;
  ObjectPool& operator=(const ObjectPool&) = delete;

  // The most recently released idle element, or a new one.
  T Get() {
    if (idle_.empty()) {
      T element = create_();
      ++countAll_;
      if (take_) take_(element);
      return element;
    }
    T element = std::move(idle_.back());
    idle_.pop_back();
    if (take_) take_(element);
    return element;
  }

  void Release(T element) {
    // A second release would hand the same element out twice later.
    if (collectionCheck_ && std::find(idle_.begin(), idle_.end(), element) != idle_.end()) {
      Debug::LogError("ObjectPool: released an element that is already in the pool; ignored");
      return;
    }
    if (return_) return_(element);
    if (static_cast<int>(idle_.size()) < maxSize_) {
      idle_.push_back(std::move(element));
      return;
    }
    --countAll_;
    if (discard_) discard_(element);
  }

  // Discards every idle element.
  void Clear() {
    // Taken out first so a discard action may use the pool.
    std::vector<T> idle = std::move(idle_);
    idle_.clear();
    countAll_ -= static_cast<int>(idle.size());
    if (discard_) {
      for (T& element : idle) discard_(element);
    }
  }

  int CountAll() const { return countAll_; }
  int CountActive() const { return countAll_ - CountInactive(); }
  int CountInactive() const { return static_cast<int>(idle_.size()); }

 private:
  CreateAction create_;
  Action take_;
  Action return_;
  Action discard_;
  bool collectionCheck_;
  int maxSize_;
  std::vector<T> idle_;
  int countAll_ = 0;
};

}  // namespace engine
