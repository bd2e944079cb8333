// A second process for the port-claim tests: claims the named mutex given as
// its argument, prints "held" (or "taken" when another holder has it) and
// keeps the claim until its input ends or it is killed.
#include <cstdio>

#include "System.SyncObjs.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  try {
    TMutex mutex(argv[1]);
    std::printf("%s\n", mutex.AlreadyExists() ? "taken" : "held");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
  } catch (const Exception& e) {
    std::printf("error %s\n", e.what());
    return 1;
  }
  return 0;
}
