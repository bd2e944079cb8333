// Stand-in for the VCL's clipboard: one text shared by the whole process.
// A host may replace what it holds; tests read back what was copied.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

class TClipboard {
 public:
  std::string AsText() const;
  void SetAsText(const std::string& text);
  bool HasText() const;
  void Clear();
  int32_t WriteCount() const;  // how often text was put on the clipboard

 private:
  mutable std::mutex m_;
  std::string text_;
  bool hasText_ = false;
  int32_t writes_ = 0;
};

// The process's clipboard.
TClipboard& Clipboard();
