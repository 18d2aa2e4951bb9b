/*
 * Registers the driver component's type, which has no described fields.
 */
#include "framework/sound/SoundFixture.h"

namespace zvtest {

ZV_DEFINE_TYPE(SoundDriver)
void SoundDriver::Describe(engine::Fields<SoundDriver>&) {}

}  // namespace zvtest
