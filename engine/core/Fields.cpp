/*
 * Does the JSON side of reading, writing and copying described fields; the header's templates pass
 * in type-erased pointers and callbacks. Reading goes from ReadRecordFields through a field's read
 * callback to a ReadValue overload, and back into records or arrays where values nest. Trouble is
 * collected in ReadContext::errors rather than thrown, so reading goes on past a bad value.
 * ReadContext::path is shared on the way down: whoever descends pushes a name and pops it
 * afterwards, or later errors would name the wrong place.
 */
#include "engine/core/Fields.h"

#include "engine/core/JsonValue.h"

#include <cmath>
#include <limits>

#include <charconv>

namespace engine {

// With `where` as "a.json" and the path at "speed", the text starts "a.json, key speed: ". Without
// `where` it starts with the bare path.
void ReadContext::Error(const std::string& message) {
  std::string at = where;
  std::string fp = FieldPath();
  if (!fp.empty()) at += (at.empty() ? "" : ", key ") + fp;
  errors.push_back(at.empty() ? message : at + ": " + message);
}

std::string ReadContext::FieldPath() const {
  std::string out;
  for (const auto& p : path) {
    // Indexes join without a dot: "calls", "[0]", "target" become "calls[0].target".
    if (!out.empty() && p[0] != '[') out += '.';
    out += p;
  }
  return out;
}

// An object outside the copied hierarchy maps to itself, so the copy goes on pointing at the same
// outside object.
Object* CopyContext::Map(Object* o) const {
  if (!remap || !o) return o;
  auto it = remap->find(o);
  return it == remap->end() ? o : it->second;
}

Json FloatJson(float v) {
  // Shortest text that reads back as the same float, so 0.1f stays 0.1.
  if (!std::isfinite(v)) return nullptr;
  char buf[32];
  // Widening 0.1f straight to double would give 0.10000000149011612; going through the text "0.1"
  // gives the double nearest to 0.1 instead.
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  double d = 0;
  std::from_chars(buf, res.ptr, d);
  return d;
}

// A JSON number that a float holds without becoming infinite.
bool FloatOf(const Json& j, float& out) {
  if (!j.is_number()) return false;
  double d = j.get<double>();
  // Tested before the cast, since converting a double beyond a float's range is undefined. On
  // failure `out` keeps its value.
  if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) return false;
  out = static_cast<float>(d);
  return true;
}

// Takes an array of minN to n numbers, where a negative minN means exactly n. The object form is
// accepted only when objectKeys is given.
bool ReadNumberArray(const Json& j, float* out, int n, const char* const* objectKeys, ReadContext& ctx, int minN) {
  if (minN < 0) minN = n;
  if (j.is_array() && static_cast<int>(j.size()) >= minN && static_cast<int>(j.size()) <= n) {
    // Four slots, so n must not exceed 4. Numbers reach `out` once all have passed, and places
    // beyond a shorter array keep what they had.
    float tmp[4] = {};
    for (int i = 0; i < static_cast<int>(j.size()); ++i) {
      if (!FloatOf(j[i], tmp[i])) {
        ctx.Error("expected finite numbers within a float's range");
        return false;
      }
    }
    for (int i = 0; i < static_cast<int>(j.size()); ++i) out[i] = tmp[i];
    return true;
  }
  if (j.is_object() && objectKeys) {
    // Keys that are missing keep their component: {"y": 2} read over (1, 1, 1) gives (1, 2, 1).
    // Components are stored as they are read, and other keys are not reported.
    for (int i = 0; i < n; ++i) {
      auto it = j.find(objectKeys[i]);
      if (it != j.end()) {
        if (!FloatOf(*it, out[i])) {
          ctx.Error("expected finite numbers within a float's range");
          return false;
        }
      }
    }
    return true;
  }
  ctx.Error("expected an array of " + std::to_string(n) + " numbers");
  return false;
}

void WriteNumberArray(const float* in, int n, const char* const* objectKeys, Json& out, const WriteContext& ctx) {
  if (ctx.record && objectKeys) {
    out = Json::object();
    for (int i = 0; i < n; ++i) out[objectKeys[i]] = FloatJson(in[i]);
  } else {
    out = Json::array();
    for (int i = 0; i < n; ++i) out.push_back(FloatJson(in[i]));
  }
}

namespace {
const char* const kXyzw[] = {"x", "y", "z", "w"};
const char* const kRgba[] = {"r", "g", "b", "a"};
}  // namespace

