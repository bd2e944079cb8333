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
