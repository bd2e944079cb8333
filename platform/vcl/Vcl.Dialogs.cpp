/*
 * Records each message dialog and then finds its answer, from an installed handler or else from
 * the dialog's own buttons. MessageDlg only packs its arguments for the one process-wide host.
 * Clearing the record leaves the handler installed.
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
    // The lock ends before the handler runs, so a handler may call the host again, even to show
    // another dialog, without deadlocking.
    std::lock_guard lock(m_);
    shown_.push_back(d);
    answer = answer_;
  }
  if (answer) return answer(d);
  // The first button of the dialog, in the order Yes, No, OK, Cancel, ...
  static constexpr std::pair<TMsgDlgBtn, int> kOrder[] = {{mbYes, mrYes},     {mbNo, mrNo},       {mbOK, mrOk},
                                                          {mbCancel, mrCancel}, {mbAbort, mrAbort}, {mbRetry, mrRetry},
                                                          {mbIgnore, mrIgnore}};
  // For mbNo | mbCancel this returns mrNo; a dialog with none of these buttons gets mrOk.
  for (auto [b, r] : kOrder)
    if (d.Buttons & b) return r;
  return mrOk;
}

int MessageDlg(const std::string& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons, int helpCtx) {
  return TDialogHost::Instance().Show(TShownDialog{msg, dlgType, buttons, helpCtx});
}
