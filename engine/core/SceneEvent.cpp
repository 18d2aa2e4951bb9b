/*
 * Runs an event's stored calls in order, looking up each operation by name on the target's actual
 * type at that moment. A call that fails is logged and the rest still run.
 */
#include "engine/core/SceneEvent.h"

#include "engine/core/Log.h"
#include "engine/core/Type.h"

namespace engine {

void SceneEventBase::InvokePersistent(const std::vector<std::any>& args) const {
  for (const PersistentCall& call : calls) {
    Object* target = call.target.get();
    if (!target) {
      Debug::LogWarning("scene event call \"" + call.method + "\" has no target (it was destroyed or never set)");
      continue;
    }
    const MethodInfo* m = target->GetType().FindMethod(call.method);
    if (!m) {
      Debug::LogError("scene event: " + target->GetType().name + " has no operation \"" + call.method + "\"");
      continue;
    }
    // The stored argument is null when there is none; the event's own arguments are passed either
    // way.
    if (!m->invoke(target, args, call.argument.get(), call.objectArgument.get())) {
      Debug::LogError("scene event: the argument does not fit " + target->GetType().name + "." + call.method);
    }
  }
}

}  // namespace engine
