/*
 * Defines the two service globals, wraps a text as an in-memory file and converts Boolean options
 * to and from text.
 */
#include "ToolsAPI.h"

#include "System.SysUtils.h"

Ref<IBorlandIDEServices> BorlandIDEServices;
Ref<IOTASplashScreenServices> SplashScreenServices;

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

bool OptionValueToBool(const std::string& value) {
  if (SameText(value, "True")) return true;
  if (SameText(value, "False")) return false;
  // Reached only when neither word matched: "2" gives true, "0" gives false, and text that is no
  // number falls through to the throw.
  if (auto number = TryStrToInt(value)) return *number != 0;
  throw EVariantTypeCastError("Could not convert variant of type (String) into type (Boolean)");
}

std::string BoolToOptionValue(bool value) { return value ? "True" : "False"; }
