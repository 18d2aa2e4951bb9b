/*
 * Turns JSON files below a root directory into cached prefabs, data assets and scene objects, and
 * prints live hierarchies back as JSON. A load normalises the path, looks in the cache and, on a
 * miss, has a Builder create the objects first and connect their references afterwards, since a
 * reference may name something later in the file. Asset fields and nested templates come back
 * through the same load, so the paths in progress are kept to stop cycles. Scenes are not cached:
 * their objects are built under a temporary holder, cloned, and handed to the world root by root.
 */
#include "engine/assets/Resources.h"

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "engine/assets/DataAsset.h"
#include "engine/core/Fields.h"
#include "engine/core/JsonValue.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Layers.h"
#include "engine/scene/World.h"

namespace engine {
namespace {

// Holds a prefab or a data asset; when `failed` is set, both pointers are null.
struct AssetEntry {
  std::unique_ptr<GameObject> prefab;
  std::unique_ptr<DataAsset> data;
  bool failed = false;   // broken or missing: remembered so the log is not flooded
  long baselineRefs = 0;  // references the asset holds to itself
};

struct ResourceState {
  std::string root = ZV_SOURCE_ASSETS_DIR;
  std::map<std::string, AssetEntry, std::less<>> cache;
  // Paths whose LoadEntry call has not returned yet; asking for one of them again means a cycle.
  std::set<std::string, std::less<>> loading;
};

// The state is allocated once and not deleted, so it is still there while other static objects are
// destroyed at exit.
ResourceState& State() {
  static auto* s = new ResourceState();
  return *s;
}

// Visits the object, then its components, then its children, depth first. The transform is reached
// as one of the components.
template <class F>
void ForEachObject(GameObject* go, F&& f) {
  f(static_cast<Object*>(go));
  for (auto& c : go->components()) f(static_cast<Object*>(c.get()));
  Transform* t = go->transform();
  for (int i = 0; i < t->childCount(); ++i) ForEachObject(t->GetChild(i)->gameObject(), f);
}

// Sums over the whole hierarchy, so a handle to a component on a deep child counts as much as one
// to the root. Three objects with use counts 1, 1 and 2 give 0 + 0 + 1 = 1. A failed entry gives
// 0.
long CountRefs(AssetEntry& e) {
  long n = 0;
  auto add = [&n](Object* o) { n += static_cast<long>(o->Control().use_count()) - 1; };
  if (e.prefab) ForEachObject(e.prefab.get(), add);
  if (e.data) add(e.data.get());
  return n;
}

RefCandidates CandidatesOf(GameObject* go) {
  RefCandidates c{go};
  for (auto& comp : go->components()) c.push_back(comp.get());
  return c;
}

// On failure `error` holds the end of a sentence, such as "cannot be read"; callers put the
// asset's name before it. Success also guarantees a JSON object at the top, so callers may look up
// keys at once.
bool ReadJsonFile(const std::string& file, Json& out, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot be read";
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  std::string why;
  if (!ParseJson(text, out, &why)) {
    error = "is not valid JSON: " + why;
    return false;
  }
  if (!out.is_object()) {
    error = "is not a JSON object";
    return false;
  }
  return true;
}

// Reads the settings fields of an object from the keys of `j`, but `skip`.
void ReadObjectFields(const TypeInfo& type, Object* obj, const Json& j, ReadContext& ctx,
                      std::initializer_list<std::string_view> skip) {
  // The keys in the file drive the loop, so a field the file leaves out keeps its value: the
  // type's default for a new object, the template's value for an override.
  for (auto it = j.begin(); it != j.end(); ++it) {
    bool skipped = false;
    for (auto s : skip) skipped = skipped || it.key() == s;
    if (skipped) continue;
    // Pushed before the read and popped after it, so that an error inside a nested value names the
    // full key path.
    ctx.path.push_back(it.key());
    if (const FieldInfo* f = type.FindField(it.key())) {
      f->read(obj, it.value(), ctx);
    } else {
      ctx.Error("unknown key for " + type.name);
    }
    ctx.path.pop_back();
  }
}

// Deeper nesting than any content needs; the walks over a hierarchy (copies,
// destruction, printing) recurse, so content must not nest without end.
constexpr int kMaxObjectDepth = 100;

// Levels of objects below and including `root`, counted without recursion.
int HierarchyDepth(const GameObject* root) {
  // A lone object gives 1; a root with a child and a grandchild gives 3.
  int deepest = 0;
  std::vector<std::pair<const Transform*, int>> stack{{root->transform(), 1}};
  while (!stack.empty()) {
    auto [t, d] = stack.back();
    stack.pop_back();
    deepest = std::max(deepest, d);
    for (int i = 0; i < t->childCount(); ++i) stack.emplace_back(t->GetChild(i), d + 1);
  }
  return deepest;
}

// Builds the objects of one file while gathering errors and unresolved references. Call
// BuildObject for each tree, then ResolveReferences once everything is in place, then Report,
// which logs what both steps found.
class Builder {
 public:
  explicit Builder(std::string file) : file_(std::move(file)) {
    ctx_.strict = true;
    // Asset fields load through the cache, so reading one file may load others before this one is
    // finished.
    ctx_.loadAsset = [](const std::string& p) { return Resources::LoadCandidates(p); };
    // The callback captures `this`, so a Builder must stay where it was constructed. Place and key
    // are copied now because the context has moved on by the time the reference is resolved.
    ctx_.deferRef = [this](const std::string& ref, std::function<bool(const RefCandidates&)> assign) {
      deferred_.push_back({ref, ctx_.where, ctx_.FieldPath(), std::move(assign)});
    };
  }