bool ReadValue(bool& v, const Json& j, ReadContext& ctx) {
  if (j.is_boolean()) {
    v = j.get<bool>();
    return true;
  }
  // Plain records written elsewhere may carry 0/1.
  if (!ctx.strict && j.is_number_integer()) {
    v = j.get<std::int64_t>() != 0;
    return true;
  }
  ctx.Error("expected true or false");
  return false;
}

bool ReadValue(std::string& v, const Json& j, ReadContext& ctx) {
  if (j.is_string()) {
    v = j.get<std::string>();
    return true;
  }
  // Outside strict mode null counts as an empty text; in strict mode it is an error.
  if (!ctx.strict && j.is_null()) {
    v.clear();
    return true;
  }
  ctx.Error("expected a text");
  return false;
}

bool ReadValue(float& v, const Json& j, ReadContext& ctx) {
  if (j.is_number()) {
    // Beyond a float the value would be infinite: refused, the default stays.
    if (FloatOf(j, v)) return true;
    ctx.Error("number out of range for a float");
    return false;
  }
  ctx.Error("expected a number");
  return false;
}

bool ReadValue(double& v, const Json& j, ReadContext& ctx) {
  if (j.is_number()) {
    double d = j.get<double>();
    if (!std::isfinite(d)) {
      ctx.Error("expected a finite number");
      return false;
    }
    v = d;
    return true;
  }
  ctx.Error("expected a number");
  return false;
}

// These overloads pass the address of the first component and treat the rest as consecutive
// floats, so the math types must keep their components adjacent and in the order of the key names.
bool ReadValue(Vector2& v, const Json& j, ReadContext& ctx) { return ReadNumberArray(j, &v.x, 2, kXyzw, ctx); }
bool ReadValue(Vector3& v, const Json& j, ReadContext& ctx) { return ReadNumberArray(j, &v.x, 3, kXyzw, ctx); }
bool ReadValue(Vector4& v, const Json& j, ReadContext& ctx) { return ReadNumberArray(j, &v.x, 4, kXyzw, ctx); }
bool ReadValue(Color& v, const Json& j, ReadContext& ctx) {
  // Alpha starts at 1, so three numbers give an opaque colour. Missing keys take these values
  // rather than those of `v`: {"r": 1} gives (1, 0, 0, 1).
  Color c{0, 0, 0, 1};
  if (!ReadNumberArray(j, &c.r, 4, kRgba, ctx, 3)) return false;
  v = c;
  return true;
}

bool ReadValue(Quaternion& v, const Json& j, ReadContext& ctx) {
  // Three numbers are Euler degrees, four are x, y, z, w.
  if (j.is_array() && j.size() == 3) {
    Vector3 e;
    if (!ReadNumberArray(j, &e.x, 3, nullptr, ctx)) return false;
    v = Quaternion::Euler(e);
    return true;
  }
  Quaternion q;
  if (!ReadNumberArray(j, &q.x, 4, kXyzw, ctx)) return false;
  // Normalized on reading, so four numbers that are not quite of unit length still give a
  // rotation. Keys missing from the object form come from a default Quaternion, not from `v`.
  v = Quaternion::Normalize(q);
  return true;
}

void WriteValue(bool v, Json& j, WriteContext&) { j = v; }
void WriteValue(const std::string& v, Json& j, WriteContext&) { j = v; }
void WriteValue(float v, Json& j, WriteContext&) { j = FloatJson(v); }
// JSON has no infinity or NaN, so they are written as null. ReadValue refuses that null with an
// error, and the field then keeps the value it had.
void WriteValue(double v, Json& j, WriteContext&) { j = std::isfinite(v) ? Json(v) : Json(nullptr); }
void WriteValue(Vector2 v, Json& j, WriteContext& ctx) { WriteNumberArray(&v.x, 2, kXyzw, j, ctx); }
void WriteValue(Vector3 v, Json& j, WriteContext& ctx) { WriteNumberArray(&v.x, 3, kXyzw, j, ctx); }
void WriteValue(Vector4 v, Json& j, WriteContext& ctx) { WriteNumberArray(&v.x, 4, kXyzw, j, ctx); }
void WriteValue(Quaternion v, Json& j, WriteContext& ctx) { WriteNumberArray(&v.x, 4, kXyzw, j, ctx); }
void WriteValue(Color v, Json& j, WriteContext& ctx) { WriteNumberArray(&v.r, 4, kRgba, j, ctx); }

