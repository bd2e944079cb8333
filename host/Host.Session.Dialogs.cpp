// The stand-in host's side of the IDE's dialogs: the expert's message
// dialogs printed and answered, the options dialog's page "Bramblecast", the
// project manager's context menu, and the project file saved.
#include <algorithm>
#include <filesystem>
#include <ostream>

#include "Host.Session.h"
#include "System.SysUtils.h"
#include "Vcl.ComCtrls.h"
#include "Vcl.StdCtrls.h"

namespace fs = std::filesystem;

// ---- Dialogs --------------------------------------------------------------

int THostSession::AnswerDialog(const TShownDialog& d) {
  std::string text = d.Message;
  // Each pass removes one carriage return, so the loop ends. Line ends must be plain before the
  // next step indents them.
  for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.replace(at, 2, "\n");
  // Stepping on by 3 passes the line feed and the two blanks just put in; a smaller step back onto
  // the line feed would find it again forever.
  for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 3) text.replace(at, 1, "\n  ");
  out_ << "dialog \"" << DialogCaption(d.DlgType) << "\": " << text << "\n ";
  std::vector<TMsgDlgBtn> buttons = DialogButtons(d.Buttons);
  for (TMsgDlgBtn b : buttons) out_ << " [" << ButtonCaption(b) << "]";
  out_ << "\n";
  std::optional<std::string> scripted;
  {
    // The "answer" command fills this queue under the same lock. It is held just long enough to
    // take the front entry, and each dialog uses up at most one.
    std::lock_guard lock(answersLock_);
    if (!answers_.empty()) {
      scripted = answers_.front();
      answers_.pop_front();
    }
  }
  const TMsgDlgBtn fallback = DefaultButton(d.Buttons);
  TMsgDlgBtn chosen = fallback;
  std::string how = " (the default)";
  // The scripted answer has already left the queue. If this dialog has no such button, the default
  // is pressed and the answer is not kept for a later dialog.
  if (scripted) {
    auto it = std::find_if(buttons.begin(), buttons.end(),
                           [&](TMsgDlgBtn b) { return SameText(ButtonCaption(b), *scripted); });
    if (it != buttons.end()) {
      chosen = *it;
      how.clear();
    } else {
      how = " (the default: the dialog has no button " + *scripted + ")";
    }
  }
  out_ << "  answered " << ButtonCaption(chosen) << how << "\n";
  return ModalResultOf(chosen);
}

// ---- The options page "Bramblecast" ----------------------------------------

namespace {

// Selects the control class a field is cast to and how its value is read and set. Number and Text
// both use an edit box.
enum class TFieldKind { Number, Text, Track, Check };

struct TOptionField {
  const char* Name;
  const char* Control;
  TFieldKind Kind;
  const char* Label;  // the label that names it; none: the control's own caption
};

// The listing prints the fields in this order. PortMin and PortMax name the same label, so both
// lines show its caption.
constexpr TOptionField kOptionFields[] = {
    {"PortMin", "edPortMin", TFieldKind::Number, "lblPort"},
    {"PortMax", "edPortMax", TFieldKind::Number, "lblPort"},
    {"HostName", "edHostName", TFieldKind::Text, "lblHostName"},
    {"IdleTime", "tbIdleTime", TFieldKind::Track, "lblIdleTime"},
    {"RunSilent", "cbRunSilent", TFieldKind::Check, nullptr},
    {"Configuration", "edConfiguration", TFieldKind::Text, "lblConfiguration"},
};

// A control that is missing and one of another class both give a null cast, and so the same
// exception; a caller never gets a reference to the wrong kind.
template <class T>
T& FieldControl(TFrame& frame, const char* name) {
  auto* control = dynamic_cast<T*>(frame.FindChildControl(name));
  if (!control) throw Exception(std::string("the options page has no ") + name);
  return *control;
}

}  // namespace