  // `depth` counts the objects above this one, nested templates included.
  std::unique_ptr<GameObject> BuildObject(const Json& j, const std::string& objPath, int depth = 0) {
    if (!j.is_object()) {
      Error(objPath, "an object must be a JSON object");
      // A placeholder is returned instead of null, so the caller can adopt the result without a
      // check and the rest of the file is still read.
      return std::make_unique<GameObject>("(broken)");
    }
    std::unique_ptr<GameObject> go;
    std::string name = j.contains("name") && j["name"].is_string() ? j["name"].get<std::string>() : "";
    std::string here = objPath.empty() ? "." : objPath;
    if (j.contains("prefab")) {
      std::string inner = j["prefab"].is_string() ? j["prefab"].get<std::string>() : "";
      // A template that nests itself also arrives here as null, because the load refuses a path
      // already in progress.
      const GameObject* tpl = inner.empty() ? nullptr : Resources::LoadTemplate(inner);
      if (!tpl) {
        Error(here, "nested template \"" + inner + "\" is missing");
        go = std::make_unique<GameObject>(name.empty() ? inner : name);
      } else if (depth + HierarchyDepth(tpl) > kMaxObjectDepth) {
        // With 98 objects above, a template of 2 levels makes 100 and is cloned; one of 3 levels
        // makes 101 and ends here.
        Error(here, "nested template \"" + inner + "\" would nest objects deeper than " +
                        std::to_string(kMaxObjectDepth) + " levels; it is left out");
        go = std::make_unique<GameObject>(name.empty() ? inner : name);
      } else {
        // A clone is changed, not the cached template, which other files and callers share.
        go = CloneTemplate(tpl);
      }
    } else {
      go = std::make_unique<GameObject>(name.empty() ? "GameObject" : name);
    }
    if (!name.empty()) go->SetName(name);

    ctx_.where = file_ + ", object " + here;
    for (auto it = j.begin(); it != j.end(); ++it) {
      const std::string& k = it.key();
      const Json& v = it.value();
      ctx_.path = {k};
      // Name and prefab were used above. The other three keys wait until this loop has set the
      // plain properties.
      if (k == "name" || k == "prefab" || k == "components" || k == "children" || k == "overrides") continue;
      if (k == "active") {
        bool a = true;
        if (ReadValue(a, v, ctx_)) go->SetActive(a);
      } else if (k == "layer") {
        if (v.is_string()) {
          int l = LayerMask::NameToLayer(v.get<std::string>());
          if (l < 0) {
            ctx_.Error("unknown layer \"" + v.get<std::string>() + "\"");
          } else {
            go->SetLayer(l);
          }
        } else if (v.is_number_integer() && v.get<std::int64_t>() >= 0 && v.get<std::int64_t>() < 32) {
          // The range was tested on the 64-bit value before narrowing, so 4294967296 is refused
          // instead of wrapping to layer 0.
          go->SetLayer(v.get<int>());
        } else {
          ctx_.Error("expected a layer name or a number 0..31");
        }
      } else if (k == "position") {
        Vector3 p;
        if (ReadValue(p, v, ctx_)) go->transform()->SetLocalPosition(p);
      } else if (k == "rotation") {
        Quaternion q;
        if (ReadValue(q, v, ctx_)) go->transform()->SetLocalRotation(q);
      } else if (k == "scale") {
        Vector3 s;
        if (ReadValue(s, v, ctx_)) go->transform()->SetLocalScale(s);
      } else {
        ctx_.Error("unknown key");
      }
    }
    ctx_.path.clear();

    // Runs before this file's components and children are added, so override paths see just the
    // object as it was cloned or newly made.
    if (j.contains("overrides")) ApplyOverrides(go.get(), j["overrides"], here, objPath);
    if (j.contains("components")) {
      const Json& comps = j["components"];
      if (!comps.is_array()) {
        Error(here, "\"components\" must be an array");
      } else {
        for (const Json& cj : comps) AddComponentFromJson(go.get(), cj, here);
      }
    }
    if (j.contains("children")) {
      const Json& kids = j["children"];
      if (!kids.is_array()) {
        Error(here, "\"children\" must be an array");
      } else if (!kids.empty() && depth + 1 >= kMaxObjectDepth) {
        // An object with 99 above it is itself level 100 and may exist, but its children would be
        // level 101.
        Error(here, "objects nest deeper than " + std::to_string(kMaxObjectDepth) +
                        " levels; the children here are left out");
      } else {
        // Building a child overwrites the context's place and key, so everything here that reports
        // through the context comes before this loop.
        for (const Json& kj : kids) {
          std::string kname = kj.is_object() && kj.contains("name") && kj["name"].is_string()
                                  ? kj["name"].get<std::string>()
                                  : "?";
          // The path serves error messages: "Hand" below "Arm" becomes "Arm/Hand", and with an
          // empty parent path the child's name stands alone.
          auto child = BuildObject(kj, objPath.empty() ? kname : objPath + "/" + kname, depth + 1);
          go->transform()->AdoptChild(std::move(child));
        }
      }
    }
    return go;
  }