bool ReadSignedInteger(std::int64_t& v, std::int64_t lo, std::int64_t hi, const Json& j, ReadContext& ctx) {
  // Stores the nearest limit and still returns false, so the caller gets both a usable value and
  // an error: 200 read into a signed 8-bit field gives 127.
  auto clamped = [&](bool tooLow) {
    v = tooLow ? lo : hi;
    ctx.Error("integer out of range; clamped to " + std::to_string(v));
    return false;
  };
  // Tested before the signed case because unsigned numbers count as integers too, and one above
  // the int64 maximum would turn negative there.
  if (j.is_number_unsigned()) {
    auto u = j.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(hi)) return clamped(false);
    v = static_cast<std::int64_t>(u);
    return true;
  }
  if (j.is_number_integer()) {
    auto n = j.get<std::int64_t>();
    if (n < lo) return clamped(true);
    if (n > hi) return clamped(false);
    v = n;
    return true;
  }
  if (j.is_number_float()) {
    double d = j.get<double>();
    // Whole numbers written as floats pass, such as 3.0 or 1e3; 2.5 falls through to the error at
    // the end.
    if (std::isfinite(d) && d == std::trunc(d)) {
      if (d < static_cast<double>(lo)) return clamped(true);
      // 2^63 is where int64 ends; the type's own maximum may round up to it.
      if (d >= 0x1p63 || d > static_cast<double>(hi)) return clamped(false);
      v = static_cast<std::int64_t>(d);
      return true;
    }
  }
  ctx.Error("expected an integer");
  return false;
}

bool ReadUnsignedInteger(std::uint64_t& v, std::uint64_t hi, const Json& j, ReadContext& ctx) {
  auto clamped = [&](bool tooLow) {
    v = tooLow ? 0 : hi;
    ctx.Error("integer out of range; clamped to " + std::to_string(v));
    return false;
  };
  if (j.is_number_unsigned()) {
    auto u = j.get<std::uint64_t>();
    if (u > hi) return clamped(false);
    v = u;
    return true;
  }
  if (j.is_number_integer()) {
    auto n = j.get<std::int64_t>();
    // Negative input clamps to 0 instead of wrapping round to a huge value.
    if (n < 0) return clamped(true);
    if (static_cast<std::uint64_t>(n) > hi) return clamped(false);
    v = static_cast<std::uint64_t>(n);
    return true;
  }
  if (j.is_number_float()) {
    double d = j.get<double>();
    if (std::isfinite(d) && d == std::trunc(d)) {
      if (d < 0) return clamped(true);
      // The uint64 maximum rounds up to 2^64 as a double, so comparing with `hi` alone would let
      // 2^64 through to a cast that cannot hold it.
      if (d >= 0x1p64 || d > static_cast<double>(hi)) return clamped(false);
      v = static_cast<std::uint64_t>(d);
      return true;
    }
  }
  ctx.Error("expected an integer");
  return false;
}

void WriteInteger(std::int64_t v, Json& j) { j = v; }
void WriteInteger(std::uint64_t v, Json& j) { j = v; }

bool ReadEnumValue(int& v, std::span<const EnumName> names, const Json& j, ReadContext& ctx) {
  if (j.is_string()) {
    const auto& s = j.get_ref<const std::string&>();
    for (const EnumName& n : names) {
      if (s == n.name) {
        v = n.value;
        return true;
      }
    }
    ctx.Error("unknown value \"" + s + "\"");
    return false;
  }
  if (j.is_number_integer()) {
    // Numbers are not looked up among the names, so what WriteEnumValue writes as a number can be
    // read back.
    v = j.get<int>();
    return true;
  }
  ctx.Error("expected an enumeration name");
  return false;
}

void WriteEnumValue(int v, std::span<const EnumName> names, Json& j, const WriteContext& ctx) {
  if (!ctx.record) {
    for (const EnumName& n : names) {
      if (n.value == v) {
        j = n.name;
        return;
      }
    }
  }
  // Reached in record form, and also when no name has this value, so an unnamed value is still
  // kept.
  j = v;
}

