/*
 * Gives each object a fresh id and a shared control block; the destructor nulls the block's
 * pointer, which makes remaining handles read as none.
 */
#include "engine/core/Object.h"

#include "engine/core/Type.h"

namespace engine {
namespace {
int g_nextInstanceId = 1;
}

Object::Object() : instanceId_(g_nextInstanceId++), control_(std::make_shared<ObjectControl>()) {
  control_->object = this;
}

Object::~Object() { control_->object = nullptr; }

const TypeInfo& Object::StaticType() {
  static const TypeInfo* info = [] {
    // Never deleted, so references to it stay valid during shutdown.
    auto* t = new TypeInfo;
    t->name = "Object";
    TypeRegistry::Register(*t);
    return t;
  }();
  return *info;
}

const TypeInfo& Object::GetType() const { return StaticType(); }

}  // namespace engine