  // Needs the complete tree, as a reference may point forwards or to another branch. Paths start
  // at `root`, which for a scene is the holder above all its roots.
  void ResolveReferences(GameObject* root) {
    for (auto& d : deferred_) {
      RefCandidates cands = Resolve(root, d.ref);
      std::string at = d.where + (d.field.empty() ? "" : ", key " + d.field);
      if (cands.empty()) {
        errors_.push_back(at + ": reference \"" + d.ref + "\" names nothing in the file");
        // The setter still runs, with no candidates, so an unresolved field is handled by its own
        // code and not skipped.
        d.assign({});
      } else if (!d.assign(cands)) {
        errors_.push_back(at + ": reference \"" + d.ref + "\" is not of the field's type");
      }
    }
    deferred_.clear();
  }

  // Structure and reference errors are logged first and field errors after them, so the log does
  // not follow file order. Both lists are emptied, so a second call repeats nothing.
  void Report() {
    for (auto& e : ctx_.errors) errors_.push_back(e);
    ctx_.errors.clear();
    for (auto& e : errors_) Debug::LogError(e);
    errors_.clear();
  }

  ReadContext& ctx() { return ctx_; }

 private:
  // A reference waiting for the full tree: its text, the place to name in an error, and the
  // setter, which returns false when no candidate fits.
  struct Deferred {
    std::string ref, where, field;
    std::function<bool(const RefCandidates&)> assign;
  };

