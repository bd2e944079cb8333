// Stand-in for the RTL's ini file on the Windows profile functions: every
// read goes to the file and every write updates it at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "System.SysUtils.h"

class EIniFileException : public Exception {
 public:
  using Exception::Exception;
};

class TCustomIniFile {
 public:
  explicit TCustomIniFile(std::string fileName) : fileName_(std::move(fileName)) {}
  virtual ~TCustomIniFile() = default;
  const std::string& FileName() const { return fileName_; }

  virtual std::string ReadString(std::string_view section, std::string_view key, std::string_view def) = 0;
  virtual void WriteString(std::string_view section, std::string_view key, std::string_view value) = 0;
  virtual void DeleteKey(std::string_view section, std::string_view key) = 0;
  virtual bool ValueExists(std::string_view section, std::string_view key);
  // A decimal (or "0x" hexadecimal) integer; Default when the key is absent
  // or its value is no such number.
  int32_t ReadInteger(std::string_view section, std::string_view key, int32_t def);
  void WriteInteger(std::string_view section, std::string_view key, int32_t value);

 private:
  std::string fileName_;
};

// Sections and keys are matched without regard to case; other lines of the
// file are kept as they are.
class TIniFile : public TCustomIniFile {
 public:
  using TCustomIniFile::TCustomIniFile;
  std::string ReadString(std::string_view section, std::string_view key, std::string_view def) override;
  void WriteString(std::string_view section, std::string_view key, std::string_view value) override;
  void DeleteKey(std::string_view section, std::string_view key) override;
};
