#pragma once
// What each fuzz target does with one input. The same functions replay the
// kept inputs of fuzz/regressions/ in the test suite.
#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// A scratch folder for one process (under /dev/shm when it exists), removed
// by EndScratch; every target keeps its files there.
const std::string& Scratch();
void EndScratch();

// The asset reader: the input is one asset file (prefab, scene, data asset or
// level table) read as "Fuzz/Input" below a root that also holds the shipped
// assets, so that its references load. `assetsDir` is the shipped root.
void AssetsSetUp(const std::string& assetsDir);
void AssetInput(const std::uint8_t* data, std::size_t size);

// The stored-record readers: the input is a framework record or a game
// record (any format, the oldest "020" weapon list included); what reads must
// write and read back unchanged.
void RecordInput(const std::uint8_t* data, std::size_t size);

// The preferences layer: the first byte chooses a run of operations on a
// store (0), a database file as found on disk (1) or the same read-only (2).
void PrefsInput(const std::uint8_t* data, std::size_t size);

// Quiet log, fixed random state: a run is the same each time.
void QuietLog();

}  // namespace fuzz
