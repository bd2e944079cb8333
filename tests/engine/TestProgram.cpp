// The test program the engine tests start: it writes what it was started
// with into "started-<pid>" in its working folder (its arguments and every
// open file beyond the standard streams), then runs until a file "stop"
// appears in that folder or the folder is removed, at most 60 seconds.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  std::vector<int> fds;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (dirent* e = readdir(d)) {
      int fd = std::atoi(e->d_name);
      if (fd > 2 && fd != dirfd(d)) fds.push_back(fd);
    }
    closedir(d);
  }
  {
    std::string name = "started-" + std::to_string(getpid());
    std::ofstream out(name + ".tmp");
    for (int i = 1; i < argc; ++i) out << "arg " << argv[i] << "\n";
    for (int fd : fds) out << "fd " << fd << "\n";
    out.close();
    std::rename((name + ".tmp").c_str(), name.c_str());  // complete when it appears
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto folderGone = [] {
    struct stat st;
    return stat(".", &st) != 0 || st.st_nlink == 0;
  };
  while (access("stop", F_OK) != 0 && !folderGone() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return 0;
}
