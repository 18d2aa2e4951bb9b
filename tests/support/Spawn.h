#pragma once
// Starts the zorvane program as a child process with its output thrown away.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace zvtest {

// The child's process id, or -1 when it cannot be started.
inline pid_t SpawnZorvane(const std::vector<std::string>& args) {
  std::vector<std::string> all{ZV_ZORVANE_BINARY};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t child = fork();
  if (child == 0) {
    int null = ::open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execv(ZV_ZORVANE_BINARY, argv.data());
    _exit(127);
  }
  return child;
}

}  // namespace zvtest
