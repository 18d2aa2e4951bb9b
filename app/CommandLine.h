#pragma once
#include <optional>
#include <string>
#include <vector>

struct CommandLine {
  bool help = false;
  bool version = false;
  bool headless = false;
  long frames = -1;             // run until closed when negative
  double fixedDt = 0;           // every frame lasts this long when above 0
  std::string dataDir;          // empty: the user's data folder
  std::optional<unsigned long long> seed;
  std::string scene = "Game";
  std::string reportFile;
  std::string assetsDir;        // empty: found next to the program or in the source tree
  std::string screenshotFile;   // write the last frame as PNG (needs the window)
  bool autoplay = false;        // the game plays itself
  bool offline = false;  // the device reports no internet connection
  long levels = -1;             // stop after this many cleared levels when 0 or more
};

// Parses argv; on a bad option fills `error` and returns nothing.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args, std::string& error);
const char* UsageText();
