#pragma once
// The enabled components of one kind, in the order they were enabled; the renderer walks these.
#include <algorithm>
#include <vector>

namespace engine {

template <class T>
std::vector<T*>& EnabledList() {
  static std::vector<T*> list;
  return list;
}
template <class T>
void AddEnabled(T* t) {
  EnabledList<T>().push_back(t);
}
template <class T>
void RemoveEnabled(T* t) {
  std::erase(EnabledList<T>(), t);
}

}  // namespace engine
