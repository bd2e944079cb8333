/*
 * Reads a whole library file into memory, walks its section headers and collects the names from
 * its symbol tables into two sets, demangled on the way. The lookup then finds a plain name among
 * those demangled ones. A file too short for a header or a symbol entry raises an error instead of
 * giving a partial result.
 */
#include "ElfSymbols.h"

#include <cxxabi.h>
#include <elf.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace {

template <class T>
const T& At(const std::vector<char>& file, size_t offset) {
  if (offset + sizeof(T) > file.size()) throw std::runtime_error("truncated ELF file");
  return *reinterpret_cast<const T*>(file.data() + offset);
}

// C++ names read as written in the source ("TThread::Queue(void const*, ...)").
std::string Demangled(const char* name) {
  int status = 0;
  char* text = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  // A C name such as INITWIZARD0001 does not demangle: status is then nonzero and the name is kept
  // as it stands.
  std::string result = status == 0 && text ? text : name;
  std::free(text);
  return result;
}

}  // namespace

TElfSymbols ReadElfSymbols(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that cannot be opened reads as zero bytes, so this first read already throws.
  const auto& header = At<Elf64_Ehdr>(file, 0);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
    throw std::runtime_error(fileName + ": no 64-bit ELF file");
  TElfSymbols result;
  for (size_t i = 0; i < header.e_shnum; ++i) {
    const auto& section = At<Elf64_Shdr>(file, header.e_shoff + i * header.e_shentsize);
    if (section.sh_type != SHT_DYNSYM && section.sh_type != SHT_SYMTAB) continue;
    // For a symbol table, sh_link is the section index of the string table that holds its names.
    const auto& strings = At<Elf64_Shdr>(file, header.e_shoff + section.sh_link * header.e_shentsize);
    // Entry 0 of an ELF symbol table is the reserved null symbol.
    for (size_t s = 1; s < section.sh_size / sizeof(Elf64_Sym); ++s) {
      const auto& sym = At<Elf64_Sym>(file, section.sh_offset + s * sizeof(Elf64_Sym));
      // An undefined symbol is one the library imports, so it belongs in neither set.
      if (sym.st_shndx == SHN_UNDEF || sym.st_name >= strings.sh_size) continue;
      const int type = ELF64_ST_TYPE(sym.st_info);
      if (type == STT_SECTION || type == STT_FILE) continue;
      const std::string name = Demangled(file.data() + strings.sh_offset + sym.st_name);
      if (section.sh_type == SHT_DYNSYM && ELF64_ST_BIND(sym.st_info) != STB_LOCAL) result.Exported.insert(name);
      result.Defined.insert(name);
    }
  }
  return result;
}

bool HasName(const std::set<std::string>& names, const std::string& name) {
  // The set is sorted, so the names starting with the wanted one stand together from lower_bound
  // on. A longer name, such as "ApplicationX" for "Application", is passed over without ending the
  // search.
  for (auto it = names.lower_bound(name); it != names.end() && it->compare(0, name.size(), name) == 0; ++it)
    if (it->size() == name.size() || (*it)[name.size()] == '(' || (*it)[name.size()] == '[') return true;
  return false;
}
