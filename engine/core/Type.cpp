/*
 * Keeps the reflected types by name and answers questions about a type by walking its chain of
 * base pointers. The walk starts at the type itself, so its own field or method hides a base one
 * of the same name. The registry stores pointers, so a registered TypeInfo must stay alive, and a
 * later type of the same name replaces the earlier one.
 */
#include "engine/core/Type.h"

#include <map>

namespace engine {
namespace {
std::map<std::string, const TypeInfo*, std::less<>>& Registry() {
  // Built on first use, since types register from static initialisers whose order across files is
  // not fixed.
  static auto* r = new std::map<std::string, const TypeInfo*, std::less<>>();
  return *r;
}
}  // namespace

bool TypeInfo::IsA(const TypeInfo& other) const {
  for (const TypeInfo* t = this; t; t = t->base) {
    if (t == &other) return true;
  }
  return false;
}

std::vector<const FieldInfo*> TypeInfo::AllFields() const {
  std::vector<const FieldInfo*> out;
  if (base) out = base->AllFields();
  for (const FieldInfo& f : fields) out.push_back(&f);
  return out;
}

const FieldInfo* TypeInfo::FindField(std::string_view fieldName) const {
  for (const TypeInfo* t = this; t; t = t->base) {
    for (const FieldInfo& f : t->fields) {
      if (f.name == fieldName) return &f;
    }
  }
  return nullptr;
}

const MethodInfo* TypeInfo::FindMethod(std::string_view methodName) const {
  for (const TypeInfo* t = this; t; t = t->base) {
    for (const MethodInfo& m : t->methods) {
      if (m.name == methodName) return &m;
    }
  }
  return nullptr;
}

void TypeRegistry::Register(const TypeInfo& type) { Registry()[type.name] = &type; }

const TypeInfo* TypeRegistry::Find(std::string_view name) {
  auto& r = Registry();
  auto it = r.find(name);
  return it == r.end() ? nullptr : it->second;
}

std::vector<const TypeInfo*> TypeRegistry::All() {
  std::vector<const TypeInfo*> out;
  for (auto& [n, t] : Registry()) out.push_back(t);
  return out;
}

}  // namespace engine
