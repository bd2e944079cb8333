// The per-IDE-version facts of the 13 deliverables, kept in this one table.
// Every deliverable is built from the same sources; only its row differs.
#pragma once

#include <array>
#include <span>
#include <string_view>

struct TBuildInfo {
  int PackageVersion;              // 150 .. 280: suffix of the IDE's runtime packages
  std::string_view VerSymbol;      // the compiler's VERnnn define
  double VersionConstant;          // CompilerVersion / RTLVersion for {$IF} comparisons
  bool Cpu32Bits;                  // CPU32BITS is defined                     (C)
  bool ManagedRecord;              // MANAGED_RECORD is defined                (M)
  bool UnderscoreImportName;       // UNDERSCOREIMPORTNAME is defined          (U)
  bool WeakRef;                    // WEAKREF and WEAKINTFREF are defined      (W)
  bool Theming;                    // IDE theming support is built in
  bool GifCompiledIn;              // the GIF image support is compiled into the library
  std::span<const std::string_view> RuntimePackages;
  std::string_view Name;           // the deliverable's file name, e.g. "Bramblecast280"
  std::string_view BaseRegistryKey;  // the IDE's own key below HKEY_CURRENT_USER
};

// All builds, in increasing package version.
std::span<const TBuildInfo> AllBuilds();

// The newest build: the one a host plays unless told otherwise.
const TBuildInfo& NewestBuild();

// The row of one package version; nullptr when there is no such build.
const TBuildInfo* FindBuild(int packageVersion);

// The row of the build this code is linked into. Every deliverable defines it
// from its own version constant; the test programs link the newest build's row.
const TBuildInfo& ThisBuild();