  void Error(const std::string& objPath, const std::string& message) {
    errors_.push_back(file_ + ", object " + objPath + ": " + message);
  }

  // An empty path or "." is the root itself, so ":Type" and ".:Type" both mean a component on it.
  static GameObject* FindPath(GameObject* root, std::string_view path) {
    if (path.empty() || path == ".") return root;
    Transform* t = root->transform()->Find(path);
    return t ? t->gameObject() : nullptr;
  }

  // Splits at the last colon: "A:B:Light" is the object "A:B" and the type "Light". Without a
  // colon the object and all its components are candidates, and the field's type decides.
  RefCandidates Resolve(GameObject* root, const std::string& ref) {
    auto colon = ref.rfind(':');
    std::string path = colon == std::string::npos ? ref : ref.substr(0, colon);
    GameObject* go = FindPath(root, path);
    if (!go) return {};
    if (colon == std::string::npos) return CandidatesOf(go);
    std::string typeName = ref.substr(colon + 1);
    const TypeInfo* type = TypeRegistry::Find(typeName);
    if (!type) return {};
    RefCandidates out;
    for (auto& c : go->components()) {
      // Derived types match too, so naming a base type may give several candidates, in component
      // order.
      if (c->GetType().IsA(*type)) out.push_back(c.get());
    }
    // A GameObject is not among its own components, so it is added when its type is the one named.
    if (type == &GameObject::StaticType()) out.push_back(go);
    return out;
  }

  // Each key is "path:Type", relative to the object just built. A bad entry is reported and
  // skipped, and the remaining ones still apply.
  void ApplyOverrides(GameObject* go, const Json& ov, const std::string& here, const std::string& objPath) {
    if (!ov.is_object()) {
      Error(here, "\"overrides\" must be an object");
      return;
    }
    for (auto it = ov.begin(); it != ov.end(); ++it) {
      const std::string& key = it.key();
      auto colon = key.rfind(':');
      if (colon == std::string::npos || !it.value().is_object()) {
        Error(here, "override \"" + key + "\" must be \"path:Type\": {fields}");
        continue;
      }
      GameObject* target = FindPath(go, key.substr(0, colon));
      const TypeInfo* type = TypeRegistry::Find(key.substr(colon + 1));
      // A path that finds nothing, an unknown type and an absent component all end as null and
      // share one message.
      Component* comp = target && type ? target->GetComponent(*type) : nullptr;
      if (!comp) {
        Error(here, "override \"" + key + "\" names no component of the nested template");
        continue;
      }
      std::string inner = key.substr(0, colon);
      ctx_.where = file_ + ", object " + (objPath.empty() ? inner : objPath + "/" + inner);
      ctx_.path.clear();
      // Fields are looked up in the component's actual type, so a key that names a base type can
      // still set fields of the derived one.
      ReadObjectFields(comp->GetType(), comp, it.value(), ctx_, {});
    }
  }

