/*
 * Defines the global service provider and wraps a string as an in-memory file that returns its own
 * copy of the text.
 */
#include "ToolsAPI.h"

#include <chrono>

Ref<IBorlandIDEServices> BorlandIDEServices;

namespace {

class TStringFile : public TImplements<IOTAFile> {
 public:
  explicit TStringFile(std::string text) : text_(std::move(text)) {}
  std::string GetSource() override { return text_; }
  int64_t GetAge() override { return -1; }

 private:
  std::string text_;
};

}  // namespace

Ref<IOTAFile> StringToIOTAFile(const std::string& text) { return MakeRef<TStringFile>(text); }
