#include "platform/posix/PosixProcess.h"

#include <sys/wait.h>
#include <unistd.h>

namespace virelle {

bool StartDetachedProcess(const std::vector<std::string>& argv) {
  if (argv.empty()) return true;
  // Build the argument vector before forking: the child only calls async-signal-safe functions.
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  // Fork twice so the program is re-parented at once and never left as a zombie.
  pid_t child = fork();
  if (child < 0) return true;
  if (child == 0) {
    pid_t grandchild = fork();
    if (grandchild == 0) {
      setsid();
      execvp(args[0], args.data());
      _exit(127);
    }
    _exit(grandchild < 0 ? 1 : 0);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  return !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace virelle