  void AddComponentFromJson(GameObject* go, const Json& cj, const std::string& here) {
    if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string()) {
      Error(here, "a component needs a \"type\"");
      return;
    }
    std::string typeName = cj["type"].get<std::string>();
    const TypeInfo* type = TypeRegistry::Find(typeName);
    // This test must come before the cast below, which relies on the created object being a
    // Component.
    if (!type || !type->create || !type->IsA(Component::StaticType())) {
      Error(here, "unknown component type \"" + typeName + "\"");
      return;
    }
    if (type->IsA(Transform::StaticType())) {
      Error(here, "the transform is given by position, rotation and scale, not as a component");
      return;
    }
    // Attached without starting it, so the fields can be filled first. For a scene, the life cycle
    // starts later, on the clone in the world.
    Component* c = go->AddComponentUnstarted(std::unique_ptr<Component>(static_cast<Component*>(type->create())));
    ctx_.where = file_ + ", object " + here + ", component " + typeName;
    ctx_.path.clear();
    ReadObjectFields(*type, c, cj, ctx_, {"type"});
  }

  std::string file_;
  ReadContext ctx_;
  std::vector<Deferred> deferred_;
  std::vector<std::string> errors_;
};

// An unreadable file, a missing root or an unsuitable kind marks the entry failed. Errors inside
// single objects or fields are just logged, and the asset is kept with whatever could be built.
AssetEntry LoadEntry(const std::string& path) {
  AssetEntry e;
  std::string file = Resources::FilePath(path);
  std::error_code ec;
  // With the error code, a file system error counts as "not a file" instead of throwing.
  if (!std::filesystem::is_regular_file(file, ec)) {
    Debug::LogWarning("asset not found: " + path);
    e.failed = true;
    return e;
  }
  Json j;
  std::string error;
  if (!ReadJsonFile(file, j, error)) {
    Debug::LogError("asset \"" + path + "\" (" + file + ") " + error);
    e.failed = true;
    return e;
  }
  std::string kind = j.contains("kind") && j["kind"].is_string() ? j["kind"].get<std::string>() : "";
  std::string shown = "assets/" + path + ".json";
  if (kind == "prefab") {
    if (!j.contains("root")) {
      Debug::LogError(shown + ": a prefab needs a \"root\" object");
      e.failed = true;
      return e;
    }
    Builder b(shown);
    e.prefab = b.BuildObject(j["root"], "");
    b.ResolveReferences(e.prefab.get());
    b.Report();
  } else if (kind == "scene") {
    Debug::LogError(shown + " is a scene; load it with SceneManager");
    e.failed = true;
  } else {
    // Any other kind is taken as the name of a registered data asset type.
    const TypeInfo* type = kind.empty() ? nullptr : TypeRegistry::Find(kind);
    if (!type || !type->create || !type->IsA(DataAsset::StaticType())) {
      Debug::LogError(shown + ": unknown asset kind \"" + kind + "\"");
      e.failed = true;
      return e;
    }
    e.data.reset(static_cast<DataAsset*>(type->create()));
    // Named after the last part of the path: "Items/Sword" gives "Sword".
    e.data->SetName(std::filesystem::path(path).filename().string());
    Builder b(shown);
    b.ctx().deferRef = nullptr;  // a data asset has no objects to refer to
    b.ctx().where = shown;
    // Both keys are legal in the file but are not fields, so they are skipped here to avoid an
    // unknown key error.
    ReadObjectFields(*type, e.data.get(), j, b.ctx(), {"kind", "generatedBy"});
    b.Report();
  }
  return e;
}

// Gives different spellings one cache key: "/Levels/A.json" and "Levels/A" both become "Levels/A".
std::string NormalisePath(std::string_view p) {
  std::string s(p);
  while (!s.empty() && s.front() == '/') s.erase(s.begin());
  // The length test leaves a bare ".json" as it is instead of making it empty.
  if (s.size() > 5 && s.ends_with(".json")) s.resize(s.size() - 5);
  return s;
}

bool SafePath(const std::string& p) {
  // Asset paths stay below the root.
  if (p.empty()) return false;
  // Whole path parts are compared, so "a..b" passes while "a/../b" is refused.
  for (auto& part : std::filesystem::path(p)) {
    if (part == "..") return false;
  }
  return true;
}

}  // namespace

