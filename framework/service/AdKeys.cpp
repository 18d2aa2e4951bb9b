/*
 * Turns a mangled type name into its short readable form, logs when no subclass is registered, and
 * creates the game's AdKeys.
 */
#include "framework/service/AdKeys.h"

#include <cxxabi.h>

#include <cstdlib>

#include "engine/core/Log.h"

namespace Zorvane {

namespace detail {

std::string ShortTypeName(const char* mangled) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : mangled;
  // __cxa_demangle returns malloc memory, so it is freed here once name holds a copy; freeing null
  // does nothing.
  std::free(demangled);
  if (auto colon = name.rfind("::"); colon != std::string::npos) name = name.substr(colon + 2);
  return name;
}

void LogNoDerivative(const std::string& baseName) {
  engine::Debug::LogError(baseName + " の派生クラスが見当たりません。");
}

}  // namespace detail

std::unique_ptr<AdKeys> AdKeys::Instantiate() { return InstantiateDerivative<AdKeys>(); }

}  // namespace Zorvane
