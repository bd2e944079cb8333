#include "TestSupport.h"

#include <pthread.h>
#include <stdlib.h>

#include <stdexcept>

#include "System.Classes.h"

namespace fs = std::filesystem;

TTempDir::TTempDir() {
  std::string tmpl = (fs::temp_directory_path() / "bramblecast-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TTempDir::~TTempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void PumpMainThread(int maxRounds) {
  for (int i = 0; i < maxRounds && CheckSynchronize(); ++i) {
  }
}

void RunOnStack(size_t stackBytes, const std::function<void()>& work) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stackBytes);
  pthread_t thread;
  auto run = [](void* w) -> void* {
    (*static_cast<const std::function<void()>*>(w))();
    return nullptr;
  };
  int created = pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&work));
  pthread_attr_destroy(&attr);
  if (created != 0) throw std::runtime_error("cannot start a thread with a small stack");
  pthread_join(thread, nullptr);
}
