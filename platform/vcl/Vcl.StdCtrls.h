// Stand-in for the VCL's edit and label controls.
#pragma once

#include <functional>
#include <string>

#include "Vcl.Controls.h"

// A single-line edit. Its change event fires whenever its text changes,
// whether the user typed or the program set it.
class TEdit : public TWinControl {
 public:
  const std::string& Text() const { return text_; }
  void SetText(const std::string& t);
  std::string TextHint;
  void SelectAll() { selLength_ = text_.size(); }
  size_t SelLength() const { return selLength_; }
  std::function<void(TControl* Sender)> OnChange;

 private:
  std::string text_;
  size_t selLength_ = 0;
};

class TLabel : public TControl {
 public:
  std::string Caption;
};
