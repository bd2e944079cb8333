/*
 * Carries out the parts of edit windows, editors and modules that need more than a line. A host
 * action first changes the state of its module or editor and then tells the registered notifiers,
 * so a notifier that asks back sees the new state. Saving and closing run from the module down: it
 * calls each editor through the callbacks stored with it. Editors point back to their module with
 * a plain pointer, which is cleared when the module closes or is destroyed.
 */
#include "StandIn.Modules.h"

#include <algorithm>
#include <cstring>

#include "StandIn.IDE.h"

// The form is built first because the edit control takes it as owner; this relies on form_ being
// declared before editor_.
TStandInEditWindow::TStandInEditWindow()
    : form_(std::make_unique<TComponent>()), editor_(new TStandInEditorControl(form_.get())) {
  form_->Name = "EditWindow_0";
}

TStandInEditView::TStandInEditView() : window_(MakeRef<TStandInEditWindow>()) {}

namespace {

class TStandInEditReader : public TImplements<IOTAEditReader> {
 public:
  // The counted reference keeps the editor and its text alive for as long as a reader is held.
  explicit TStandInEditReader(Ref<TStandInSourceEditor> editor) : editor_(std::move(editor)) {}
  int GetText(int position, char* buffer, int count) override {
    ++editor_->ReadCount;
    const std::string& text = editor_->Text();
    // Signs are checked before the cast, since a negative position would become a huge size_t.
    if (position < 0 || count <= 0 || static_cast<size_t>(position) >= text.size()) return 0;
    // Cuts the request at the end of the text: with 10 bytes, position 8 and count 5, 2 bytes are
    // copied. No terminating zero is added, so callers must use the returned length.
    size_t n = std::min(static_cast<size_t>(count), text.size() - static_cast<size_t>(position));
    std::memcpy(buffer, text.data() + position, n);
    return static_cast<int>(n);
  }

 private:
  Ref<TStandInSourceEditor> editor_;
};

}  // namespace

TStandInSourceEditor::TStandInSourceEditor(IOTAModule* module, std::string fileName, std::string text)
    : TStandInEditorBase(module, std::move(fileName)), text_(std::move(text)) {
  views_.push_back(MakeRef<TStandInEditView>());
}

Ref<IOTAEditReader> TStandInSourceEditor::CreateReader() {
  return MakeRef<TStandInEditReader>(Ref<TStandInSourceEditor>(this));
}

Ref<IOTAEditView> TStandInSourceEditor::GetEditView(int index) {
  if (index < 0 || index >= GetEditViewCount()) return nullptr;
  return views_[static_cast<size_t>(index)];
}

void TStandInSourceEditor::Edit(std::string text) {
  text_ = std::move(text);
  MarkModified();
}

Ref<TStandInEditView> TStandInSourceEditor::AddView() {
  auto view = MakeRef<TStandInEditView>();
  // Stored before the broadcast, so a notifier can already reach the view through GetEditView.
  views_.push_back(view);
  notifiers_.ForEachOf<IOTAEditorNotifier>(
      [&](const Ref<IOTAEditorNotifier>& n) { n->ViewNotification(view, IOTAEditorNotifier::opInsert); });
  return view;
}

void TStandInSourceEditor::ActivateView(int index) {
  Ref<IOTAEditView> view = GetEditView(index);
  if (!view) return;
  notifiers_.ForEachOf<IOTAEditorNotifier>([&](const Ref<IOTAEditorNotifier>& n) { n->ViewActivated(view); });
}

template <class... I>
TStandInModuleBase<I...>::TStandInModuleBase(TStandInIDE* ide, std::string fileName)
    : ide_(ide), fileName_(std::move(fileName)) {}

template <class... I>
TStandInModuleBase<I...>::~TStandInModuleBase() {
  // An editor may outlive its module when someone else holds a reference; without this its module
  // pointer would dangle.
  for (auto& e : editors_) e.Orphan();
}

template <class... I>
void TStandInModuleBase<I...>::Rename(const std::string& newName) {
  fileName_ = newName;
  notifiers_.ForEach([&](const Ref<IOTAModuleNotifier>& n) { n->ModuleRenamed(newName); });
}

template <class... I>
Ref<IOTAEditor> TStandInModuleBase<I...>::GetModuleFileEditor(int index) {
  if (index < 0 || index >= GetModuleFileCount()) return nullptr;
  return editors_[static_cast<size_t>(index)].Editor;
}

template <class... I>
Ref<IOTAEditor> TStandInModuleBase<I...>::GetCurrentEditor() {
  return GetModuleFileEditor(current_);
}

template <class... I>
void TStandInModuleBase<I...>::ShowFilename(const std::string& fileName) {
  ++ShowCount;
  // Without a match the current editor stays as it was; with several, the last one wins.
  for (size_t i = 0; i < editors_.size(); ++i)
    if (SameText(editors_[i].Editor->GetFileName(), fileName)) current_ = static_cast<int>(i);
  if (ide_) ide_->SetCurrentModule(Ref<IOTAModule>(this));
}

template <class... I>
void TStandInModuleBase<I...>::MarkModified() {
  modified_ = true;
  notifiers_.ForEach([](const Ref<IOTAModuleNotifier>& n) { n->Modified(); });
}

template <class... I>
template <class E>
void TStandInModuleBase<I...>::AddEditor(const Ref<E>& editor) {
  // IOTAEditor does not offer these host calls, so the concrete type is captured here while it is
  // still known.
  editors_.push_back({editor, [editor] { editor->Save(); }, [editor] { editor->Close(); },
                      [editor] { editor->Orphan(); }});
}

template <class... I>
Ref<TStandInSourceEditor> TStandInModuleBase<I...>::AddSourceEditor(const std::string& text) {
  auto editor = MakeRef<TStandInSourceEditor>(this, fileName_, text);
  AddEditor(editor);
  return editor;
}

template <class... I>
Ref<TStandInFormEditor> TStandInModuleBase<I...>::AddFormEditor(const std::string& fileName) {
  auto editor = MakeRef<TStandInFormEditor>(this, fileName);
  AddEditor(editor);
  return editor;
}

template <class... I>
bool TStandInModuleBase<I...>::Save(const std::function<bool()>& write) {
  bool overwrite = true;
  // CheckOverwrite stands on the left of && so that each notifier is asked even after one has
  // refused.
  notifiers_.ForEach([&](const Ref<IOTAModuleNotifier>& n) { overwrite = n->CheckOverwrite() && overwrite; });
  if (!overwrite) return false;
  notifiers_.ForEach([](const Ref<IOTAModuleNotifier>& n) { n->BeforeSave(); });
  // On a failed write BeforeSave has already been heard, but AfterSave is not sent and the
  // modified flags stay as they were.
  if (write && !write()) return false;
  for (auto& e : editors_) e.Save();
  modified_ = false;
  notifiers_.ForEach([](const Ref<IOTAModuleNotifier>& n) { n->AfterSave(); });
  return true;
}

template <class... I>
void TStandInModuleBase<I...>::Close() {
  // Works on a copy, so a notifier that causes an editor to be added cannot upset the loop.
  auto editors = editors_;
  for (auto& e : editors) e.Close();
  notifiers_.ForEach([](const Ref<IOTAModuleNotifier>& n) { n->Destroyed(); });
  ide_ = nullptr;
}

// The member bodies are visible only here, so a module base with another interface list needs its
// own line.
template class TStandInModuleBase<>;
template class TStandInModuleBase<IOTAProject>;
template class TStandInModuleBase<IOTAProjectGroup>;
