#pragma once
// One description per reflected type: its name, base and settings fields.
// That one description loads the type from assets, copies it when a template
// is copied, and prints it.
#include <any>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Json.h"

namespace engine {

class Object;
struct ReadContext;
struct WriteContext;
struct CopyContext;

struct FieldInfo {
  std::string name;
  // Sets the member from JSON; false (with ctx.Error called) on a value of the wrong kind.
  std::function<bool(void* obj, const Json& value, ReadContext& ctx)> read;
  std::function<void(const void* obj, Json& out, WriteContext& ctx)> write;
  std::function<void(void* dst, const void* src, CopyContext& ctx)> copy;
};

// An operation that scene events stored in assets may call by name.
struct MethodInfo {
  std::string name;
  int arity = 0;  // 0 or 1
  // Calls it on `obj` with the event's arguments, or with the stored argument
  // when the call has one; false when an argument does not fit.
  std::function<bool(Object* obj, const std::vector<std::any>& args, const Json* stored, Object* storedObject)> invoke;
};

struct TypeInfo {
  std::string name;
  const TypeInfo* base = nullptr;
  std::vector<FieldInfo> fields;  // this type's own, in declaration order
  std::vector<MethodInfo> methods;
  std::function<Object*()> create;  // null for abstract and plain record types

  bool IsA(const TypeInfo& other) const;
  // Base fields first, then this type's own.
  std::vector<const FieldInfo*> AllFields() const;
  const FieldInfo* FindField(std::string_view fieldName) const;
  const MethodInfo* FindMethod(std::string_view methodName) const;
};

class TypeRegistry {
 public:
  static void Register(const TypeInfo& type);
  static const TypeInfo* Find(std::string_view name);
  static std::vector<const TypeInfo*> All();
};

template <class T>
class Fields;

// An enumeration E is described by a function found by argument lookup:
//   std::span<const engine::EnumName> DescribeEnum(E);
struct EnumName {
  int value;
  const char* name;
};

namespace detail {
template <class T, class Base>
TypeInfo* BuildType(const char* name);
}

}  // namespace engine

// In a class body: declares the reflection of a type derived from Base.
#define ZV_TYPE(Type, Base)                                         \
 public:                                                            \
  using Super = Base;                                               \
  using ZvSelf = Type;                                              \
  static const ::engine::TypeInfo& StaticType();                    \
  const ::engine::TypeInfo& GetType() const override { return StaticType(); } \
  static void Describe(::engine::Fields<Type>& fields);             \
                                                                    \
 private:

// In the type's .cpp (after including engine/core/Fields.h): defines the
// description and registers it at start-up.
#define ZV_DEFINE_TYPE(Type)                                                           \
  const ::engine::TypeInfo& Type::StaticType() {                                       \
    static const ::engine::TypeInfo* info = ::engine::detail::BuildType<Type, Type::Super>(#Type); \
    return *info;                                                                      \
  }                                                                                    \
  namespace {                                                                          \
  [[maybe_unused]] const bool zv_registered_##Type = (Type::StaticType(), true);       \
  }
