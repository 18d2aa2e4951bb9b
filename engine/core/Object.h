#pragma once
// Base of everything the engine names: scene objects, components, assets.
// Handles to an object read as none once it is gone; they never dangle.
#include <memory>
#include <string>

namespace engine {

struct TypeInfo;
class Object;

struct ObjectControl {
  Object* object = nullptr;
};

class Object {
 public:
  Object();
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  int GetInstanceID() const { return instanceId_; }
  virtual const TypeInfo& GetType() const;
  static const TypeInfo& StaticType();

  const std::shared_ptr<ObjectControl>& Control() const { return control_; }

 private:
  std::string name_;
  int instanceId_;
  std::shared_ptr<ObjectControl> control_;
};

template <class T>
class Handle {
 public:
  Handle() = default;
  Handle(std::nullptr_t) {}
  Handle(T* p) : control_(p ? p->Control() : nullptr), ptr_(p) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Handle(const Handle<U>& other) : Handle(static_cast<T*>(other.get())) {}

  T* get() const { return control_ && control_->object ? ptr_ : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Handle& o) const { return get() == o.get(); }
  bool operator==(const T* p) const { return get() == p; }
  bool operator==(std::nullptr_t) const { return get() == nullptr; }
  void reset() { control_.reset(); ptr_ = nullptr; }

 private:
  std::shared_ptr<ObjectControl> control_;
  T* ptr_ = nullptr;
};

// An object is alive until it is actually deleted (destroy is deferred).
inline bool IsAlive(const Object* o) { return o != nullptr; }

}  // namespace engine
