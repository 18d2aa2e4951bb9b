/*
 * Reads a folder's age from the file system and turns epoch seconds into UTC text; both halves
 * work in whole seconds since 1970.
 */
#include "engine/platform/FileTimes.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <ctime>

namespace engine {

std::optional<std::int64_t> DirectoryCreationTime(const std::string& path) {
#ifdef __EMSCRIPTEN__
  // The browser's file system keeps no birth time.
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return std::min<std::int64_t>(st.st_ctime, st.st_mtime);
#else
  struct statx sx {};
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_CTIME | STATX_MTIME | STATX_TYPE, &sx) != 0) {
    return std::nullopt;
  }
  if (!S_ISDIR(sx.stx_mode)) return std::nullopt;
  // The mask tells which fields the file system really filled in, so a birth time is used only
  // when flagged and above zero.
  if ((sx.stx_mask & STATX_BTIME) && sx.stx_btime.tv_sec > 0) return sx.stx_btime.tv_sec;
  // Some file systems (overlays, tmpfs on older kernels) keep no birth time.
  return std::min<std::int64_t>(sx.stx_ctime.tv_sec, sx.stx_mtime.tv_sec);
#endif
}

std::string FormatUtcDateTime(std::int64_t secondsSinceEpoch) {
  std::time_t t = static_cast<std::time_t>(secondsSinceEpoch);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  // The fields have fixed widths: 0 gives 01/01/1970 00:00:00, which is 19 characters plus the
  // NUL.
  std::strftime(buf, sizeof buf, "%m/%d/%Y %H:%M:%S", &tm);
  return buf;
}

std::string UtcNowText() {
  auto now = std::chrono::system_clock::now();
  return FormatUtcDateTime(std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count());
}

}  // namespace engine
