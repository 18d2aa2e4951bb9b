#pragma once
// How settings fields are read from JSON, written and copied. Include this in
// the .cpp that describes a type, never in a widely included header. It needs
// only the light declaration of Json; code that builds or reads JSON values
// itself includes engine/core/JsonValue.h.

#include <any>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engine/core/Json.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/SceneEvent.h"
#include "engine/core/Type.h"

namespace engine {

// What a reference in an asset may stand for: an object, its transform and
// components, or a data asset. A handle takes the first one of its type.
using RefCandidates = std::vector<Object*>;

struct ReadContext {
  // Assets are strict: an unknown key or a value of the wrong kind is an
  // error. Plain records ignore unknown keys and keep defaults.
  bool strict = true;
  std::string where;  // file and object path, for messages
  std::vector<std::string> errors;
  std::function<RefCandidates(const std::string& assetPath)> loadAsset;
  // In-file references resolve once the whole file is built; `assign` says
  // whether a candidate fitted.
  std::function<void(const std::string& ref, std::function<bool(const RefCandidates&)> assign)> deferRef;
  std::vector<std::string> path;  // field names down to the current value

  void Error(const std::string& message);
  std::string FieldPath() const;
};

struct WriteContext {
  bool record = false;  // plain-record form: enums as numbers, vectors as {x,y,z}
  std::function<Json(const Object*)> describeRef;
};

struct CopyContext {
  // Originals inside the copied hierarchy and their copies.
  const std::unordered_map<const Object*, Object*>* remap = nullptr;
  Object* Map(Object* o) const;
};

// An enumeration E is described by a function found by argument lookup:
//   std::span<const engine::EnumName> DescribeEnum(E);
template <class E>
concept DescribedEnum = std::is_enum_v<E> && requires(E e) {
  { DescribeEnum(e) } -> std::convertible_to<std::span<const EnumName>>;
};

template <class R>
concept PlainRecord = std::is_class_v<R> && !std::is_base_of_v<Object, R> && requires(Fields<R>& f) {
  { R::Describe(f) };
};

template <class T>
const TypeInfo& RecordInfo();

template <class T>
class Fields {
 public:
  explicit Fields(TypeInfo& info) : info_(info) {}

  template <class M, class C>
  Fields& Field(const char* name, M C::*member);

  // Operations scene events may call by name: no argument or one.
  template <class C>
  Fields& Method(const char* name, void (C::*fn)());
  template <class C, class P>
  Fields& Method(const char* name, void (C::*fn)(P));

