// The stand-in IDE's modules and editors: a module holds its editors (a source
// editor with a text buffer and edit views, a form editor); the host side
// saves, edits and closes them, which tells their notifiers.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ToolsAPI.h"
#include "Vcl.Controls.h"

class TStandInIDE;

// What the expert withdrew from the IDE's services, in order: one entry per
// withdrawal of a registration the service held ("key binding", "debugger
// notifier", "IDE notifier", "options page", "theming notifier", "About
// entry", "file system", "menu-item creator", "desktop field").
struct TWithdrawalLog {
  std::vector<std::string> Entries;
  void Add(bool held, const char* what) {
    if (held) Entries.push_back(what);
  }
};

// Registrations by index: Add returns a new index; Remove of an unknown index
// does nothing; a broadcast goes over a copy, so a notifier may withdraw
// itself (or another) while it is being told.
template <class T>
class TIndexedList {
 public:
  int Add(const Ref<T>& item) {
    int index = next_++;
    items_.emplace(index, item);
    return index;
  }
  void Remove(int index) { items_.erase(index); }
  // The host goes: every item still registered hears Destroyed (and may
  // withdraw itself meanwhile), then all are let go.
  void DestroyAll() {
    ForEach([](const Ref<T>& item) { item->Destroyed(); });
    items_.clear();
  }
  size_t Count() const { return items_.size(); }
  bool Contains(int index) const { return items_.count(index) != 0; }
  Ref<T> Get(int index) const {
    auto it = items_.find(index);
    return it == items_.end() ? nullptr : it->second;
  }
  void ForEach(const std::function<void(const Ref<T>&)>& fn) const {
    auto copy = items_;
    for (auto& [i, item] : copy) fn(item);
  }
  // Tells every item that supports U.
  template <class U>
  void ForEachOf(const std::function<void(const Ref<U>&)>& fn) const {
    ForEach([&](const Ref<T>& item) {
      if (Ref<U> u = Supports<U>(item)) fn(u);
    });
  }

 private:
  std::map<int, Ref<T>> items_;
  int next_ = 1;
};

class TStandInEditView;

// The edit control of an edit window: a component that takes the focus.
class TStandInEditorControl : public TComponent, public TWinControl {
 public:
  using TComponent::Name;
  explicit TStandInEditorControl(TComponent* owner) : TComponent(owner) { Name = "Editor"; }
};

// The window of an edit view: a form that owns the component "Editor".
class TStandInEditWindow : public TImplements<INTAEditWindow> {
 public:
  TStandInEditWindow();
  TComponent* GetForm() override { return form_.get(); }
  TStandInEditorControl* Editor() const { return editor_; }

 private:
  std::unique_ptr<TComponent> form_;
  TStandInEditorControl* editor_;
};

class TStandInEditView : public TImplements<IOTAEditView> {
 public:
  TStandInEditView();
  TOTAEditPos GetCursorPos() override { return cursor_; }
  void SetCursorPos(const TOTAEditPos& pos) override { cursor_ = pos; }
  void MoveViewToCursor() override { ++MoveViewToCursorCount; }
  void Paint() override { ++PaintCount; }
  Ref<INTAEditWindow> GetEditWindow() override { return window_; }

  int MoveViewToCursorCount = 0;
  int PaintCount = 0;
  Ref<TStandInEditWindow> Window() const { return window_; }

 private:
  TOTAEditPos cursor_;
  Ref<TStandInEditWindow> window_;
};

// What every stand-in editor shares: its file name, its module, its notifiers.
template <class... Interfaces>
class TStandInEditorBase : public TImplements<IOTAEditor, Interfaces...> {
 public:
  TStandInEditorBase(IOTAModule* module, std::string fileName) : module_(module), fileName_(std::move(fileName)) {}

  std::string GetFileName() override { return fileName_; }
  Ref<IOTAModule> GetModule() override { return Ref<IOTAModule>(module_); }
  int AddNotifier(const Ref<IOTANotifier>& notifier) override { return notifiers_.Add(notifier); }
  void RemoveNotifier(int index) override { notifiers_.Remove(index); }
  bool GetModified() override { return modified_; }
  void MarkModified() override {
    modified_ = true;
    notifiers_.ForEach([](const Ref<IOTANotifier>& n) { n->Modified(); });
  }

  // Host side: a save of the editor's file.
  void Save() {
    notifiers_.ForEach([](const Ref<IOTANotifier>& n) { n->BeforeSave(); });
    modified_ = false;
    notifiers_.ForEach([](const Ref<IOTANotifier>& n) { n->AfterSave(); });
  }
  // Host side: the editor goes (its module closes); every notifier is told.
  void Close() {
    notifiers_.ForEach([](const Ref<IOTANotifier>& n) { n->Destroyed(); });
    module_ = nullptr;
  }
  // The module is gone without closing (the IDE went); the editor no longer reaches it.
  void Orphan() { module_ = nullptr; }
  const TIndexedList<IOTANotifier>& Notifiers() const { return notifiers_; }