bool ReadObjectRef(const Json& j, ReadContext& ctx, Object* (*fit)(Object*), void* slot,
                   void (*assign)(void* slot, Object* fitted)) {
  if (j.is_null()) {
    assign(slot, nullptr);
    return true;
  }
  auto pick = [fit](const RefCandidates& cands) -> Object* {
    for (Object* c : cands) {
      if (Object* t = fit(c)) return t;
    }
    return nullptr;
  };
  if (j.is_object() && j.contains("ref") && j["ref"].is_string()) {
    // Without a resolver an in-file reference cannot be followed: strict reading reports it,
    // otherwise the handle keeps its value and the read counts as a success.
    if (!ctx.deferRef) {
      if (ctx.strict) ctx.Error("references are not allowed here");
      return !ctx.strict;
    }
    // The callback may run long after this function returns, so it copies `pick` and holds the raw
    // slot. The handle must stay at the same address until then.
    ctx.deferRef(j["ref"].get<std::string>(), [slot, assign, pick](const RefCandidates& cands) {
      Object* t = pick(cands);
      assign(slot, t);
      return t != nullptr;
    });
    return true;
  }
  if (j.is_object() && j.contains("asset") && j["asset"].is_string()) {
    // Emptied first, so a missing asset or one of the wrong type does not leave an earlier
    // reference in place.
    assign(slot, nullptr);
    if (!ctx.loadAsset) return !ctx.strict;
    RefCandidates cands = ctx.loadAsset(j["asset"].get<std::string>());
    if (cands.empty()) return true;  // the loader has said it is missing
    Object* t = pick(cands);
    if (!t) {
      ctx.Error("asset \"" + j["asset"].get<std::string>() + "\" is not of the referenced type");
      return false;
    }
    assign(slot, t);
    return true;
  }
  if (ctx.strict) {
    ctx.Error("expected {\"ref\": ...}, {\"asset\": ...} or null");
    return false;
  }
  return true;
}

void WriteObjectRef(const Object* o, Json& j, WriteContext& ctx) {
  // Plain records carry no references: the record form writes null even for a live object.
  if (!o || ctx.record || !ctx.describeRef) {
    j = nullptr;
    return;
  }
  j = ctx.describeRef(o);
}

bool ReadRecordValue(const TypeInfo& type, void* obj, const Json& j, ReadContext& ctx) {
  if (!j.is_object()) {
    ctx.Error("expected an object");
    return false;
  }
  // Only the kind of `j` decides the result. A field that fails inside shows up in ctx.errors, not
  // in the return value.
  ReadRecordFields(type, obj, j, ctx);
  return true;
}

void WriteRecordValue(const TypeInfo& type, const void* obj, Json& j, WriteContext& ctx) {
  j = Json::object();
  WriteRecordFields(type, obj, j, ctx);
}

bool ReadArray(const Json& j, ReadContext& ctx, void* container, void (*resize)(void*, std::size_t),
               bool (*readAt)(void*, std::size_t, const Json&, ReadContext&)) {
  if (j.is_null() && !ctx.strict) {
    resize(container, 0);
    return true;
  }
  if (!j.is_array()) {
    ctx.Error("expected an array");
    return false;
  }
  // Reference slots point into the container, so size it once up front.
  resize(container, 0);
  // Going through zero rebuilds the elements, so none keeps a value from an earlier read.
  resize(container, j.size());
  bool ok = true;
  for (std::size_t i = 0; i < j.size(); ++i) {
    ctx.path.push_back("[" + std::to_string(i) + "]");
    // readAt stands left of && so that it runs even after a failure; one bad element does not stop
    // the later ones from being read.
    ok = readAt(container, i, j[i], ctx) && ok;
    ctx.path.pop_back();
  }
  return ok;
}

void WriteArray(Json& j, WriteContext& ctx, const void* container, std::size_t n,
                void (*writeAt)(const void*, std::size_t, Json&, WriteContext&)) {
  j = Json::array();
  for (std::size_t i = 0; i < n; ++i) {
    Json e;
    writeAt(container, i, e, ctx);
    j.push_back(std::move(e));
  }
}

bool IsNull(const Json& j) { return j.is_null(); }
void SetNull(Json& j) { j = nullptr; }
void SetEmptyArray(Json& j) { j = Json::array(); }

void ReadRecordFields(const TypeInfo& type, void* obj, const Json& j, ReadContext& ctx) {
  // Walks the keys of the JSON, not the fields of the type, so a field without a key is left
  // untouched and keeps its default.
  for (auto it = j.begin(); it != j.end(); ++it) {
    const FieldInfo* f = type.FindField(it.key());
    if (!f) {
      if (ctx.strict) {
        ctx.path.push_back(it.key());
        ctx.Error("unknown key");
        ctx.path.pop_back();
      }
      continue;
    }
    ctx.path.push_back(it.key());
    f->read(obj, it.value(), ctx);
    ctx.path.pop_back();
  }
}

