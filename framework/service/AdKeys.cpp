#include "framework/service/AdKeys.h"

#include <vector>

#include "engine/core/Log.h"

namespace Zorvane {

namespace {
std::vector<std::function<std::unique_ptr<AdKeys>()>>& Derivatives() {
  static std::vector<std::function<std::unique_ptr<AdKeys>()>> list;
  return list;
}
}  // namespace

bool AdKeys::RegisterDerivative(std::function<std::unique_ptr<AdKeys>()> create, bool preferred) {
  if (preferred) {
    Derivatives().insert(Derivatives().begin(), std::move(create));
  } else {
    Derivatives().push_back(std::move(create));
  }
  return true;
}

std::unique_ptr<AdKeys> AdKeys::Instantiate() {
  if (!Derivatives().empty()) return Derivatives().front()();
  engine::Debug::LogError("AdKeys の派生クラスが見当たりません。");
  return std::make_unique<AdKeys>();
}

}  // namespace Zorvane