 private:
  TypeInfo& info_;
};

// ---- values ---------------------------------------------------------------

// Declared up front so that nested containers find each other.
template <std::integral I> requires(!std::same_as<I, bool>) bool ReadValue(I& v, const Json& j, ReadContext& ctx);
template <std::integral I> requires(!std::same_as<I, bool>) void WriteValue(I v, Json& j, WriteContext&);
template <DescribedEnum E> bool ReadValue(E& v, const Json& j, ReadContext& ctx);
template <DescribedEnum E> void WriteValue(E v, Json& j, WriteContext& ctx);
template <class T> bool ReadValue(Handle<T>& v, const Json& j, ReadContext& ctx);
template <class T> void WriteValue(const Handle<T>& v, Json& j, WriteContext& ctx);
template <class T> void CopyValue(Handle<T>& dst, const Handle<T>& src, CopyContext& ctx);
template <PlainRecord R> bool ReadValue(R& v, const Json& j, ReadContext& ctx);
template <PlainRecord R> void WriteValue(const R& v, Json& j, WriteContext& ctx);
template <PlainRecord R> void CopyValue(R& dst, const R& src, CopyContext& ctx);
template <class X> bool ReadValue(std::vector<X>& v, const Json& j, ReadContext& ctx);
template <class X> void WriteValue(const std::vector<X>& v, Json& j, WriteContext& ctx);
template <class X> void CopyValue(std::vector<X>& dst, const std::vector<X>& src, CopyContext& ctx);
template <class X> bool ReadValue(std::optional<X>& v, const Json& j, ReadContext& ctx);
template <class X> void WriteValue(const std::optional<X>& v, Json& j, WriteContext& ctx);
template <class X> void CopyValue(std::optional<X>& dst, const std::optional<X>& src, CopyContext& ctx);
template <class M> void CopyValue(M& dst, const M& src, CopyContext&);
bool ReadSceneEvent(SceneEventBase& v, const Json& j, ReadContext& ctx);
void WriteSceneEvent(const SceneEventBase& v, Json& j, WriteContext& ctx);
void CopySceneEvent(SceneEventBase& dst, const SceneEventBase& src, CopyContext& ctx);
template <class... A> bool ReadValue(SceneEvent<A...>& v, const Json& j, ReadContext& ctx) { return ReadSceneEvent(v, j, ctx); }
template <class... A> void WriteValue(const SceneEvent<A...>& v, Json& j, WriteContext& ctx) { WriteSceneEvent(v, j, ctx); }
template <class... A> void CopyValue(SceneEvent<A...>& dst, const SceneEvent<A...>& src, CopyContext& ctx) { CopySceneEvent(dst, src, ctx); }

bool ReadNumberArray(const Json& j, float* out, int n, const char* const* objectKeys, ReadContext& ctx, int minN = -1);
void WriteNumberArray(const float* in, int n, const char* const* objectKeys, Json& out, const WriteContext& ctx);
Json FloatJson(float v);
void ReadRecordFields(const TypeInfo& type, void* obj, const Json& j, ReadContext& ctx);
void WriteRecordFields(const TypeInfo& type, const void* obj, Json& out, WriteContext& ctx);
void CopyRecordFields(const TypeInfo& type, void* dst, const void* src, CopyContext& ctx);

bool ReadValue(bool& v, const Json& j, ReadContext& ctx);
bool ReadValue(std::string& v, const Json& j, ReadContext& ctx);
bool ReadValue(float& v, const Json& j, ReadContext& ctx);
bool ReadValue(double& v, const Json& j, ReadContext& ctx);
bool ReadValue(Vector2& v, const Json& j, ReadContext& ctx);
bool ReadValue(Vector3& v, const Json& j, ReadContext& ctx);
bool ReadValue(Vector4& v, const Json& j, ReadContext& ctx);
bool ReadValue(Quaternion& v, const Json& j, ReadContext& ctx);
bool ReadValue(Color& v, const Json& j, ReadContext& ctx);
void WriteValue(bool v, Json& j, WriteContext&);
void WriteValue(const std::string& v, Json& j, WriteContext&);
void WriteValue(float v, Json& j, WriteContext&);
void WriteValue(double v, Json& j, WriteContext&);
void WriteValue(Vector2 v, Json& j, WriteContext& ctx);
void WriteValue(Vector3 v, Json& j, WriteContext& ctx);
void WriteValue(Vector4 v, Json& j, WriteContext& ctx);
void WriteValue(Quaternion v, Json& j, WriteContext& ctx);
void WriteValue(Color v, Json& j, WriteContext& ctx);

// The parts of the value templates that touch JSON, out of line so that
// describing a type needs only the light declaration of Json.
bool ReadSignedInteger(std::int64_t& v, std::int64_t lo, std::int64_t hi, const Json& j, ReadContext& ctx);
bool ReadUnsignedInteger(std::uint64_t& v, std::uint64_t hi, const Json& j, ReadContext& ctx);
void WriteInteger(std::int64_t v, Json& j);
void WriteInteger(std::uint64_t v, Json& j);
bool ReadEnumValue(int& v, std::span<const EnumName> names, const Json& j, ReadContext& ctx);
void WriteEnumValue(int v, std::span<const EnumName> names, Json& j, const WriteContext& ctx);
// `fit` gives a candidate as the handle's type (null when it is not one);
// `assign` stores a fitted candidate (or null) in the handle at `slot`.
bool ReadObjectRef(const Json& j, ReadContext& ctx, Object* (*fit)(Object*), void* slot,
                   void (*assign)(void* slot, Object* fitted));
void WriteObjectRef(const Object* o, Json& j, WriteContext& ctx);
bool ReadRecordValue(const TypeInfo& type, void* obj, const Json& j, ReadContext& ctx);
void WriteRecordValue(const TypeInfo& type, const void* obj, Json& j, WriteContext& ctx);
// Arrays by element: `resize` sizes the container, `readAt` and `writeAt`
// handle element i.
bool ReadArray(const Json& j, ReadContext& ctx, void* container, void (*resize)(void*, std::size_t),
               bool (*readAt)(void*, std::size_t, const Json&, ReadContext&));
void WriteArray(Json& j, WriteContext& ctx, const void* container, std::size_t n,
                void (*writeAt)(const void*, std::size_t, Json&, WriteContext&));
bool IsNull(const Json& j);
void SetNull(Json& j);
void SetEmptyArray(Json& j);

template <std::integral I>
  requires(!std::same_as<I, bool>)
bool ReadValue(I& v, const Json& j, ReadContext& ctx) {
  // A value beyond the type is clamped, with an error, never wrapped round.
  using Limits = std::numeric_limits<I>;
  if constexpr (std::is_signed_v<I>) {
    std::int64_t x = v;
    bool ok = ReadSignedInteger(x, Limits::min(), Limits::max(), j, ctx);
    v = static_cast<I>(x);
    return ok;
  } else {
    std::uint64_t x = v;
    bool ok = ReadUnsignedInteger(x, Limits::max(), j, ctx);
    v = static_cast<I>(x);
    return ok;
  }
}
template <std::integral I>
  requires(!std::same_as<I, bool>)
void WriteValue(I v, Json& j, WriteContext&) {
  if constexpr (std::is_signed_v<I>) {
    WriteInteger(static_cast<std::int64_t>(v), j);
  } else {
    WriteInteger(static_cast<std::uint64_t>(v), j);
  }
}

template <DescribedEnum E>
bool ReadValue(E& v, const Json& j, ReadContext& ctx) {
  int x = static_cast<int>(v);
  bool ok = ReadEnumValue(x, DescribeEnum(E{}), j, ctx);
  v = static_cast<E>(x);
  return ok;
}
template <DescribedEnum E>
void WriteValue(E v, Json& j, WriteContext& ctx) {
  WriteEnumValue(static_cast<int>(v), DescribeEnum(E{}), j, ctx);
}

template <class T>
bool ReadValue(Handle<T>& v, const Json& j, ReadContext& ctx) {
  return ReadObjectRef(
      j, ctx, [](Object* c) -> Object* { return dynamic_cast<T*>(c); }, &v,
      [](void* slot, Object* fitted) { *static_cast<Handle<T>*>(slot) = dynamic_cast<T*>(fitted); });
}
template <class T>
void WriteValue(const Handle<T>& v, Json& j, WriteContext& ctx) {
  WriteObjectRef(v.get(), j, ctx);
}
template <class T>
void CopyValue(Handle<T>& dst, const Handle<T>& src, CopyContext& ctx) {
  T* s = src.get();
  if (!s) {
    dst.reset();
    return;
  }
  Object* m = ctx.Map(s);
  dst = (m == s) ? s : dynamic_cast<T*>(m);
}

template <PlainRecord R>
bool ReadValue(R& v, const Json& j, ReadContext& ctx) {
  return ReadRecordValue(RecordInfo<R>(), &v, j, ctx);
}
template <PlainRecord R>
void WriteValue(const R& v, Json& j, WriteContext& ctx) {
  WriteRecordValue(RecordInfo<R>(), &v, j, ctx);
}
template <PlainRecord R>
void CopyValue(R& dst, const R& src, CopyContext& ctx) {
  CopyRecordFields(RecordInfo<R>(), &dst, &src, ctx);
}

template <class X>
bool ReadValue(std::vector<X>& v, const Json& j, ReadContext& ctx) {
  return ReadArray(
      j, ctx, &v, [](void* c, std::size_t n) { static_cast<std::vector<X>*>(c)->resize(n); },
      [](void* c, std::size_t i, const Json& e, ReadContext& cx) {
        return ReadValue((*static_cast<std::vector<X>*>(c))[i], e, cx);
      });
}
template <class X>
void WriteValue(const std::vector<X>& v, Json& j, WriteContext& ctx) {
  WriteArray(j, ctx, &v, v.size(), [](const void* c, std::size_t i, Json& e, WriteContext& cx) {
    WriteValue((*static_cast<const std::vector<X>*>(c))[i], e, cx);
  });
}
template <class X>
void CopyValue(std::vector<X>& dst, const std::vector<X>& src, CopyContext& ctx) {
  dst.clear();
  dst.resize(src.size());
  for (std::size_t i = 0; i < src.size(); ++i) CopyValue(dst[i], src[i], ctx);
}

// An optional array tells "absent" from "empty"; written, absent is empty.
template <class X>
bool ReadValue(std::optional<X>& v, const Json& j, ReadContext& ctx) {
  if (IsNull(j)) {
    v.reset();
    return true;
  }
  v.emplace();
  return ReadValue(*v, j, ctx);
}
template <class X>
void WriteValue(const std::optional<X>& v, Json& j, WriteContext& ctx) {
  if (v) {
    WriteValue(*v, j, ctx);
  } else if constexpr (requires { typename X::value_type; } && !std::is_same_v<X, std::string>) {
    SetEmptyArray(j);
  } else {
    SetNull(j);
  }
}
template <class X>
void CopyValue(std::optional<X>& dst, const std::optional<X>& src, CopyContext& ctx) {
  if (!src) {
    dst.reset();
    return;
  }
  dst.emplace();
  CopyValue(*dst, *src, ctx);
}

// Everything without references copies by value.
template <class M>
void CopyValue(M& dst, const M& src, CopyContext&) {
  dst = src;
}

template <class T>
template <class M, class C>
Fields<T>& Fields<T>::Field(const char* name, M C::*member) {
  static_assert(std::is_base_of_v<C, T>, "member of another type");
  auto self = [](auto* p) -> T* {
    if constexpr (std::is_base_of_v<Object, T>) {
      return static_cast<T*>(static_cast<Object*>(p));
    } else {
      return static_cast<T*>(p);
    }
  };
  auto cself = [](const auto* p) -> const T* {
    if constexpr (std::is_base_of_v<Object, T>) {
      return static_cast<const T*>(static_cast<const Object*>(p));
    } else {
      return static_cast<const T*>(p);
    }
  };
  FieldInfo f;
  f.name = name;
  f.read = [member, self](void* o, const Json& j, ReadContext& ctx) {
    return ReadValue(self(o)->*member, j, ctx);
  };
  f.write = [member, cself](const void* o, Json& j, WriteContext& ctx) { WriteValue(cself(o)->*member, j, ctx); };
  f.copy = [member, self, cself](void* d, const void* s, CopyContext& ctx) {
    CopyValue(self(d)->*member, cself(s)->*member, ctx);
  };
  info_.fields.push_back(std::move(f));
  return *this;
}

namespace detail {
template <class T>
T* Self(Object* o) {
  return static_cast<T*>(o);
}
// Turns a stored argument or the event's first argument into P.
template <class P>
bool ArgumentFor(const std::vector<std::any>& args, const Json* stored, Object* storedObject, P& out) {
  if constexpr (std::is_pointer_v<P> && std::is_base_of_v<Object, std::remove_cv_t<std::remove_pointer_t<P>>>) {
    if (stored || storedObject) {
      out = dynamic_cast<P>(storedObject);
      return storedObject == nullptr || out != nullptr;
    }
  } else {
    if (stored) {
      ReadContext ctx;
      ctx.strict = true;
      return ReadValue(out, *stored, ctx);
    }
  }
  if (args.empty()) return false;
  if (const P* p = std::any_cast<P>(&args[0])) {
    out = *p;
    return true;
  }
  return false;
}
}  // namespace detail

template <class T>
template <class C>
Fields<T>& Fields<T>::Method(const char* name, void (C::*fn)()) {
  static_assert(std::is_base_of_v<C, T>, "operation of another type");
  MethodInfo m;
  m.name = name;
  m.arity = 0;
  m.invoke = [fn](Object* o, const std::vector<std::any>&, const Json*, Object*) {
    (detail::Self<T>(o)->*fn)();
    return true;
  };
  info_.methods.push_back(std::move(m));
  return *this;
}

template <class T>
template <class C, class P>
Fields<T>& Fields<T>::Method(const char* name, void (C::*fn)(P)) {
  static_assert(std::is_base_of_v<C, T>, "operation of another type");
  using D = std::remove_cvref_t<P>;
  MethodInfo m;
  m.name = name;
  m.arity = 1;
  m.invoke = [fn](Object* o, const std::vector<std::any>& args, const Json* stored, Object* storedObject) {
    D value{};
    if (!detail::ArgumentFor<D>(args, stored, storedObject, value)) return false;
    (detail::Self<T>(o)->*fn)(value);
    return true;
  };
  info_.methods.push_back(std::move(m));
  return *this;
}

template <class T>
const TypeInfo& RecordInfo() {
  static const TypeInfo* info = [] {
    auto* t = new TypeInfo;
    t->name = "record";
    Fields<T> f(*t);
    T::Describe(f);
    return t;
  }();
  return *info;
}

namespace detail {
template <class T, class Base>
TypeInfo* BuildType(const char* name) {
  auto* info = new TypeInfo;
  info->name = name;
  info->base = &Base::StaticType();
  if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>) {
    info->create = []() -> Object* { return new T(); };
  }
  Fields<T> f(*info);
  T::Describe(f);
  TypeRegistry::Register(*info);
  return info;
}
}  // namespace detail

}  // namespace engine
