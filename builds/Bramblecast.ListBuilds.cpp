// Loads each built deliverable and lists it with its version facts. A
// deliverable that does not load (its platform library is not beside it) or
// has no wizard entry point is marked and makes the exit code 1.
#include "Bramblecast.Builds.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  std::string dir = argc > 1 ? argv[1] : BRAMBLECAST_DELIVERABLE_DIR;
  int failures = 0;
  std::printf("%-16s %-7s %-6s %-9s %-7s %-4s %-30s %s\n", "deliverable", "define", "const", "symbols",
              "theming", "gif", "registry key", "runtime packages");
  for (const TBuildInfo& b : AllBuilds()) {
    std::string path = dir + "/" + std::string(b.Name) + ".so";
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    const char* problem = "";
    if (!h) {
      problem = "  [cannot load]";
      std::fprintf(stderr, "%s: %s\n", path.c_str(), dlerror());
    } else if (!dlsym(h, "INITWIZARD0001")) {
      problem = "  [no entry point]";
      std::fprintf(stderr, "%s: no INITWIZARD0001\n", path.c_str());
    }
    std::string extras;
    if (b.Cpu32Bits) extras += "C";
    if (b.ManagedRecord) extras += "M";
    if (b.UnderscoreImportName) extras += "U";
    if (b.WeakRef) extras += "W";
    std::string packages;
    for (auto p : b.RuntimePackages) packages += (packages.empty() ? "" : ",") + std::string(p);
    std::printf("%-16s %-7s %-6.1f %-9s %-7s %-4s %-30s %s%s\n", std::string(b.Name).c_str(),
                std::string(b.VerSymbol).c_str(), b.VersionConstant, extras.empty() ? "-" : extras.c_str(),
                b.Theming ? "yes" : "no", b.GifCompiledIn ? "in" : "pkg", std::string(b.BaseRegistryKey).c_str(),
                packages.c_str(), problem);
    if (*problem) ++failures;
    if (h) dlclose(h);
  }
  return failures ? 1 : 0;
}
