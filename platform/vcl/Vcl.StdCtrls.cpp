/*
 * Keeps an edit's text and selection consistent and toggles a check box. Edits at the selection
 * end in ReplaceSelection, while SetText replaces the whole text; both leave the selection inside
 * the text and fire OnChange only when the text differs.
 */
#include "Vcl.StdCtrls.h"

#include <algorithm>

#include "Vcl.Clipbrd.h"

void TEdit::SetText(const std::string& t) {
  if (t == text_) return;
  text_ = t;
  if (selStart_ > text_.size()) selStart_ = text_.size();
  if (selLength_ > text_.size() - selStart_) selLength_ = text_.size() - selStart_;
  if (OnChange) OnChange(this);
}

void TEdit::SetSelection(size_t start, size_t length) {
  selStart_ = std::min(start, text_.size());
  selLength_ = std::min(length, text_.size() - selStart_);
}

// The selection ends up empty behind the new text: "abcd" with 2 selected from 1, replaced with
// "X", gives "aXd" and start 2.
void TEdit::ReplaceSelection(const std::string& with) {
  const size_t start = selStart_;
  std::string t = text_.substr(0, start) + with + text_.substr(start + selLength_);
  selStart_ = start + with.size();
  selLength_ = 0;
  text_.swap(t);
  // After the swap t holds the old text, so pasting identical text fires nothing.
  if (text_ != t && OnChange) OnChange(this);
}

void TEdit::CutToClipboard() {
  if (selLength_ == 0) return;
  Clipboard().SetAsText(SelText());
  ReplaceSelection("");
}

void TEdit::CopyToClipboard() {
  if (selLength_ > 0) Clipboard().SetAsText(SelText());
}

void TEdit::PasteFromClipboard() {
  if (Clipboard().HasText()) ReplaceSelection(Clipboard().AsText());
}

void TEdit::ClearSelection() {
  if (selLength_ > 0) ReplaceSelection("");
}

bool TEdit::TypeText(const std::string& text) {
  if (NumbersOnly && !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  ReplaceSelection(text);
  return true;
}

void TCheckBox::SetChecked(bool checked) { checked_ = checked; }

void TCheckBox::Click() {
  checked_ = !checked_;
  if (OnClick) OnClick(this);
}
