/*
 * Defines the type record of the asset base class, which has no fields.
 */
#include "engine/assets/DataAsset.h"

#include "engine/core/Fields.h"

namespace engine {
ZV_DEFINE_TYPE(DataAsset)
void DataAsset::Describe(Fields<DataAsset>&) {}
}  // namespace engine