void Resources::SetRoot(std::string dir) {
  State().root = std::move(dir);
  // Under a new root the same path means another file, so cached entries must not survive the
  // change.
  UnloadAll();
}

const std::string& Resources::Root() { return State().root; }

std::string Resources::FilePath(std::string_view assetPath) {
  return (std::filesystem::path(State().root) / (NormalisePath(assetPath) + ".json")).string();
}

std::string Resources::RawFilePath(std::string_view relativePath) {
  std::string p(relativePath);
  while (!p.empty() && p.front() == '/') p.erase(p.begin());
  if (!SafePath(p)) return {};
  return (std::filesystem::path(State().root) / p).string();
}

// Looks at the disk and not at the cache; a file that exists may still fail to load.
bool Resources::Exists(std::string_view assetPath) {
  std::string p = NormalisePath(assetPath);
  std::error_code ec;
  return SafePath(p) && std::filesystem::is_regular_file(FilePath(p), ec);
}

// The common way in for typed loads, templates and asset fields. The pointers stay owned by the
// cache, and failure gives an empty list.
std::vector<Object*> Resources::LoadCandidates(std::string_view rawPath) {
  ResourceState& st = State();
  std::string path = NormalisePath(rawPath);
  if (!SafePath(path)) {
    Debug::LogError("asset path \"" + std::string(rawPath) + "\" is not below the resources root");
    return {};
  }
  auto it = st.cache.find(path);
  if (it == st.cache.end()) {
    // If A nests B and B nests A, the inner request for A finds it here and gets nothing, while
    // the outer loads carry on.
    if (st.loading.count(path)) {
      Debug::LogError("asset \"" + path + "\" refers to itself");
      return {};
    }
    st.loading.insert(path);
    AssetEntry e = LoadEntry(path);
    st.loading.erase(path);
    // Counted before the caller receives any pointer, so handles taken later show as a surplus
    // over this number.
    e.baselineRefs = CountRefs(e);
    // Failed entries are stored as well, so the file is not tried again until the entry is
    // removed.
    it = st.cache.emplace(path, std::move(e)).first;
  }
  AssetEntry& e = it->second;
  if (e.prefab) return CandidatesOf(e.prefab.get());
  if (e.data) return {e.data.get()};
  return {};
}

// A data asset gives null without a log line; callers that need a template report it themselves.
const GameObject* Resources::LoadTemplate(std::string_view path) {
  for (Object* o : LoadCandidates(path)) {
    if (auto* go = dynamic_cast<GameObject*>(o)) return go;
  }
  return nullptr;
}

void Resources::ReportWrongType(std::string_view path, const std::string& wanted) {
  Debug::LogError("asset \"" + std::string(path) + "\" is not a " + wanted);
}

AsyncOperation Resources::UnloadUnusedAssets() {
  ResourceState& st = State();
  // Freeing one asset may free what only it referred to.
  bool freed = true;
  // Suppose Z refers to A. The first pass meets A with count 1 over baseline 0 and keeps it, then
  // frees Z; the second pass frees A. Each further pass follows a removal, so the loop ends.
  while (freed) {
    freed = false;
    for (auto it = st.cache.begin(); it != st.cache.end();) {
      AssetEntry& e = it->second;
      // Failed entries go too, which lets a later load try their files again.
      if (e.failed || CountRefs(e) <= e.baselineRefs) {
        it = st.cache.erase(it);
        freed = true;
      } else {
        ++it;
      }
    }
  }
  AsyncOperation op;
  op.Complete();
  return op;
}

// Clears everything, without counting the handles that still refer to the assets.
void Resources::UnloadAll() { State().cache.clear(); }

void Resources::Unload(std::string_view path) {
  auto& cache = State().cache;
  if (auto it = cache.find(NormalisePath(path)); it != cache.end()) cache.erase(it);
}

