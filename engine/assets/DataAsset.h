#pragma once
// Base of data assets: records loaded by path and shared read-only.
#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace engine {

class DataAsset : public Object {
  ZV_TYPE(DataAsset, Object)
};

}  // namespace engine
