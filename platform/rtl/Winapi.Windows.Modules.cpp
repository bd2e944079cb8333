// The loaded-module table, module resources, bitmaps and the version resource.
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <strings.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <vector>

#include "Winapi.Windows.h"

namespace {

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// readlink writes no closing zero, so the text is built from the returned length; a failure gives
// an empty path.
std::string ProgramPath() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// The full path of the loaded module of that name or path; empty when none.
std::string LoadedModulePath(const std::string& name) {
  struct Search {
    const std::string* name;
    bool byPath;
    std::string found;
  } search{&name, name.find('/') != std::string::npos, {}};
  // The walk stops at the first callback that returns 1, so the first match in the loader's order
  // wins. Entries without a name, such as the program's own, are passed over.
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) -> int {
        auto& s = *static_cast<Search*>(data);
        if (!info->dlpi_name || !*info->dlpi_name) return 0;
        const std::string path = info->dlpi_name;
        // A name with a slash must equal the loader's path exactly; a bare name is compared with
        // the file name alone, ignoring case.
        const bool match = s.byPath ? path == *s.name : strcasecmp(BaseName(path).c_str(), s.name->c_str()) == 0;
        if (!match) return 0;
        s.found = path;
        return 1;
      },
      &search);
  return search.found;
}

// The handle of a loaded module without adding a reference.
HMODULE HandleOfLoaded(const std::string& path) {
  // RTLD_NOLOAD finds the module without loading it but still adds a reference, which dlclose
  // gives back. The handle stays usable only while someone else keeps the module loaded.
  void* h = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h;
}

std::string ModulePath(HMODULE module) {
  // Null and the program's own handle both mean the program, whose path comes from /proc because
  // the loader keeps no name for it.
  if (!module || module == dlopen(nullptr, RTLD_LAZY | RTLD_NOLOAD)) return ProgramPath();
  link_map* map = nullptr;
  if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return {};
  return *map->l_name ? std::string(map->l_name) : ProgramPath();
}

// The largest resource section read.
constexpr uint64_t MaxResourceSectionSize = uint64_t{1} << 30;

// Reads Size bytes at Offset of the file; false when it holds fewer.
bool ReadAt(std::ifstream& in, uint64_t offset, void* out, size_t size) {
  in.clear();
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(static_cast<char*>(out), static_cast<std::streamsize>(size));
  return in.gcount() == static_cast<std::streamsize>(size);
}

// The ".rsrc" section of an ELF file, read alone; empty when it has none.
std::string ResourceSection(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  Elf64_Ehdr header;
  if (!in || !ReadAt(in, 0, &header, sizeof header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr))
    return {};
  Elf64_Shdr names;
  if (!ReadAt(in, header.e_shoff + uint64_t{header.e_shstrndx} * sizeof(Elf64_Shdr), &names, sizeof names)) return {};
  static constexpr char wanted[] = ".rsrc";  // with its terminating zero
  for (size_t i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr section;
    if (!ReadAt(in, header.e_shoff + i * sizeof(Elf64_Shdr), &section, sizeof section)) return {};
    char name[sizeof wanted];
    if (!ReadAt(in, names.sh_offset + section.sh_name, name, sizeof name) || std::memcmp(name, wanted, sizeof name) != 0)
      continue;
    if (section.sh_size > MaxResourceSectionSize) return {};
    std::string data(section.sh_size, '\0');
    return ReadAt(in, section.sh_offset, data.data(), data.size()) ? data : std::string();
  }
  return {};
}

// Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
size_t Padded(size_t n) { return (n + 3) & ~size_t{3}; }