std::size_t Resources::LoadedCount() {
  std::size_t n = 0;
  for (auto& [p, e] : State().cache) n += e.failed ? 0 : 1;
  return n;
}

// Walks every cached prefab until it finds the object, so the cost grows with all loaded content.
std::string Resources::PathOf(const Object* object) {
  for (auto& [p, e] : State().cache) {
    if (e.data.get() == object) return p;
    if (e.prefab) {
      bool found = false;
      ForEachObject(e.prefab.get(), [&](Object* o) { found = found || o == object; });
      if (found) return p;
    }
  }
  return {};
}

// ---- scenes -------------------------------------------------------------------

Scene* SceneManager::LoadScene(std::string_view nameOrPath, LoadSceneMode mode, bool localPhysics) {
  // The file is checked and its objects are built before the world is touched, so the early
  // returns leave the current scenes as they were.
  World* world = World::Current();
  if (!world) {
    Debug::LogError("no running world to load a scene into");
    return nullptr;
  }
  // "Game" becomes "Scenes/Game"; a path with a slash is just normalised.
  std::string path = nameOrPath.find('/') == std::string_view::npos ? "Scenes/" + std::string(nameOrPath)
                                                                     : NormalisePath(nameOrPath);
  std::string shown = "assets/" + path + ".json";
  Json j;
  std::string error;
  std::error_code ec;
  if (!SafePath(path) || !std::filesystem::is_regular_file(Resources::FilePath(path), ec)) {
    Debug::LogError("scene not found: " + path);
    return nullptr;
  }
  if (!ReadJsonFile(Resources::FilePath(path), j, error)) {
    Debug::LogError("scene \"" + path + "\" " + error);
    return nullptr;
  }
  if (!j.contains("kind") || j["kind"] != "scene" || !j.contains("objects") || !j["objects"].is_array()) {
    Debug::LogError(shown + ": a scene needs \"kind\": \"scene\" and an \"objects\" array");
    return nullptr;
  }
  // All roots are built under one holder so references between them resolve
  // by the roots' names and survive the copy.
  Builder b(shown);
  GameObject holder(".");
  for (const Json& oj : j["objects"]) {
    std::string n = oj.is_object() && oj.contains("name") && oj["name"].is_string() ? oj["name"].get<std::string>()
                                                                                     : "?";
    // The root's name starts the object path, so errors read "Root/Child".
    holder.transform()->AdoptChild(b.BuildObject(oj, n));
  }
  b.ResolveReferences(&holder);
  b.Report();

  if (mode == LoadSceneMode::Single) {
    // Collected first, because unloading while iterating would change the list being walked.
    std::vector<Scene*> old;
    for (auto& s : world->scenes()) {
      if (s->name() != World::kDontDestroyOnLoadScene) old.push_back(s.get());
    }
    for (Scene* s : old) world->UnloadScene(s);
  }
  std::string name = std::filesystem::path(path).filename().string();
  Scene* scene = world->CreateScene(name);
  scene->SetLocalPhysics(localPhysics);
  Scene* previous = world->activeScene();
  // The new scene is active while its roots are adopted and started; an additive load restores the
  // previous one at the end.
  world->SetActiveScene(scene);
  auto copy = CloneTemplate(&holder);
  std::vector<GameObject*> roots;
  // Taking child 0 each time keeps the file's order, and the shrinking count ends the loop.
  while (copy->transform()->childCount() > 0) {
    auto child = copy->transform()->ReleaseChild(0);
    roots.push_back(child.get());
    world->AdoptRoot(std::move(child));
  }
  // A second loop, so that every root is already in the world when the first one starts.
  for (GameObject* r : roots) world->StartLifeCycle(r);
  if (mode == LoadSceneMode::Additive && previous) world->SetActiveScene(previous);
  return scene;
}

