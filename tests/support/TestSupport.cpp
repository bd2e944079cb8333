/*
 * Implements helpers that give tests a temporary folder, drain the main thread's queue, run work
 * on a stack of chosen size and reserve port ranges across processes.
 */
#include "TestSupport.h"

#include <pthread.h>
#include <stdlib.h>

#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

#include "System.Classes.h"
#include "System.SyncObjs.h"

namespace fs = std::filesystem;

TTempDir::TTempDir() {
  // mkdtemp overwrites the X's in place, so the template must be a writable string.
  std::string tmpl = (fs::temp_directory_path() / "bramblecast-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TTempDir::~TTempDir() {
  std::error_code ec;
  // The error_code overload reports failure without throwing, as a destructor needs.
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
  // The thread borrows work by pointer; the join below keeps it valid.
  int created = pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&work));
  pthread_attr_destroy(&attr);
  if (created != 0) throw std::runtime_error("cannot start a thread with a small stack");
  pthread_join(thread, nullptr);
}

uint16_t ClaimPortBlock(uint16_t first, unsigned blocks, unsigned blockSize) {
  static std::vector<std::unique_ptr<TMutex>> held;
  const unsigned start = std::random_device{}() % blocks;
  for (unsigned i = 0; i < blocks; ++i) {
    // With first 9000, 4 blocks of 10 and start 3, the order tried is 9030, 9000, 9010, 9020.
    const auto block = static_cast<uint16_t>(first + (start + i) % blocks * blockSize);
    auto claim = std::make_unique<TMutex>("BRAMBLECAST-TEST-PORTS:" + std::to_string(block));
    if (claim->AlreadyExists()) continue;
    held.push_back(std::move(claim));
    return block;
  }
  throw std::runtime_error("every block of test ports is held by another test program");
}
