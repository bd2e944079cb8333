// Small implementations of the interfaces the expert hands to the IDE.
#pragma once

#include <functional>
#include <string>

#include "Recorders.h"

// Binds a single key, counts how often it is pressed and gives a fixed answer, so a test can see
// both that the binding was reached and what its answer leads to.
class TKeyBindingStub : public TImplements<IOTANotifier, IOTAKeyboardBinding>, public TNotifierObject {
 public:
  explicit TKeyBindingStub(TShortCut key, TKeyBindingResult answer = krHandled) : key_(key), answer_(answer) {}
  TBindingType GetBindingType() override { return btPartial; }
  std::string GetDisplayName() override { return "Stub binding"; }
  std::string GetName() override { return "StubBinding"; }
  void BindKeyboard(const Ref<IOTAKeyBindingServices>& services) override {
    // The handler captures this without owning it, so the stub must live as long as the services
    // may call the handler.
    services->AddKeyBinding({key_}, [this](const Ref<IOTAKeyContext>& context, TShortCut key, TKeyBindingResult& r) {
      // Counted whatever the answer is, so presses that are passed on show up too.
      ++Pressed;
      // Replaced on every press: a press without a context clears the view of an earlier one.
      LastContextView = context ? context->GetEditView() : nullptr;
      r = answer_;
    }, nullptr);
  }
  int Pressed = 0;
  Ref<IOTAEditView> LastContextView;

 private:
  TShortCut key_;
  TKeyBindingResult answer_;
};

// A file system without files: streams are null, ages are -1 and no file exists, while renaming
// and deleting report success without doing anything. The two flags given to the constructor
// decide how it describes itself.
class TFileSystemStub : public TImplements<IOTAFileSystem> {
 public:
  explicit TFileSystemStub(std::string id, bool readOnly = true, bool fileBased = false)
      : id_(std::move(id)), readOnly_(readOnly), fileBased_(fileBased) {}
  std::unique_ptr<TStream> GetFileStream(const std::string&, int) override { return nullptr; }
  int64_t FileAge(const std::string&) override { return -1; }
  bool RenameFile(const std::string&, const std::string&) override { return true; }
  bool IsReadonly(const std::string& fileName) override {
    // Noted before answering, so a test can check which names were asked about, in what order and
    // how often.
    Asked.push_back(fileName);
    return readOnly_;
  }
  bool IsFileBased() override { return fileBased_; }
  bool DeleteFile(const std::string&) override { return true; }
  bool FileExists(const std::string&) override { return false; }
  std::string GetTempFileName(const std::string& f) override { return f; }
  std::string GetBackupFileName(const std::string& f) override { return f; }
  std::string GetIDString() override { return id_; }
  std::vector<std::string> Asked;

 private:
  std::string id_;
  bool readOnly_, fileBased_;
};

class TPageStub : public TImplements<INTAAddInOptions> {
 public:
  // Without a frame class the page offers a null one. The caption also serves as the prefix of its
  // log entries.
  explicit TPageStub(std::string caption, std::shared_ptr<TLog> log, TCustomFrameClass frameClass = nullptr)
      : caption_(std::move(caption)), log_(std::move(log)), frameClass_(std::move(frameClass)) {}
  std::string GetArea() override { return ""; }
  std::string GetCaption() override { return caption_; }
  TCustomFrameClass GetFrameClass() override { return frameClass_; }
  void FrameCreated(TFrame* frame) override {
    // A plain pointer that the page does not own; it is valid only while the host keeps the frame.
    Frame = frame;
    Note(std::string("FrameCreated:") + (frame ? "frame" : "none"));
  }
  void DialogClosed(bool accepted) override { Note(accepted ? "Closed:accepted" : "Closed:cancelled"); }
  bool ValidateContents() override {
    // Logged even when Valid is false, so a refused validation is visible. Valid is public and may
    // be changed between two calls.
    Note("Validate");
    return Valid;
  }
  int GetHelpContext() override { return 0; }
  bool IncludeInIDEInsight() override { return true; }
  bool Valid = true;
  TFrame* Frame = nullptr;

 private:
  // A page with the caption "Fonts" logs "Fonts.Validate".
  void Note(const std::string& s) { log_->push_back(caption_ + "." + s); }
  std::string caption_;
  std::shared_ptr<TLog> log_;
  TCustomFrameClass frameClass_;
};

// A project-manager menu item that logs what the host asks it.
class TMenuItemStub : public TImplements<IOTANotifier, IOTALocalMenu, IOTAProjectManagerMenu>, public TNotifierObject {
 public:
  // With preExecute false the item answers false from PreExecute; the log then shows whether the
  // host still goes on to Execute.
  explicit TMenuItemStub(std::shared_ptr<TLog> log, bool preExecute = true) : log_(std::move(log)), pre_(preExecute) {}
  std::string GetCaption() override { return "Item"; }
  bool GetChecked() override { return false; }
  bool GetEnabled() override { return true; }
  int GetHelpContext() override { return 0; }
  std::string GetName() override { return ""; }
  std::string GetParent() override { return ""; }
  int GetPosition() override { return 0; }
  std::string GetVerb() override { return ""; }
  // This setter and those below discard their argument, so the getters keep giving their fixed
  // values.
  void SetCaption(const std::string&) override {}
  void SetChecked(bool) override {}
  void SetEnabled(bool) override {}
  void SetHelpContext(int) override {}
  void SetName(const std::string&) override {}
  void SetParent(const std::string&) override {}
  void SetPosition(int) override {}
  void SetVerb(const std::string&) override {}
  bool GetIsMultiSelectable() override { return false; }
  void SetIsMultiSelectable(bool) override {}
  void Execute(const TOTAMenuContextList& list) override { Note("Execute", list); }
  bool PreExecute(const TOTAMenuContextList& list) override {
    Note("Pre", list);
    return pre_;
  }
  // Returns true whatever PreExecute answered.
  bool PostExecute(const TOTAMenuContextList& list) override {
    Note("Post", list);
    return true;
  }

 private:
  // Appends ":ident=file" for each project context in list order, for example
  // "Pre:Tests=/p/Tests.dproj". Contexts that are not project contexts leave no trace, so an empty
  // list gives just "Pre"; a context without a project is written as "none".
  void Note(const std::string& what, const TOTAMenuContextList& list) {
    std::string projects;
    for (const auto& c : list)
      if (Ref<IOTAProjectMenuContext> pc = Supports<IOTAProjectMenuContext>(c))
        projects += ":" + c->GetIdent() + "=" + (pc->GetProject() ? pc->GetProject()->GetFileName() : "none");
    log_->push_back(what + projects);
  }
  std::shared_ptr<TLog> log_;
  bool pre_;
};

// Adds one item to project nodes of a single selection.
class TCreatorStub : public TImplements<IOTANotifier, IOTAProjectMenuItemCreatorNotifier>, public TNotifierObject {
 public:
  explicit TCreatorStub(std::shared_ptr<TLog> log) : log_(std::move(log)) {}
  void AddMenu(const Ref<IOTAProject>& project, const TStringList& idents, TOTAProjectManagerMenuList& menu,
               bool isMultiSelect) override {
    // A multiple selection, a null project or a node without the "ProjectContainer" ident leaves
    // the menu as it was. Each matching call appends a new item that writes into the creator's
    // log.
    if (!isMultiSelect && project && idents.IndexOf("ProjectContainer") >= 0) menu.push_back(MakeRef<TMenuItemStub>(log_));
  }

 private:
  std::shared_ptr<TLog> log_;
};
