// Helpers shared by the test programs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

// A fresh temporary folder, removed with the object.
class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Pumps the main thread's queue until it is empty (queued work may queue more).
void PumpMainThread(int maxRounds = 1000);

// The temporary folder of this test program (the registry file lies there).
const std::filesystem::path& TestProgramDir();

// Runs Work on a new thread whose stack is StackBytes (as small as the IDE's
// main thread may have), and waits for it.
void RunOnStack(size_t stackBytes, const std::function<void()>& work);

// The first port of a block of BlockSize ports in [First, First + Blocks *
// BlockSize) that no other test program holds. ctest runs the cases side by
// side, each in a process of its own; the block's claim is a named mutex held
// until this process ends, so a case that frees a port never sees another
// case take it. Raises when every block is held.
uint16_t ClaimPortBlock(uint16_t first, unsigned blocks, unsigned blockSize);