// The dialog stays open from one command to the next: "set" changes one control and "ok" or
// "cancel" closes the dialog. "show" and "set" open the page when needed, and both end in the
// listing, so a "set" prints the values as the controls now hold them.
void THostSession::OptionsCommand(const std::vector<std::string>& a) {
  const std::string verb = a.empty() ? "show" : LowerCase(a[0]);
  if (verb == "ok" || verb == "cancel") {
    if (!ide_->OptionsPages().DialogOpen()) throw Exception("the options dialog is not open");
    // On a refusal optionsFrame_ is kept, so that a following "set" can correct the value on the
    // same page and "ok" can be tried again.
    if (!ide_->OptionsPages().CloseDialog(verb == "ok")) {
      out_ << "options: the page refused the values; the dialog stays open\n";
      return;
    }
    // The pointer belongs to the dialog that has just closed. Clearing it makes the next "show" or
    // "set" ask for the page anew.
    optionsFrame_ = nullptr;
    out_ << "options: " << (verb == "ok" ? "accepted" : "cancelled") << "\n";
    return;
  }
  if (verb != "show" && verb != "set") throw Exception("usage: options [show], options set <field> <value>, options ok|cancel");
  if ((verb == "show" && a.size() > 1) || (verb == "set" && a.size() != 3))
    throw Exception("usage: options [show], options set <field> <value>, options ok|cancel");
  // A remembered frame is used only while the dialog is still open; otherwise ShowPage supplies
  // the frame again.
  if (!optionsFrame_ || !ide_->OptionsPages().DialogOpen()) {
    optionsFrame_ = ide_->OptionsPages().ShowPage("Bramblecast");
    if (!optionsFrame_) throw Exception("the options dialog has no page \"Bramblecast\"");
  }
  TFrame& frame = *optionsFrame_;
  if (verb == "set") {
    const TOptionField* field = nullptr;
    for (const TOptionField& f : kOptionFields)
      if (SameText(f.Name, a[1])) field = &f;
    if (!field) throw Exception("the options page has no field " + a[1] + " (options lists them)");
    const std::string& value = a[2];
    switch (field->Kind) {
      case TFieldKind::Number:
      case TFieldKind::Text: {
        TEdit& edit = FieldControl<TEdit>(frame, field->Control);
        // The old text is selected first so that the typed text replaces it instead of being added
        // to it.
        edit.SelectAll();
        if (!edit.TypeText(value)) throw Exception(std::string(field->Name) + " takes digits only");
        break;
      }
      case TFieldKind::Track: {
        TTrackBar& track = FieldControl<TTrackBar>(frame, field->Control);
        auto n = TryStrToInt(value);
        // The limits come from the control itself, so a position outside them is reported here and
        // SetPosition is not called.
        if (!n || *n < track.Min() || *n > track.Max())
          throw Exception(std::string(field->Name) + " is a number from " + std::to_string(track.Min()) + " to " +
                          std::to_string(track.Max()));
        track.SetPosition(*n);
        break;
      }
      case TFieldKind::Check: {
        if (!SameText(value, "on") && !SameText(value, "off")) throw Exception(std::string(field->Name) + " is on or off");
        FieldControl<TCheckBox>(frame, field->Control).SetChecked(SameText(value, "on"));
        break;
      }
    }
  }
  out_ << "options page \"Bramblecast\":\n";
  for (const TOptionField& f : kOptionFields) {
    std::string value, label;
    if (f.Label)
      if (auto* l = dynamic_cast<TLabel*>(frame.FindChildControl(f.Label))) label = l->Caption;
    switch (f.Kind) {
      case TFieldKind::Number:
      case TFieldKind::Text:
        value = FieldControl<TEdit>(frame, f.Control).Text();
        break;
      case TFieldKind::Track:
        value = std::to_string(FieldControl<TTrackBar>(frame, f.Control).Position());
        break;
      case TFieldKind::Check: {
        TCheckBox& box = FieldControl<TCheckBox>(frame, f.Control);
        value = box.Checked() ? "on" : "off";
        // A check box carries its own caption, which is why its table entry names no label.
        label = box.Caption;
        break;
      }
    }
    out_ << "  " << f.Name << " = " << value << (label.empty() ? "" : "   (" + label + ")") << "\n";
  }
}

