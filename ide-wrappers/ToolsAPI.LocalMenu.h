// The properties of one item of a context menu, each read and written as
// it stands. A new item has empty texts, is neither checked nor enabled, and
// has help context and position 0.
#pragma once

#include <cstdint>
#include <string>

#include "ToolsAPI.h"

class TLocalMenu : public TImplements<IOTANotifier, IOTALocalMenu>, public TNotifierObject {
 public:
  std::string GetCaption() override;
  bool GetChecked() override;
  bool GetEnabled() override;
  int GetHelpContext() override;
  std::string GetName() override;
  std::string GetParent() override;
  int GetPosition() override;
  std::string GetVerb() override;
  void SetCaption(const std::string& value) override;
  void SetChecked(bool value) override;
  void SetEnabled(bool value) override;
  void SetHelpContext(int value) override;
  void SetName(const std::string& value) override;
  void SetParent(const std::string& value) override;
  void SetPosition(int value) override;
  void SetVerb(const std::string& value) override;

 protected:
  ~TLocalMenu() override = default;

 private:
  std::string FCaption;
  bool FChecked = false;
  bool FEnabled = false;
  int32_t FHelpContext = 0;
  std::string FName;
  std::string FParent;
  int32_t FPosition = 0;
  std::string FVerb;
};