// Walks records laid out as type, name length, name, data length and data, with name and data
// padded to 4 bytes. A 5-byte name with 10 bytes of data takes 4 + 4 + 8 + 4 + 12 = 32 bytes. A
// record cut short ends the search with nothing found.
std::optional<std::string> FindInSection(const std::string& section, uint32_t type, const std::string& name) {
  size_t at = 0;
  auto number = [&](uint32_t& n) {
    if (section.size() - at < 4) return false;
    std::memcpy(&n, section.data() + at, 4);
    at += 4;
    return true;
  };
  auto bytes = [&](uint32_t n, std::string& out) {
    if (section.size() - at < n) return false;
    out.assign(section.data() + at, n);
    // The last record may lack its padding. Stopping at the section's end keeps at within size(),
    // on which the subtractions above rely.
    at = std::min(section.size(), at + Padded(n));
    return true;
  };
  while (at < section.size()) {
    uint32_t recordType, nameLength, dataLength;
    std::string recordName, data;
    if (!number(recordType) || !number(nameLength) || !bytes(nameLength, recordName) || !number(dataLength) ||
        !bytes(dataLength, data))
      return std::nullopt;
    if (recordType == type && strcasecmp(recordName.c_str(), name.c_str()) == 0) return data;
  }
  return std::nullopt;
}

struct TBitmapObject {
  int32_t Width, Height;
  uint16_t BitsPerPixel;
  std::string Dib;
};

// Guards gBitmaps, which holds every live bitmap; a handle is looked up there before it is
// dereferenced.
std::mutex gBitmapsLock;
std::set<TBitmapObject*> gBitmaps;

}  // namespace

HMODULE GetModuleHandle(const std::string& moduleName) {
  if (moduleName.empty()) return dlopen(nullptr, RTLD_LAZY | RTLD_NOLOAD);
  const std::string path = LoadedModulePath(moduleName);
  HMODULE h = path.empty() ? nullptr : HandleOfLoaded(path);
  if (!h) SetLastError(ERROR_MOD_NOT_FOUND);
  return h;
}

BOOL GetModuleHandleEx(DWORD flags, const void* address, HMODULE* module) {
  if (!module || !(flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  Dl_info info{};
  link_map* map = nullptr;
  *module = nullptr;
  if (!dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) || !map || !map->l_name) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return false;
  }
  // The program's own entry has no name.
  const std::string path = map->l_name;
  const bool program = path.empty();
  *module = program ? dlopen(nullptr, RTLD_LAZY | RTLD_NOLOAD) : HandleOfLoaded(path);
  if (!*module) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return false;
  }
  // HandleOfLoaded left the count as it was, so this second dlopen adds the reference the caller
  // must later give back with FreeLibrary, unless the flag declines it.
  if (!(flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT) && !program) dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  return true;
}

HMODULE LoadLibrary(const std::string& fileName) {
  // A module already loaded is opened by the loader's own path, so a bare name in any case adds a
  // reference to that module instead of starting a new search.
  const std::string loaded = LoadedModulePath(fileName);
  HMODULE h = dlopen((loaded.empty() ? fileName : loaded).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) SetLastError(ERROR_MOD_NOT_FOUND);
  return h;
}

