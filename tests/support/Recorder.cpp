/*
 * Keeps one process-wide list of strings to which each Recorder appends "tag.Method", so a test
 * can check the order of calls across several objects. The list outlives a test, so ClearEvents
 * has to run before a case that compares it whole. The Describe functions name the fields of the
 * test types for the engine.
 */
#include "support/Recorder.h"

#include "engine/core/Fields.h"

namespace zvtest {

std::vector<std::string>& Events() {
  // Built on the first call; later calls return the same vector, so callers share and may change
  // it.
  static std::vector<std::string> e;
  return e;
}
void ClearEvents() { Events().clear(); }
std::vector<std::string> EventsWith(const std::string& prefix) {
  std::vector<std::string> out;
  for (auto& e : Events()) {
    // With position 0, rfind only tries the very start. Prefix "a" also matches "ab.Start", so
    // pass "a." to select one tag; an empty prefix returns everything.
    if (e.rfind(prefix, 0) == 0) out.push_back(e);
  }
  return out;
}

ZV_DEFINE_TYPE(Recorder)
void Recorder::Describe(engine::Fields<Recorder>& f) {
  f.Field("tag", &Recorder::tag).Field("logFrames", &Recorder::logFrames);
}

void Recorder::Awake() { Events().push_back(tag + ".Awake"); }
void Recorder::OnEnable() { Events().push_back(tag + ".OnEnable"); }
void Recorder::Start() { Events().push_back(tag + ".Start"); }
void Recorder::Update() {
  if (logFrames) Events().push_back(tag + ".Update");
}
void Recorder::FixedUpdate() {
  if (logFrames) Events().push_back(tag + ".FixedUpdate");
}
void Recorder::LateUpdate() {
  if (logFrames) Events().push_back(tag + ".LateUpdate");
}
void Recorder::OnDisable() { Events().push_back(tag + ".OnDisable"); }
void Recorder::OnDestroy() { Events().push_back(tag + ".OnDestroy"); }

}  // namespace zvtest

namespace zvtest {

ZV_DEFINE_TYPE(Linker)
void Linker::Describe(engine::Fields<Linker>& f) {
  f.Field("target", &Linker::target).Field("recorder", &Linker::recorder).Field("transforms", &Linker::transforms);
  f.Field("value", &Linker::value);
}

ZV_DEFINE_TYPE(TestTable)
void TestTable::Describe(engine::Fields<TestTable>& f) {
  f.Field("count", &TestTable::count).Field("rate", &TestTable::rate).Field("flag", &TestTable::flag);
  f.Field("title", &TestTable::title).Field("tint", &TestTable::tint).Field("offset", &TestTable::offset);
  f.Field("fruit", &TestTable::fruit).Field("names", &TestTable::names).Field("excluded", &TestTable::excluded);
  f.Field("prefab", &TestTable::prefab).Field("entries", &TestTable::entries).Field("main", &TestTable::main);
}

}  // namespace zvtest