// ---- The project manager ----------------------------------------------------

void THostSession::ProjectMenuCommand(const std::vector<std::string>& a) {
  Ref<TStandInProject> project = ActiveProject();
  if (!project) throw Exception("no project is open");
  // The menu is built for this project on each call, so captions, check marks and enabled states
  // are current.
  TOTAProjectManagerMenuList menu = ide_->ProjectManager().ContextMenu(project);
  if (a.empty()) {
    out_ << "project menu of " << fs::path(project->GetFileName()).filename().string() << ":\n";
    for (const auto& item : menu)
      out_ << "  " << (item->GetChecked() ? "[x] " : "[ ] ") << item->GetCaption()
           << (item->GetEnabled() ? "" : " (disabled)") << "\n";
    return;
  }
  for (const auto& item : menu) {
    // The caption is compared without regard to case, and the first match is the item chosen.
    if (!SameText(item->GetCaption(), a[0])) continue;
    if (!item->GetEnabled()) throw Exception("\"" + item->GetCaption() + "\" is disabled");
    ide_->ProjectManager().Choose(item, {TStandInProjectManager::ProjectContext(project)});
    // The menu as it is built now shows what the command changed.
    for (const auto& now : ide_->ProjectManager().ContextMenu(project))
      if (SameText(now->GetCaption(), a[0]))
        out_ << "project menu: " << now->GetCaption() << (now->GetChecked() ? " checked" : " unchecked") << "\n";
    return;
  }
  throw Exception("the project menu has no item \"" + a[0] + "\"");
}

void THostSession::SaveProject(const std::string& file) {
  // The name is compared exactly, so the caller must pass the path as FullPath makes it, which is
  // also the key into projectFiles_.
  Ref<TStandInProject> project;
  for (const auto& p : ide_->Group() ? ide_->Group()->Projects() : std::vector<Ref<TStandInProject>>{})
    if (p->GetFileName() == file) project = p;
  if (!project) throw Exception("the project is not open: " + file);
  TProjectFile& read = projectFiles_.at(file);
  // Each configuration's own values as the IDE holds them now: those the
  // file gave it, and the defines (which the project menu may have added).
  std::vector<TProjectFileConfig> configs = read.Configs;
  for (TProjectFileConfig& c : configs) {
    Ref<TStandInBuildConfiguration> config = project->Options()->Configuration(c.Name);
    // A configuration the IDE does not have keeps the values that were read from the file.
    if (!config) continue;
    std::vector<std::pair<std::string, std::string>> values;
    // A value the configuration no longer holds is left out of the new list, and WriteProjectFile
    // then removes it from the file.
    auto keep = [&](const std::string& name) {
      if (config->HasValue(name)) values.emplace_back(name, config->GetValue(name, false));
    };
    bool defines = false;
    for (const auto& [name, value] : c.Values) {
      keep(name);
      defines = defines || SameText(name, "DCC_Define");
    }
    // Asked for separately only when the file had no such value; otherwise the loop has dealt with
    // it and it would be listed twice.
    if (!defines) keep("DCC_Define");
    c.Values = std::move(values);
  }
  // Writing comes first. If it raises, the remembered configurations, the project's saved state
  // and the list of saved files all stay as they were.
  WriteProjectFile(file, configs);
  // The next save starts from these values, so a define added now is among the file's own values
  // from here on.
  read.Configs = configs;
  project->Save();
  // The next compile hands this list to ForgetCompiledUnits.
  saved_.push_back(file);
  out_ << "saved " << fs::path(file).filename().string() << "\n";
}

