/*
 * Records each message dialog and works out its answer without a window. MessageDlg packs its
 * arguments into a TShownDialog for the one process-wide host, whose Show logs it, then asks the
 * installed answer function or else takes the first button. The lookup functions share one button
 * table, and a mutex guards the host's log and answer function.
 */
#include "Vcl.Dialogs.h"

TDialogHost& TDialogHost::Instance() {
  static TDialogHost host;
  return host;
}

void TDialogHost::SetAnswer(std::function<int(const TShownDialog&)> answer) {
  std::lock_guard lock(m_);
  answer_ = std::move(answer);
}

std::vector<TShownDialog> TDialogHost::Shown() const {
  std::lock_guard lock(m_);
  return shown_;
}

void TDialogHost::Clear() {
  std::lock_guard lock(m_);
  shown_.clear();
}

int TDialogHost::Show(const TShownDialog& d) {
  std::function<int(const TShownDialog&)> answer;
  {
    // The function is copied under the lock but called after its release, so an answer may itself
    // open a dialog or call SetAnswer; m_ is not recursive.
    std::lock_guard lock(m_);
    shown_.push_back(d);
    answer = answer_;
  }
  if (answer) return answer(d);
  // The first button of the dialog, in the order Yes, No, OK, Cancel, ...
  std::vector<TMsgDlgBtn> buttons = DialogButtons(d.Buttons);
  return buttons.empty() ? mrOk : ModalResultOf(buttons.front());
}

namespace {

// The buttons in the order a dialog shows them, with their captions and results.
struct TButtonInfo {
  TMsgDlgBtn Button;
  const char* Caption;
  int Result;
};
// Row order is what DialogButtons returns, so it also decides the automatic answer in Show.
constexpr TButtonInfo kButtons[] = {{mbYes, "Yes", mrYes},       {mbNo, "No", mrNo},          {mbOK, "OK", mrOk},
                                    {mbCancel, "Cancel", mrCancel}, {mbAbort, "Abort", mrAbort}, {mbRetry, "Retry", mrRetry},
                                    {mbIgnore, "Ignore", mrIgnore}};

}  // namespace

std::string DialogCaption(TMsgDlgType dlgType) {
  switch (dlgType) {
    case TMsgDlgType::mtWarning:
      return "Warning";
    case TMsgDlgType::mtError:
      return "Error";
    case TMsgDlgType::mtInformation:
      return "Information";
    case TMsgDlgType::mtConfirmation:
      return "Confirm";
    default:
      return "";
  }
}

std::string ButtonCaption(TMsgDlgBtn button) {
  for (const TButtonInfo& b : kButtons)
    if (b.Button == button) return b.Caption;
  return "";
}

std::vector<TMsgDlgBtn> DialogButtons(TMsgDlgButtons buttons) {
  std::vector<TMsgDlgBtn> shown;
  for (const TButtonInfo& b : kButtons)
    if (buttons & b.Button) shown.push_back(b.Button);
  return shown;
}

// Can differ from the automatic answer in Show: for mbYes | mbOK (5) this gives mbOK, while Show
// returns mrYes.
TMsgDlgBtn DefaultButton(TMsgDlgButtons buttons) {
  if (buttons & mbOK) return mbOK;
  if (buttons & mbYes) return mbYes;
  std::vector<TMsgDlgBtn> shown = DialogButtons(buttons);
  return shown.empty() ? mbOK : shown.front();
}

int ModalResultOf(TMsgDlgBtn button) {
  for (const TButtonInfo& b : kButtons)
    if (b.Button == button) return b.Result;
  return mrNone;
}

int MessageDlg(const std::string& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons, int helpCtx) {
  return TDialogHost::Instance().Show(TShownDialog{msg, dlgType, buttons, helpCtx});
}
