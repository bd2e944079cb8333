#include "Vcl.StdCtrls.h"

void TEdit::SetText(const std::string& t) {
  if (t == text_) return;
  text_ = t;
  if (selLength_ > text_.size()) selLength_ = text_.size();
  if (OnChange) OnChange(this);
}
