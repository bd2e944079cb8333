/*
 * Tests the editing side of the simulated IDE: modules opened from files or made by a creator,
 * their source and form editors, the readers and views on them, and saving to disk or through a
 * registered file system. Files are opened or closed through ide as the user would do it, and the
 * outcome is looked up through the services a plug-in uses. Recorders on the IDE, a module and an
 * editor share one log, and the comparisons cover its whole content, so the order of the messages
 * counts as much as their text.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "Recorders.h"
#include "Stubs.h"
#include "TestSupport.h"

namespace {

using StandInEditors = StandInTest;

// Withdraws itself from its editor when told that it is destroyed.
class TWithdrawingEditorNotifier : public TEditorRecorder {
 public:
  TWithdrawingEditorNotifier(std::shared_ptr<TLog> log, Ref<IOTAEditor> editor)
      : TEditorRecorder(std::move(log), "w"), editor_(std::move(editor)) {
    // Registered while still under construction, so the editor holds a reference before MakeRef
    // has returned. The index is kept for the withdrawal in Destroyed.
    index_ = editor_->AddNotifier(Ref<IOTANotifier>(this));
  }
  void Destroyed() override {
    Note("Destroyed");
    // The test for a reference covers a repeated call: once editor_ is reset, Destroyed just
    // writes its line to the log.
    if (editor_) editor_->RemoveNotifier(index_);
    editor_.reset();
  }

 private:
  // The notifier holds the editor and the editor's list holds the notifier. Destroyed breaks this
  // ring from both ends; otherwise neither would be freed.
  Ref<IOTAEditor> editor_;
  int index_;
};

// Describes a module for the IDE to make, with the file system's name and the source text chosen
// by the test. The form and interface parts return null, so only the implementation source is
// supplied.
class TModuleCreatorStub : public TImplements<IOTACreator, IOTAModuleCreator> {
 public:
  TModuleCreatorStub(std::string fileSystem, std::string text) : fs_(std::move(fileSystem)), text_(std::move(text)) {}
  std::string GetCreatorType() override { return "Text"; }
  bool GetExisting() override { return true; }
  std::string GetFileSystem() override { return fs_; }
  Ref<IOTAModule> GetOwner() override { return nullptr; }
  bool GetUnnamed() override { return false; }
  std::string GetAncestorName() override { return ""; }
  // Becomes the file name of the new module, and the tests find the module again by it.
  std::string GetImplFileName() override { return "Bramblecast.Failure"; }
  std::string GetIntfFileName() override { return ""; }
  std::string GetFormName() override { return ""; }
  bool GetMainForm() override { return false; }
  bool GetShowForm() override { return false; }
  bool GetShowSource() override { return true; }
  Ref<IOTAFile> NewFormFile(const std::string&, const std::string&) override { return nullptr; }
  Ref<IOTAFile> NewImplSource(const std::string&, const std::string&, const std::string&) override {
    return StringToIOTAFile(text_);
  }
  Ref<IOTAFile> NewIntfSource(const std::string&, const std::string&, const std::string&) override { return nullptr; }
  void FormCreated(const Ref<IOTAFormEditor>&) override {}

 private:
  std::string fs_, text_;
};

// Reads at growing byte offsets until a read returns less than was asked for; reads counts the
// calls, that last short one included. A text that exactly fills a chunk therefore needs one more
// call, which returns 0. The chunk must be above 0, or the loop would not end.
std::string ReadAll(const Ref<IOTASourceEditor>& editor, int chunk, int& reads) {
  Ref<IOTAEditReader> reader = editor->CreateReader();
  std::string text;
  std::vector<char> buffer(static_cast<size_t>(chunk));
  for (reads = 1;; ++reads) {
    int n = reader->GetText(static_cast<int>(text.size()), buffer.data(), chunk);
    text.append(buffer.data(), static_cast<size_t>(n));
    if (n < chunk) return text;
  }
}

}  // namespace

TEST_F(StandInEditors, OpeningAFileMakesAModuleWithItsEditorsAndTellsBeforeAndAfter) {
  ide->AddNotifier(Recorder<TIDERecorder>("ide"));
  // The last argument asks for a form editor as well, which makes the two file editors checked
  // below.
  auto unit = ide->OpenModule("/p/Form1.pas", "unit Form1;", true);
  EXPECT_EQ(TakeLog(), (TLog{"ide.File0:/p/Form1.pas", "ide.File1:/p/Form1.pas"}));
  EXPECT_EQ(ide->OpenModule("/p/Form1.pas", "other"), unit) << "an open file stays as it is, untold";
  EXPECT_TRUE(TakeLog().empty());

  auto services = IDEService<IOTAModuleServices>();
  // Path and file name are written in another case, yet the lookup must find the same module.
  Ref<IOTAModule> module = services->FindModule("/P/form1.PAS");
  ASSERT_EQ(module, Ref<IOTAModule>(unit));
  EXPECT_EQ(services->CurrentModule(), module);
  ASSERT_EQ(module->GetModuleFileCount(), 2);
  EXPECT_TRUE(Supports<IOTASourceEditor>(module->GetModuleFileEditor(0)));
  Ref<IOTAEditor> form = module->GetModuleFileEditor(1);
  EXPECT_FALSE(Supports<IOTASourceEditor>(form));
  EXPECT_TRUE(Supports<IOTAFormEditor>(form));
  // Derived from the module's name: the extension .pas gives way to .dfm.
  EXPECT_EQ(form->GetFileName(), "/p/Form1.dfm");
  EXPECT_EQ(form->GetModule(), module);
  EXPECT_EQ(Ref<IOTAEditor>(unit->FormEditor()), form);

  // The top view is the source editor's, also while the form is in front.
  unit->SetCurrentEditor(1);
  EXPECT_EQ(module->GetCurrentEditor(), form);
  EXPECT_EQ(IDEService<IOTAEditorServices>()->TopView(), Ref<IOTAEditView>(unit->SourceEditor()->View(0)));

  // A notifier may refuse the opening.
  ide->IDENotifiers().ForEachOf<IOTAIDENotifier>([](const Ref<IOTAIDENotifier>& n) {
    // The recorder was handed over without keeping a variable, so it is fetched from the IDE's
    // list and cast back to its class to reach the flag.
    dynamic_cast<TIDERecorder*>(n.get())->CancelFiles = true;
  });
  // Refused before a module was made, so the result is empty and the lookup below finds nothing
  // either.
  EXPECT_FALSE(ide->OpenModule("/p/Other.pas", ""));
  EXPECT_FALSE(services->FindModule("/p/Other.pas"));
}

TEST_F(StandInEditors, EditorNotifiersHearEditsSavesViewsAndTheEndOfTheirEditor) {
  auto unit = ide->OpenModule("/p/Unit1.pas", "unit Unit1;");
  auto editor = unit->SourceEditor();
  editor->AddNotifier(Recorder<TEditorRecorder>("e"));
  // Held by this variable and by the editor's list, in which it stands after e and is therefore
  // told second.
  auto withdrawing = MakeRef<TWithdrawingEditorNotifier>(log, editor);
  unit->AddNotifier(Recorder<TProjectRecorder>("module"));

  editor->Edit("unit Unit1; interface");
  EXPECT_TRUE(editor->GetModified());
  EXPECT_TRUE(unit->Save());
  EXPECT_FALSE(editor->GetModified());
  editor->AddView();
  // Opening the file already made view 0, so the view just added has index 1.
  editor->ActivateView(1);
  // The module's messages enclose those of its editor: CheckOverwrite and the module's BeforeSave
  // come first, its AfterSave last. A notifier on the module can thus prepare before an editor
  // notifier hears of the save.
  EXPECT_EQ(TakeLog(), (TLog{"e.Modified", "w.Modified", "module.CheckOverwrite", "module.BeforeSave",
                             "e.BeforeSave", "w.BeforeSave", "e.AfterSave", "w.AfterSave", "module.AfterSave",
                             "e.ViewInserted", "w.ViewInserted", "e.ViewActivated", "w.ViewActivated"}));

  withdrawing.reset();  // only the editor holds it now
  EXPECT_TRUE(ide->CloseModule("/p/Unit1.pas"));
  EXPECT_EQ(TakeLog(), (TLog{"e.Destroyed", "w.Destroyed", "module.Destroyed"}));
  // Closing does not empty the list by itself: e did not withdraw and is still in it.
  EXPECT_EQ(editor->Notifiers().Count(), 1u) << "the withdrawing notifier left during the broadcast";
  // The test's own reference keeps the editor alive past its module. It must then report no
  // module, not a stale pointer.
  EXPECT_FALSE(editor->GetModule());
  EXPECT_FALSE(IDEService<IOTAModuleServices>()->CurrentModule());
  EXPECT_FALSE(IDEService<IOTAEditorServices>()->TopView());
  // The module is gone from the list, so a second close finds nothing and says so.
  EXPECT_FALSE(ide->CloseModule("/p/Unit1.pas"));
}

TEST_F(StandInEditors, AReaderHandsOutTheBufferInChunksUntilAShortRead) {
  auto unit = ide->OpenModule("/p/Unit1.pas", "");
  Ref<IOTASourceEditor> editor = unit->SourceEditor();
  // Sizes around the chunk of 1024 bytes: 1023 ends with one short read, 1024 needs a second read
  // that returns 0, and 3000 is read as 1024, 1024 and 952.
  struct {
    size_t Size;
    int Reads;
  } cases[] = {{0, 1}, {1023, 1}, {1024, 2}, {1025, 2}, {3000, 3}};
  for (const auto& c : cases) {
    std::string text(c.Size, 'x');
    // A different last byte reveals an end that was read from the wrong place, which a text of x
    // alone would hide. The check is needed because back() on an empty string is undefined.
    if (c.Size) text.back() = 'y';
    unit->SourceEditor()->SetText(text);
    int reads = 0;
    EXPECT_EQ(ReadAll(editor, 1024, reads), text) << c.Size;
    EXPECT_EQ(reads, c.Reads) << c.Size;
  }
  unit->SourceEditor()->SetText("ü");  // bytes, not characters
  char buffer[4] = {};
  // The letter takes two bytes in UTF-8, so one is left from offset 1. The read below starts past
  // the end and returns 0 instead of raising.
  EXPECT_EQ(editor->CreateReader()->GetText(1, buffer, 4), 1);
  EXPECT_EQ(editor->CreateReader()->GetText(5, buffer, 4), 0);
}

TEST_F(StandInEditors, AnEditViewKeepsItsCursorCountsScrollsAndHasAnEditorControlToFocus) {
  auto unit = ide->OpenModule("/p/Unit1.pas", "unit Unit1;");
  Ref<IOTAEditView> view = IDEService<IOTAEditorServices>()->TopView();
  ASSERT_TRUE(view);
  view->SetCursorPos({7, 42});
  EXPECT_EQ(view->GetCursorPos(), (TOTAEditPos{7, 42}));
  view->MoveViewToCursor();
  view->MoveViewToCursor();
  view->Paint();
  // Scrolling and painting give the caller no result, so they are checked by the counters of the
  // host's view, which is the same object.
  EXPECT_EQ(unit->SourceEditor()->View(0)->MoveViewToCursorCount, 2);
  EXPECT_EQ(unit->SourceEditor()->View(0)->PaintCount, 1);

  // The way a plug-in reaches the text area: from the view to its window, on to the form, and
  // there to the component named Editor. The cast gives null if that component is no windowed
  // control.
  TComponent* form = view->GetEditWindow()->GetForm();
  ASSERT_TRUE(form);
  auto* editor = dynamic_cast<TWinControl*>(form->FindComponent("Editor"));
  ASSERT_TRUE(editor);
  editor->SetFocus();
  EXPECT_TRUE(editor->Focused());
}

TEST_F(StandInEditors, OpenFileShowsAnOpenModuleOpensAFileOnDiskAndFailsOtherwise) {
  TTempDir dir;
  std::string onDisk = dir.File("Unit2.pas");
  // The stream is a temporary and closes at the end of this statement, so the text is on disk
  // before OpenFile reads it.
  std::ofstream(onDisk) << "unit Unit2;\r\n";
  auto actions = IDEService<IOTAActionServices>();
  auto unit1 = ide->OpenModule("/p/Unit1.pas", "unit Unit1;");

  EXPECT_TRUE(actions->OpenFile(onDisk));
  auto unit2 = ide->Module(onDisk);
  ASSERT_TRUE(unit2);
  EXPECT_EQ(unit2->SourceEditor()->Text(), "unit Unit2;\r\n");

  // Answered from the open modules: the module is brought to the front, counted in ShowCount, and
  // nothing is read from disk.
  EXPECT_TRUE(actions->OpenFile("/p/Unit1.pas"));
  EXPECT_EQ(unit1->ShowCount, 1);
  EXPECT_EQ(IDEService<IOTAModuleServices>()->CurrentModule(), Ref<IOTAModule>(unit1));

  EXPECT_FALSE(actions->OpenFile(dir.File("Missing.pas")));
  EXPECT_FALSE(actions->OpenFile(dir.Path().string()));  // a folder is no file
  // Failed requests are recorded too. Entries 0 and 1 succeeded, 2 and 3 did not, and second holds
  // that result.
  EXPECT_EQ(ide->OpenFileRequests.size(), 4u);
  EXPECT_TRUE(ide->OpenFileRequests[0].second);
  EXPECT_FALSE(ide->OpenFileRequests[2].second);
}

TEST_F(StandInEditors, AModuleCreatorsPageAsksItsFileSystemAboutTheFile) {
  // The two flags come back below as ReadOnly true and FileBased false.
  auto fs = MakeRef<TFileSystemStub>("Bramblecast.FileSystem", true, false);
  auto services = IDEService<IOTAModuleServices>();
  int index = services->AddFileSystem(fs);

  // The creator gives its file system by name only, so the name must match the registered one for
  // the file system to be found and asked.
  Ref<IOTAModule> page = services->CreateModule(MakeRef<TModuleCreatorStub>("Bramblecast.FileSystem", "Expected 1"));
  ASSERT_TRUE(page);
  page->ShowFilename(page->GetFileName());
  EXPECT_EQ(services->CurrentModule(), page);
  ASSERT_EQ(ide->CreatedModules.size(), 1u);
  const TCreatedModule& created = ide->CreatedModules[0];
  EXPECT_EQ(created.FileName, "Bramblecast.Failure");
  EXPECT_EQ(created.Source, "Expected 1");
  EXPECT_EQ(created.CreatorType, "Text");
  EXPECT_TRUE(created.Existing);
  EXPECT_FALSE(created.HasOwner);
  EXPECT_TRUE(created.ShowSource);
  EXPECT_FALSE(created.ShowForm);
  EXPECT_FALSE(created.HasFormFile);
  EXPECT_FALSE(created.HasIntfSource);
  EXPECT_TRUE(created.FileSystemFound);
  EXPECT_TRUE(created.ReadOnly);
  EXPECT_FALSE(created.FileBased);
  EXPECT_EQ(fs->Asked, std::vector<std::string>{"Bramblecast.Failure"});
  EXPECT_EQ(ide->Module("Bramblecast.Failure")->SourceEditor()->Text(), "Expected 1");

  services->RemoveFileSystem(index);
  services->CreateModule(MakeRef<TModuleCreatorStub>("Bramblecast.FileSystem", "Second"));
  // The creator still gives the same name, but with the registration gone it finds nothing, and
  // the module is treated as an ordinary file.
  EXPECT_FALSE(ide->CreatedModules[1].FileSystemFound);
  EXPECT_TRUE(ide->CreatedModules[1].FileBased);

  // Offers the general creator interface without the module creator's part, so there is no file
  // name or source to build from and CreateModule returns nothing.
  class TPlainCreator : public TImplements<IOTACreator> {
   public:
    std::string GetCreatorType() override { return "Unit"; }
    bool GetExisting() override { return false; }
    std::string GetFileSystem() override { return ""; }
    Ref<IOTAModule> GetOwner() override { return nullptr; }
    bool GetUnnamed() override { return true; }
  };
  EXPECT_FALSE(services->CreateModule(MakeRef<TPlainCreator>()));
}

namespace {

// A writable file system whose streams hand what was written to Written.
class TWritableFileSystem : public TFileSystemStub {
 public:
  TWritableFileSystem() : TFileSystemStub("Bramblecast.FileSystem", false) {}
  // The caller owns the returned stream, and the text reaches Written only when the caller
  // destroys it. Reading Written earlier would show the previous content.
  std::unique_ptr<TStream> GetFileStream(const std::string& fileName, int mode) override {
    class TStore : public TBytesStream {
     public:
      // Keeps a reference to Written and no copy, so the file system has to outlive the streams it
      // hands out.
      explicit TStore(std::string& out) : out_(out) {}
      // Runs while the base part still exists, so the collected bytes can be read. No write can
      // follow, which makes the text complete.
      ~TStore() override { out_ = Bytes(); }

     private:
      std::string& out_;
    };
    Opened.push_back(fileName + ":" + std::to_string(mode));
    return std::make_unique<TStore>(Written);
  }
  std::vector<std::string> Opened;
  std::string Written;
};

}  // namespace

TEST_F(StandInEditors, SavingWritesTheTextToDiskOrThroughItsFileSystemUnlessItIsReadOnly) {
  TTempDir dir;
  const std::string file = dir.File("Unit1.pas");
  auto unit = ide->OpenModule(file, "unit Unit1;");
  unit->AddNotifier(Recorder<TProjectRecorder>("m"));
  TakeLog();
  unit->SourceEditor()->Edit("unit Unit1; interface");
  EXPECT_TRUE(ide->SaveModule(file));
  EXPECT_FALSE(unit->SourceEditor()->GetModified());
  std::ifstream in(file);
  // OpenModule got its text from the argument, so the changed text can have come to disk only
  // through the save.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "unit Unit1; interface");
  EXPECT_FALSE(ide->SaveModule(dir.File("NotOpen.pas")));
  EXPECT_EQ(TakeLog(), (TLog{"m.CheckOverwrite", "m.BeforeSave", "m.AfterSave"}));

  auto services = IDEService<IOTAModuleServices>();
  auto readOnly = MakeRef<TFileSystemStub>("Bramblecast.FileSystem");
  int index = services->AddFileSystem(readOnly);
  services->CreateModule(MakeRef<TModuleCreatorStub>("Bramblecast.FileSystem", "Expected 1"));
  ide->Module("Bramblecast.Failure")->AddNotifier(Recorder<TProjectRecorder>("page"));
  // Creating the module has already asked about the file. Clearing the list leaves just the
  // question asked by the save.
  readOnly->Asked.clear();
  EXPECT_FALSE(ide->SaveModule("Bramblecast.Failure"));
  EXPECT_EQ(readOnly->Asked, std::vector<std::string>{"Bramblecast.Failure"});
  EXPECT_TRUE(TakeLog().empty()) << "a read-only file is not saved at all";

  // Both file systems carry the same name, so the first has to go before the second is registered.
  // The module was created under the first and is saved through the second, which shows that the
  // file system is looked up by name at the save.
  services->RemoveFileSystem(index);
  auto writable = MakeRef<TWritableFileSystem>();
  services->AddFileSystem(writable);
  EXPECT_TRUE(ide->SaveModule("Bramblecast.Failure"));
  EXPECT_EQ(writable->Opened, std::vector<std::string>{"Bramblecast.Failure:1"});
  EXPECT_EQ(writable->Written, "Expected 1");
  EXPECT_EQ(TakeLog(), (TLog{"page.CheckOverwrite", "page.BeforeSave", "page.AfterSave"}));
}

TEST_F(StandInEditors, AtShutDownEveryFileAndProjectClosesAndEditorsOutliveTheirModulesSafely) {
  ide->AddNotifier(Recorder<TIDERecorder>("ide"));
  auto project = ide->AddProject("/p/Tests.dproj");
  auto unit = ide->OpenModule("/p/Unit1.pas", "unit Unit1;");
  Ref<IOTAEditor> editor = unit->SourceEditor();
  editor->AddNotifier(Recorder<TEditorRecorder>("e"));
  TakeLog();  // the opening
  unit->AddNotifier(Recorder<TProjectRecorder>("m"));
  // From here on the module goes by its new name, and the closing below is reported under that
  // name.
  unit->Rename("/p/Main.pas");
  EXPECT_EQ(TakeLog(), (TLog{"m.Renamed:/p/Main.pas"}));

  // For the file, the IDE notifier is told first, then the editor hears its end, then the module.
  // The project closes after the file, and a last notice without a name ends the sequence.
  ide->CloseAll();
  EXPECT_EQ(TakeLog(), (TLog{"ide.File2:/p/Main.pas", "e.Destroyed", "m.Destroyed", "ide.File2:/p/Tests.dproj",
                             "ide.File9:"}));
  EXPECT_FALSE(IDEService<IOTAModuleServices>()->FindModule("/p/Main.pas"));

  // An editor still held after its module went without closing reaches no module.
  auto other = MakeRef<TStandInModule>(nullptr, "/p/Other.pas");
  // The editor must neither keep its module alive nor point to it afterwards: resetting other
  // destroys the module while orphan still holds the editor.
  Ref<IOTAEditor> orphan = other->AddSourceEditor("");
  other.reset();
  EXPECT_FALSE(orphan->GetModule());
}