BOOL FreeLibrary(HMODULE module) {
  if (!module || dlclose(module) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  return true;
}

DWORD GetModuleFileName(HMODULE module, char* buffer, DWORD size) {
  const std::string path = ModulePath(module);
  if (path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  if (!buffer || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  const size_t n = std::min<size_t>(path.size(), size - 1);
  std::memcpy(buffer, path.data(), n);
  buffer[n] = '\0';
  // A cut path returns size itself: 12 characters into a buffer of 5 copy 4 and a zero and return
  // 5. A result below size means the path is whole.
  if (n < path.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  return static_cast<DWORD>(n);
}

// Reads the module's file again on each call and returns a copy, so the data doesn't depend on the
// module staying loaded.
std::optional<std::string> FindResourceData(HMODULE module, uint32_t type, const std::string& name) {
  const std::string path = ModulePath(module);
  if (path.empty()) return std::nullopt;
  return FindInSection(ResourceSection(path), type, name);
}

HBITMAP LoadBitmap(HINSTANCE instance, const std::string& bitmapName) {
  const std::optional<std::string> dib = FindResourceData(instance, RT_BITMAP, bitmapName);
  // BITMAPINFOHEADER: size, width, height, planes, bits per pixel.
  uint32_t headerSize = 0;
  int32_t width = 0, height = 0;
  uint16_t bits = 0;
  // The size test comes first so that the copy inside the comma expression reads only bytes that
  // exist.
  if (!dib || dib->size() < 40 || (std::memcpy(&headerSize, dib->data(), 4), headerSize < 40)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  std::memcpy(&width, dib->data() + 4, 4);
  std::memcpy(&height, dib->data() + 8, 4);
  std::memcpy(&bits, dib->data() + 14, 2);
  if (width <= 0 || height == 0 || bits == 0) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  // A negative height marks a bitmap stored top row first; only its magnitude is kept here, while
  // Dib retains the original header.
  auto* bitmap = new TBitmapObject{width, height < 0 ? -height : height, bits, *dib};
  std::lock_guard lock(gBitmapsLock);
  gBitmaps.insert(bitmap);
  return bitmap;
}

BOOL DeleteObject(HBITMAP object) {
  std::lock_guard lock(gBitmapsLock);
  auto* bitmap = static_cast<TBitmapObject*>(object);
  // Erasing by pointer value comes before the delete, so a null, foreign or already deleted handle
  // returns false without being touched.
  if (!gBitmaps.erase(bitmap)) return false;
  delete bitmap;
  return true;
}

int GetObject(HBITMAP object, int size, void* buffer) {
  std::lock_guard lock(gBitmapsLock);
  auto* bitmap = static_cast<TBitmapObject*>(object);
  if (!gBitmaps.count(bitmap) || !buffer || size < static_cast<int>(sizeof(BITMAP))) return 0;
  // Rows are rounded up to whole 32-bit units: width 5 at 24 bits is 120 bits, (120 + 31) / 32 = 4
  // units, so 16 bytes.
  BITMAP bm{0, bitmap->Width, bitmap->Height, ((bitmap->Width * bitmap->BitsPerPixel + 31) / 32) * 4, 1,
            bitmap->BitsPerPixel, nullptr};
  std::memcpy(buffer, &bm, sizeof bm);
  return sizeof(BITMAP);
}

DWORD GetFileVersionInfoSize(const std::string& fileName, DWORD* handle) {
  if (handle) *handle = 0;
  const std::optional<std::string> data = FindInSection(ResourceSection(fileName), RT_VERSION, "1");
  if (!data || data->size() < sizeof(VS_FIXEDFILEINFO)) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return 0;
  }
  return static_cast<DWORD>(data->size());
}

BOOL GetFileVersionInfo(const std::string& fileName, DWORD, DWORD len, void* data) {
  const std::optional<std::string> found = FindInSection(ResourceSection(fileName), RT_VERSION, "1");
  if (!found || !data) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return false;
  }
  // Copies no more than the caller's len, so a buffer smaller than GetFileVersionInfoSize reported
  // receives a cut block and the call still succeeds.
  std::memcpy(data, found->data(), std::min<size_t>(len, found->size()));
  return true;
}

// Answers only the root query. No block length is passed, so the caller must supply at least a
// whole VS_FIXEDFILEINFO; the result points into that block and lives only as long as it does.
BOOL VerQueryValue(const void* block, const std::string& subBlock, void** buffer, UINT* len) {
  if (!block || !buffer || !len || subBlock != "\\") return false;
  const auto* info = static_cast<const VS_FIXEDFILEINFO*>(block);
  if (info->dwSignature != VS_FFI_SIGNATURE) return false;
  *buffer = const_cast<VS_FIXEDFILEINFO*>(info);
  *len = sizeof(VS_FIXEDFILEINFO);
  return true;
}
