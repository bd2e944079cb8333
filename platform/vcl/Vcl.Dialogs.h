// Stand-in for the VCL's modal message dialog. A host decides how a dialog
// is shown and answered; by default each call is recorded and answered with
// the first of its buttons, so that tests can see what the user was asked.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtn : unsigned { mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8, mbAbort = 16, mbRetry = 32, mbIgnore = 64 };
using TMsgDlgButtons = unsigned;

enum TModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7 };

struct TShownDialog {
  std::string Message;
  TMsgDlgType DlgType;
  TMsgDlgButtons Buttons;
  int HelpCtx;
};

// What a dialog shows: its caption by its type ("Warning", "Error",
// "Information", "Confirm"; a custom dialog's is empty), a button's caption
// ("Yes", "OK", ...), the buttons in the order they are shown, and the
// button that Enter presses: OK when the dialog has it, else Yes, else its
// first button.
std::string DialogCaption(TMsgDlgType dlgType);
std::string ButtonCaption(TMsgDlgBtn button);
std::vector<TMsgDlgBtn> DialogButtons(TMsgDlgButtons buttons);
TMsgDlgBtn DefaultButton(TMsgDlgButtons buttons);
// The result a dialog answers when the user presses Button.
int ModalResultOf(TMsgDlgBtn button);

// Shows a modal message dialog and returns the button pressed.
int MessageDlg(const std::string& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons, int helpCtx = 0);

// The dialog host: what was shown, and how the next dialogs are answered.
class TDialogHost {
 public:
  static TDialogHost& Instance();
  // Answers dialogs from now on; nullptr restores the default answer.
  void SetAnswer(std::function<int(const TShownDialog&)> answer);
  std::vector<TShownDialog> Shown() const;
  void Clear();

  int Show(const TShownDialog& d);

 private:
  mutable std::mutex m_;
  std::vector<TShownDialog> shown_;
  std::function<int(const TShownDialog&)> answer_;
};
