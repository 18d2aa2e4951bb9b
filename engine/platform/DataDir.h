#pragma once
#include <string>

namespace engine {

// The user's data folder for saves and logs: $XDG_DATA_HOME/zorvane, else
// ~/.local/share/zorvane.
std::string DefaultDataDir();
// The data folder of this run: the one the program was given, else the default.
std::string DataDir();
void SetDataDir(std::string dir);
// Creates the folder when missing; false (logged) when it cannot be made.
bool EnsureDirectory(const std::string& dir);

}  // namespace engine
