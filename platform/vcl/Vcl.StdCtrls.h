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
  // Only digits may be typed (a program may still set any text).
  bool NumbersOnly = false;
  // The user types Text at the selection; refused (false, nothing changes)
  // when NumbersOnly holds and Text has any character but a digit.
  bool TypeText(const std::string& text);
  // The selection: SelLength characters (bytes) from SelStart.
  void SelectAll() {
    selStart_ = 0;
    selLength_ = text_.size();
  }
  size_t SelStart() const { return selStart_; }
  size_t SelLength() const { return selLength_; }
  std::string SelText() const { return text_.substr(selStart_, selLength_); }
  // Selects Length characters from Start (both clamped to the text).
  void SetSelection(size_t start, size_t length);
  // The clipboard commands: the selection goes to the clipboard (and, for
  // cut, out of the text); paste replaces the selection with the
  // clipboard's text; ClearSelection removes the selected text.
  void CutToClipboard();
  void CopyToClipboard();
  void PasteFromClipboard();
  void ClearSelection();
  std::function<void(TControl* Sender)> OnChange;

 private:
  std::string text_;
  size_t selStart_ = 0;
  size_t selLength_ = 0;
  void ReplaceSelection(const std::string& with);
};

class TLabel : public TControl {
 public:
  std::string Caption;
};

// A check box with its caption, its own hint and whether the hint shows.
class TCheckBox : public TWinControl {
 public:
  std::string Caption;
  std::string Hint;
  bool ShowHint = false;
  bool Checked() const { return checked_; }
  void SetChecked(bool checked);
  // The user clicks the box: it toggles and OnClick runs.
  void Click();
  std::function<void(TControl* Sender)> OnClick;

 private:
  bool checked_ = false;
};
