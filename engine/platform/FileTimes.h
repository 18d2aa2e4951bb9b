#pragma once
// File-system dates the framework reads (install time from folder dates).
#include <cstdint>
#include <optional>
#include <string>

namespace engine {

// Seconds since 1970-01-01 UTC at which the folder was created: its birth time
// where the file system records one, else the earlier of its change and
// modification times. None when there is no such folder.
std::optional<std::int64_t> DirectoryCreationTime(const std::string& path);

// "MM/dd/yyyy HH:mm:ss" in UTC, the general date-time form the framework stores.
std::string FormatUtcDateTime(std::int64_t secondsSinceEpoch);
// The current UTC time in that form.
std::string UtcNowText();

}  // namespace engine