// The load has finished by the time this returns. The operation completes even when loading
// failed; the log tells the difference.
AsyncOperation SceneManager::LoadSceneAsync(std::string_view nameOrPath, LoadSceneMode mode, bool localPhysics) {
  AsyncOperation op;
  LoadScene(nameOrPath, mode, localPhysics);
  op.Complete();
  return op;
}

Scene* SceneManager::GetSceneByName(std::string_view name) {
  World* w = World::Current();
  return w ? w->FindScene(std::string(name)) : nullptr;
}

// ---- printing -----------------------------------------------------------------

namespace {

// Gathers names upwards and joins them in reverse: "Hand", "Arm" gives "Arm/Hand". The root's own
// name is left out and the root itself is ".", the same form that references in files use.
std::string PathWithin(const GameObject* root, const GameObject* go) {
  std::vector<std::string> parts;
  for (const Transform* t = go->transform(); t && t->gameObject() != root; t = t->parent()) {
    parts.push_back(t->gameObject()->name());
  }
  std::string out;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) out += (out.empty() ? "" : "/") + *it;
  return out.empty() ? "." : out;
}

// Writes the keys that BuildObject reads. Active and layer appear when they differ from true and
// 0, and empty lists are left out.
Json DescribeTree(const GameObject* go, WriteContext& ctx) {
  Json j = Json::object();
  j["name"] = go->name();
  if (!go->activeSelf()) j["active"] = false;
  std::string layer = LayerMask::LayerToName(go->layer());
  // A layer without a name is written as its number, which the loader also accepts.
  if (go->layer() != 0) j["layer"] = layer.empty() ? Json(go->layer()) : Json(layer);
  const Transform* t = go->transform();
  WriteValue(t->localPosition(), j["position"], ctx);
  WriteValue(t->localRotation().eulerAngles(), j["rotation"], ctx);
  WriteValue(t->localScale(), j["scale"], ctx);
  Json comps = Json::array();
  for (auto& c : go->components()) {
    // The transform is already given by position, rotation and scale, and the loader refuses it as
    // a component.
    if (c.get() == t) continue;
    Json cj = Json::object();
    cj["type"] = c->GetType().name;
    for (const FieldInfo* f : c->GetType().AllFields()) {
      Json v;
      f->write(static_cast<const Object*>(c.get()), v, ctx);
      cj[f->name] = std::move(v);
    }
    comps.push_back(std::move(cj));
  }
  if (!comps.empty()) j["components"] = std::move(comps);
  Json kids = Json::array();
  for (int i = 0; i < t->childCount(); ++i) kids.push_back(DescribeTree(t->GetChild(i)->gameObject(), ctx));
  if (!kids.empty()) j["children"] = std::move(kids);
  return j;
}

}  // namespace

std::string DescribeObject(const GameObject* root, bool pretty) {
  if (!root) return "null";
  WriteContext ctx;
  // Tries the most useful form first: a path inside the printed tree, then the path of a loaded
  // asset, and last the bare object name.
  ctx.describeRef = [root](const Object* o) -> Json {
    const GameObject* go = dynamic_cast<const GameObject*>(o);
    const Component* c = dynamic_cast<const Component*>(o);
    // A component is located through its owner; its type is added after the path.
    if (c) go = c->gameObject();
    if (go && go->transform()->IsChildOf(root->transform())) {
      std::string p = PathWithin(root, go);
      // A light on Arm/Hand prints as "Arm/Hand:" and its type name, while a transform prints as
      // the plain path.
      if (c && !dynamic_cast<const Transform*>(c)) p += ":" + c->GetType().name;
      return Json{{"ref", p}};
    }
    std::string asset = Resources::PathOf(o);
    if (!asset.empty()) return Json{{"asset", asset}};
    return Json{{"object", go ? go->name() : o->name()}};
  };
  Json j = DescribeTree(root, ctx);
  // Indent -1 puts everything on one line. Invalid UTF-8 in a name is replaced, where the default
  // handler would throw.
  return j.dump(pretty ? 2 : -1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace engine