 protected:
  TIndexedList<IOTANotifier> notifiers_;

 private:
  IOTAModule* module_;  // the module owns its editors
  std::string fileName_;
  bool modified_ = false;
};

// A source editor over a UTF-8 text buffer, with one edit view to begin with.
class TStandInSourceEditor : public TStandInEditorBase<IOTASourceEditor> {
 public:
  TStandInSourceEditor(IOTAModule* module, std::string fileName, std::string text);

  Ref<IOTAEditReader> CreateReader() override;
  int GetEditViewCount() override { return static_cast<int>(views_.size()); }
  Ref<IOTAEditView> GetEditView(int index) override;

  const std::string& Text() const { return text_; }
  // Replaces the buffer without telling anyone (loading, a test's set-up).
  void SetText(std::string text) { text_ = std::move(text); }
  // The user edits the buffer: replaced, marked modified, notifiers told.
  void Edit(std::string text);
  // Opens another view; editor notifiers hear of it.
  Ref<TStandInEditView> AddView();
  // The user switches to a view; editor notifiers hear of it.
  void ActivateView(int index);
  Ref<TStandInEditView> View(int index) const { return views_.at(static_cast<size_t>(index)); }

  int ReadCount = 0;  // reads through the readers handed out

 private:
  std::string text_;
  std::vector<Ref<TStandInEditView>> views_;
};

class TStandInFormEditor : public TStandInEditorBase<IOTAFormEditor> {
 public:
  using TStandInEditorBase::TStandInEditorBase;
};

// What every stand-in module shares (units, projects, project groups): its
// file name, its editors, its notifiers, its modified flag.
template <class... Interfaces>
class TStandInModuleBase : public TImplements<IOTAModule, Interfaces...> {
 public:
  TStandInModuleBase(TStandInIDE* ide, std::string fileName);
  ~TStandInModuleBase() override;

  std::string GetFileName() override { return fileName_; }
  int GetModuleFileCount() override { return static_cast<int>(editors_.size()); }
  Ref<IOTAEditor> GetModuleFileEditor(int index) override;
  Ref<IOTAEditor> GetCurrentEditor() override;
  void ShowFilename(const std::string& fileName) override;
  int AddNotifier(const Ref<IOTAModuleNotifier>& notifier) override { return notifiers_.Add(notifier); }
  void RemoveNotifier(int index) override { notifiers_.Remove(index); }
  void MarkModified() override;

  // Host side.
  Ref<TStandInSourceEditor> AddSourceEditor(const std::string& text);
  Ref<TStandInFormEditor> AddFormEditor(const std::string& fileName);
  // The first editor of that kind, or none.
  template <class E>
  Ref<E> EditorOf() const {
    for (const auto& e : editors_)
      if (auto* editor = dynamic_cast<E*>(e.Editor.get())) return Ref<E>(editor);
    return nullptr;
  }
  Ref<TStandInSourceEditor> SourceEditor() const { return EditorOf<TStandInSourceEditor>(); }
  Ref<TStandInFormEditor> FormEditor() const { return EditorOf<TStandInFormEditor>(); }
  void SetCurrentEditor(int index) { current_ = index; }
  bool Modified() const { return modified_; }
  // A save: the notifiers are asked whether the file may be overwritten, then
  // told before and after; the editors are saved with it. Write, when given,
  // writes the file between before and after; when it fails the save stops
  // there. False when a notifier refused or the file was not written.
  bool Save(const std::function<bool()>& write = nullptr);
  // The module goes: its editors and then its own notifiers are told that
  // they are destroyed, and it no longer reaches the IDE.
  void Close();
  // The module's file gets another name; its notifiers hear of it.
  void Rename(const std::string& newName);
  int ShowCount = 0;
  const TIndexedList<IOTAModuleNotifier>& Notifiers() const { return notifiers_; }
  void Detach() { ide_ = nullptr; }

 protected:
  TStandInIDE* IDE() const { return ide_; }
  TIndexedList<IOTAModuleNotifier> notifiers_;

 private:
  struct TEditorEntry {
    Ref<IOTAEditor> Editor;
    std::function<void()> Save, Close, Orphan;
  };
  template <class E>
  void AddEditor(const Ref<E>& editor);

  TStandInIDE* ide_;
  std::string fileName_;
  std::vector<TEditorEntry> editors_;
  int current_ = 0;
  bool modified_ = false;
};

// An open unit (or any file) of the editor.
class TStandInModule : public TStandInModuleBase<> {
 public:
  using TStandInModuleBase::TStandInModuleBase;
  // The identifier of the virtual file system its file lives in (a module
  // created from a creator that names one); empty: a file on disk.
  std::string FileSystem;
};
