/*
 * Keeps one constant row per supported package version and answers lookups from that table. Each
 * row views its own package array, and the lookups hand out views, references or pointers into the
 * same static data, so nothing is copied, freed or changed at run time. Rows must stay in
 * increasing package version, because the newest build is found by position and not by comparing
 * numbers.
 */
#include "Bramblecast.Builds.h"

namespace {

using sv = std::string_view;

constexpr sv P150[] = {"rtl150", "vcl150", "vclactnband150", "vclimg150", "xmlrtl150", "designide150"};
// From 160 to 200 the lists have no vclimg package; these are exactly the rows whose gif flag is
// true. A change to one side needs a look at the other.
constexpr sv P160[] = {"rtl160", "vcl160", "vclactnband160", "xmlrtl160", "designide160"};
constexpr sv P170[] = {"rtl170", "vcl170", "vclactnband170", "xmlrtl170", "designide170"};
constexpr sv P180[] = {"rtl180", "vcl180", "vclactnband180", "xmlrtl180", "designide180"};
constexpr sv P190[] = {"rtl190", "vcl190", "vclactnband190", "xmlrtl190", "designide190"};
constexpr sv P200[] = {"rtl200", "vcl200", "vclactnband200", "xmlrtl200", "designide200"};
constexpr sv P210[] = {"rtl210", "vcl210", "vclactnband210", "vclimg210", "xmlrtl210", "designide210"};
constexpr sv P220[] = {"rtl220", "vcl220", "vclactnband220", "vclimg220", "xmlrtl220", "designide220"};
constexpr sv P230[] = {"rtl230", "vcl230", "vclactnband230", "vclimg230", "xmlrtl230", "designide230"};
constexpr sv P240[] = {"rtl240", "vcl240", "vclactnband240", "vclimg240", "xmlrtl240", "designide240"};
// There is no 250: package versions step from 240 to 260, and the compiler constant goes from 31
// to 33 with them.
constexpr sv P260[] = {"rtl260", "vcl260", "vclactnband260", "vclimg260", "xmlrtl260", "designide260"};
// vclwinx appears from 270 on.
constexpr sv P270[] = {"rtl270", "vcl270", "vclactnband270", "vclimg270", "vclwinx270", "xmlrtl270", "designide270"};
constexpr sv P280[] = {"rtl280", "vcl280", "vclactnband280", "vclimg280", "vclwinx280", "xmlrtl280", "designide280"};

//                 pkg  VER       const  C      M      U      W      theme  gif
//   runtime packages, file name, the IDE's base registry key (the BDS number skips 13)
constexpr TBuildInfo kBuilds[] = {
    {150, "VER220", 22.0, false, false, false, false, false, false, P150, "Bramblecast150",
     "Software\\Embarcadero\\BDS\\8.0"},
    {160, "VER230", 23.0, false, false, false, false, false, true, P160, "Bramblecast160",
     "Software\\Embarcadero\\BDS\\9.0"},
    {170, "VER240", 24.0, false, false, true, false, false, true, P170, "Bramblecast170",
     "Software\\Embarcadero\\BDS\\10.0"},
    {180, "VER250", 25.0, false, false, true, false, false, true, P180, "Bramblecast180",
     "Software\\Embarcadero\\BDS\\11.0"},
    {190, "VER260", 26.0, false, false, true, false, false, true, P190, "Bramblecast190",
     "Software\\Embarcadero\\BDS\\12.0"},
    {200, "VER270", 27.0, false, false, true, false, false, true, P200, "Bramblecast200",
     "Software\\Embarcadero\\BDS\\14.0"},
    {210, "VER280", 28.0, false, false, true, false, false, false, P210, "Bramblecast210",
     "Software\\Embarcadero\\BDS\\15.0"},
    {220, "VER290", 29.0, true, false, true, false, false, false, P220, "Bramblecast220",
     "Software\\Embarcadero\\BDS\\16.0"},
    {230, "VER300", 30.0, true, false, true, false, false, false, P230, "Bramblecast230",
     "Software\\Embarcadero\\BDS\\17.0"},
    {240, "VER310", 31.0, true, false, true, true, false, false, P240, "Bramblecast240",
     "Software\\Embarcadero\\BDS\\18.0"},
    {260, "VER330", 33.0, true, false, true, true, true, false, P260, "Bramblecast260",
     "Software\\Embarcadero\\BDS\\20.0"},
    {270, "VER340", 34.0, true, true, true, true, true, false, P270, "Bramblecast270",
     "Software\\Embarcadero\\BDS\\21.0"},
    {280, "VER350", 35.0, true, true, true, true, true, false, P280, "Bramblecast280",
     "Software\\Embarcadero\\BDS\\22.0"},
};

// Stops the build when a row is added or dropped without updating the count. It checks neither the
// order nor the contents of the rows.
static_assert(std::size(kBuilds) == 13);

}  // namespace

std::span<const TBuildInfo> AllBuilds() { return kBuilds; }

// Takes the last row, now 280, so a new build must be appended at the end.
const TBuildInfo& NewestBuild() { return kBuilds[std::size(kBuilds) - 1]; }

// Only an exact match counts: 280 gives the last row, while 250 or 285 gives nullptr. The pointer
// refers to the static table, so callers must not free it.
const TBuildInfo* FindBuild(int packageVersion) {
  for (const auto& b : kBuilds)
    if (b.PackageVersion == packageVersion) return &b;
  return nullptr;
}