void WriteRecordFields(const TypeInfo& type, const void* obj, Json& out, WriteContext& ctx) {
  for (const FieldInfo* f : type.AllFields()) {
    Json v;
    f->write(obj, v, ctx);
    out[f->name] = std::move(v);
  }
}

void CopyRecordFields(const TypeInfo& type, void* dst, const void* src, CopyContext& ctx) {
  // Only described fields are copied; other members of `dst` stay as they are.
  for (const FieldInfo* f : type.AllFields()) f->copy(dst, src, ctx);
}

bool ReadSceneEvent(SceneEventBase& v, const Json& j, ReadContext& ctx) {
  // Cleared before any check, so input of the wrong kind leaves no old calls behind. Null means no
  // calls, in strict mode too.
  v.calls.clear();
  if (j.is_null()) return true;
  if (!j.is_array()) {
    ctx.Error("expected an array of calls");
    return false;
  }
  // Reference slots point into the list, so size it once up front.
  v.calls.resize(j.size());
  bool ok = true;
  for (std::size_t i = 0; i < j.size(); ++i) {
    const Json& c = j[i];
    ctx.path.push_back("[" + std::to_string(i) + "]");
    PersistentCall& call = v.calls[i];
    // A malformed call still takes up its default-built place in the list, so the later calls keep
    // their indexes.
    if (!c.is_object() || !c.contains("method") || !c["method"].is_string() || !c.contains("target")) {
      ctx.Error("a call needs a \"target\" and a \"method\"");
      ok = false;
    } else {
      call.method = c["method"].get<std::string>();
      ctx.path.push_back("target");
      ok = ReadValue(call.target, c["target"], ctx) && ok;
      ctx.path.pop_back();
      // Without this key `argument` stays null, and ArgumentFor then falls back to the first
      // argument of the event itself.
      if (c.contains("argument")) {
        const Json& a = c["argument"];
        // An object holding "ref" or "asset" is read as an object reference; any other value is
        // kept as raw JSON, since the parameter type is not known here.
        if (a.is_object() && (a.contains("ref") || a.contains("asset"))) {
          ctx.path.push_back("argument");
          ok = ReadValue(call.objectArgument, a, ctx) && ok;
          ctx.path.pop_back();
          // The stored JSON null marks that an argument was given. ArgumentFor then uses the
          // stored object for a pointer parameter, even a null one, rather than the event's own
          // argument.
          call.argument = std::make_shared<const Json>(nullptr);
        } else {
          call.argument = std::make_shared<const Json>(a);
        }
      }
      for (auto it = c.begin(); it != c.end(); ++it) {
        if (it.key() != "target" && it.key() != "method" && it.key() != "argument" && ctx.strict) {
          ctx.path.push_back(it.key());
          ctx.Error("unknown key");
          ctx.path.pop_back();
        }
      }
    }
    ctx.path.pop_back();
  }
  return ok;
}

void WriteSceneEvent(const SceneEventBase& v, Json& j, WriteContext& ctx) {
  j = Json::array();
  for (const PersistentCall& call : v.calls) {
    Json c = Json::object();
    WriteValue(call.target, c["target"], ctx);
    c["method"] = call.method;
    // Tested first because a call read with a reference also carries a JSON null in `argument`.
    if (call.objectArgument) {
      WriteValue(call.objectArgument, c["argument"], ctx);
    } else if (call.argument) {
      c["argument"] = *call.argument;
    }
    j.push_back(std::move(c));
  }
}

void CopySceneEvent(SceneEventBase& dst, const SceneEventBase& src, CopyContext& ctx) {
  // Stored calls follow the copy; listeners added by code stay with the original.
  dst.calls = src.calls;
  for (std::size_t i = 0; i < src.calls.size(); ++i) {
    // The assignment above brought over handles to the originals. They are mapped again here, so a
    // call to an object inside the copied hierarchy reaches its copy.
    CopyValue(dst.calls[i].target, src.calls[i].target, ctx);
    CopyValue(dst.calls[i].objectArgument, src.calls[i].objectArgument, ctx);
  }
}

}  // namespace engine
