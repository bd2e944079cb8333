#include "System.SyncObjs.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void RaiseLastError(const std::string& what, const std::string& path) {
  throw ESyncObjectException(what + " \"" + path + "\": " + std::strerror(errno));
}

// Makes Dir when missing and checks that only the current user may use it.
void EnsurePrivateDirectory(const std::string& dir) {
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) RaiseLastError("Cannot create the directory", dir);
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0) RaiseLastError("Cannot inspect the directory", dir);
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid())
    throw ESyncObjectException("The directory \"" + dir + "\" does not belong to the current user");
  if ((st.st_mode & 077) != 0 && chmod(dir.c_str(), 0700) != 0) RaiseLastError("Cannot protect the directory", dir);
}

// A name as a file name: path separators become underscores.
std::string FileNameOf(std::string name) {
  for (char& c : name)
    if (c == '/' || c == '\\' || c == '\0') c = '_';
  return name;
}

}  // namespace

std::string NamedMutexDirectory() {
  std::string dir;
  if (const char* d = std::getenv("BRAMBLECAST_MUTEX_DIR"); d && *d) {
    dir = d;
  } else if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && *r == '/') {
    dir = std::string(r) + "/bramblecast";
  } else {
    dir = "/tmp/bramblecast-" + std::to_string(geteuid());
  }
  EnsurePrivateDirectory(dir);
  return dir;
}

TMutex::TMutex(const std::string& name) {
  std::string path = NamedMutexDirectory() + "/" + FileNameOf(name);
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) RaiseLastError("Cannot open the mutex file", path);
  // The lock belongs to this open file: a second object of the same name in
  // this process sees it as taken, and it goes when the file is closed.
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    int err = errno;
    close(fd);
    if (err == EWOULDBLOCK) return;
    errno = err;
    RaiseLastError("Cannot lock the mutex file", path);
  }
  fd_ = fd;
}

TMutex::~TMutex() {
  if (fd_ >= 0) close(fd_);
}
