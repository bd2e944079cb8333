// The symbols a built shared library defines, read from its file; C++ names
// demangled.
#pragma once

#include <set>
#include <string>

struct TElfSymbols {
  std::set<std::string> Exported;  // defined and visible to other modules (.dynsym)
  std::set<std::string> Defined;   // defined at all, local ones too (.dynsym and .symtab)
};

// Raises std::runtime_error when the file is no 64-bit ELF file.
TElfSymbols ReadElfSymbols(const std::string& fileName);

// Whether Names holds a function or object called Name: "Application", or
// "TThread::Queue" for a function of any parameters (and ABI tag).
bool HasName(const std::set<std::string>& names, const std::string& name);
