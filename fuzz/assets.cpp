// libFuzzer entry: see FuzzEntries.h for what one input is.
#include <cstdint>
#include <cstdlib>

#include "fuzz/FuzzEntries.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  const char* dir = std::getenv("ZV_FUZZ_ASSETS");
  fuzz::AssetsSetUp(dir && *dir ? dir : ZV_SOURCE_ASSETS_DIR);
  std::atexit(fuzz::EndScratch);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::AssetInput(data, size);
  return 0;
}
