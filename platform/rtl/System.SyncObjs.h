// Stand-in for the RTL's synchronisation objects: a mutex named across the
// processes of the current user, as the Windows session's named mutexes are.
#pragma once

#include <string>

#include "System.SysUtils.h"

class ESyncObjectException : public Exception {
 public:
  using Exception::Exception;
};

// A named mutex. Creating it claims the name for as long as the object lives;
// when another object (of this or another process) holds the name already,
// the new one holds nothing and AlreadyExists() tells so. A claim ends when
// its object is destroyed or its process ends, however it ends.
//
// Each name is a lock (flock) on a file of that name in a directory of the
// current user that only the user may enter (mode 0700):
// $BRAMBLECAST_MUTEX_DIR when set, else $XDG_RUNTIME_DIR/bramblecast, else
// /tmp/bramblecast-<uid>. The lock is not inherited by programs started
// from this process.
class TMutex {
 public:
  // Raises ESyncObjectException when the directory or the file cannot be
  // made or opened (another user owns the directory, for example).
  explicit TMutex(const std::string& name);
  ~TMutex();
  TMutex(const TMutex&) = delete;
  TMutex& operator=(const TMutex&) = delete;

  // The name was held by someone else when this object was created.
  bool AlreadyExists() const { return fd_ < 0; }

 private:
  int fd_ = -1;
};

// The directory that holds the names (created when missing).
std::string NamedMutexDirectory();
