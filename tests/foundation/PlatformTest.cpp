/*
 * Tests the platform layer that the rest builds on: counted interface references, IDE service
 * lookup, the registry kept in a JSON file, INI files and a few controls. The interface tests
 * share the counter gAlive and expect it back at zero, so an object left over by one test disturbs
 * the next. The registry's file name and the installed IDE are global state too, which is why
 * tests point the name back to the program's folder and uninstall the IDE when they finish.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "StandIn.IDE.h"
#include "System.IniFiles.h"
#include "System.Win.Registry.h"
#include "TestSupport.h"
#include "ToolsAPI.h"
#include "Vcl.ComCtrls.h"
#include "Vcl.StdCtrls.h"

namespace {

// The virtual base gives a class with several such interfaces one shared IInterface, and the
// distinct IIDs let a query tell the interfaces apart.
struct IFoo : virtual IInterface {
  static constexpr TGUID IID = {0x11111111, 0, 0, {1, 0, 0, 0, 0, 0, 0, 1}};
  virtual int Foo() = 0;
};
struct IBar : virtual IInterface {
  static constexpr TGUID IID = {0x22222222, 0, 0, {2, 0, 0, 0, 0, 0, 0, 2}};
  virtual int Bar() = 0;
};

struct IMissing : virtual IInterface {
  static constexpr TGUID IID = {0x33333333, 0, 0, {3, 0, 0, 0, 0, 0, 0, 3}};
};

// Living test objects: constructors count up and destructors down, so a leak or an early delete
// shows as a wrong number.
int gAlive = 0;
class TFooBar : public TImplements<IFoo, IBar> {
 public:
  TFooBar() { ++gAlive; }
  ~TFooBar() override { --gAlive; }
  int Foo() override { return 1; }
  int Bar() override { return 2; }
};

// Registers itself while it is being made, as notifiers do, and is
// withdrawn again before construction ends.
std::vector<Ref<IFoo>> gRegistered;
class TSelfRegistering : public TImplements<IFoo> {
 public:
  explicit TSelfRegistering(bool withdraw) {
    ++gAlive;
    // This reference exists before MakeRef has returned one. When it is withdrawn below, the count
    // falls back during construction, and if it could reach zero there the half-made object would
    // be deleted.
    gRegistered.push_back(Ref<IFoo>(this));
    if (withdraw) gRegistered.clear();
  }
  ~TSelfRegistering() override { --gAlive; }
  int Foo() override { return 3; }
};

}  // namespace

TEST(Interfaces, ObjectHandingOutItselfWhileMadeSurvivesConstruction) {
  for (bool withdraw : {false, true}) {
    SCOPED_TRACE(withdraw);
    {
      Ref<IFoo> made = MakeRef<TSelfRegistering>(withdraw);
      EXPECT_EQ(gAlive, 1);
      EXPECT_EQ(made->Foo(), 3);
      // _AddRef returns the new count. The reference in made is one and this call adds one, which
      // gives 2; a registration still in gRegistered makes it 3.
      EXPECT_EQ(made.get()->_AddRef(), withdraw ? 2 : 3);
      // Balances the probe above; without it the object would never be freed and gAlive would stay
      // at 1.
      made.get()->_Release();
      gRegistered.clear();
      EXPECT_EQ(gAlive, 1);  // made still holds it
    }
    EXPECT_EQ(gAlive, 0);
  }
  static_assert(!std::is_convertible_v<TFooBar*, Ref<IFoo>>, "raw pointers convert only explicitly");
}

TEST(Interfaces, CountedReferencesAndQuery) {
  {
    Ref<IFoo> foo = MakeRef<TFooBar>();
    EXPECT_EQ(gAlive, 1);
    // The query hands out a counted reference of its own, so the object outlives the reset of foo
    // below.
    Ref<IBar> bar = Supports<IBar>(foo);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->Bar(), 2);
    EXPECT_FALSE(Supports<IOTAServices>(foo));
    foo.reset();
    EXPECT_EQ(gAlive, 1);  // bar still holds it
  }
  EXPECT_EQ(gAlive, 0);
}

TEST(ToolsApi, MissingServiceRaises) {
  // Begins with no IDE installed, where a lookup has to throw instead of returning an empty
  // reference.
  TStandInIDE::Uninstall();
  EXPECT_THROW(IDEService<IOTAServices>(), EIntfCastError);
  auto ide = MakeRef<TStandInIDE>("Software\\Embarcadero\\BDS\\35.0");
  ide->Install();
  EXPECT_EQ(IDEService<IOTAServices>()->GetBaseRegistryKey(), "Software\\Embarcadero\\BDS\\35.0");
  EXPECT_THROW(IDEService<IMissing>(), EIntfCastError);
  TStandInIDE::Uninstall();
}

TEST(ToolsApi, IndexedRegistrations) {
  TIndexedList<IFoo> list;
  int a = list.Add(MakeRef<TFooBar>());
  int b = list.Add(MakeRef<TFooBar>());
  EXPECT_NE(a, b);
  list.Remove(12345);  // unknown: nothing happens
  EXPECT_EQ(list.Count(), 2u);
  int told = 0;
  // The first callback removes b and the second tries again without effect. Both entries are still
  // told, so a removal does not cut short the broadcast under way, and the count drops to 1
  // afterwards.
  list.ForEach([&](const Ref<IFoo>&) { ++told; list.Remove(b); });  // withdraws during the broadcast
  EXPECT_EQ(told, 2);
  EXPECT_EQ(list.Count(), 1u);
  list.Remove(a);
  // The list held the sole references, so the objects are gone while the list itself still exists.
  EXPECT_EQ(gAlive, 0);
}

TEST(Registry, PersistsInItsFile) {
  TTempDir dir;
  // The file name holds for the whole process, so the test sets it back at its end.
  SetRegistryFileName(dir.File("reg.json"));
  {
    TRegistry reg;
    // The second argument says whether a missing key may be created. Without that, opening one
    // returns false and does not throw.
    EXPECT_FALSE(reg.OpenKey("Software\\A\\B", false));
    // A leading backslash is accepted and names the same key; the last block opens it without one.
    ASSERT_TRUE(reg.OpenKey("\\Software\\A\\B", true));
    reg.WriteString("Name", "value");
    reg.WriteInteger("Count", -7);
    reg.WriteBool("Flag", true);
  }
  {
    TRegistry reg;
    EXPECT_TRUE(reg.KeyExists("software\\a"));  // the path to a created key exists too
    // Key and value names are compared without regard to case, as the mixed spellings in this
    // block show.
    ASSERT_TRUE(reg.OpenKeyReadOnly("SOFTWARE\\a\\b"));
    EXPECT_EQ(reg.ReadString("name"), "value");
    EXPECT_EQ(reg.ReadInteger("Count"), -7);
    EXPECT_TRUE(reg.ReadBool("Flag"));
    // A bool has no type of its own and is stored as an integer.
    EXPECT_EQ(reg.GetDataType("Flag"), TRegDataType::rdInteger);
    EXPECT_THROW(reg.ReadInteger("Name"), ERegistryException);
    EXPECT_THROW(reg.ReadString("Count"), ERegistryException);
    EXPECT_THROW(reg.WriteInteger("Count", 1), ERegistryException);  // read-only
  }
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\A\\B", false));
    // The result tells whether there was a value to delete, so the second try returns false.
    EXPECT_TRUE(reg.DeleteValue("Name"));
    EXPECT_FALSE(reg.DeleteValue("Name"));
    EXPECT_FALSE(reg.ValueExists("Name"));
  }
  std::ifstream f(dir.File("reg.json"));
  EXPECT_TRUE(f.good());
  SetRegistryFileName((TestProgramDir() / "registry.json").string());
}

TEST(Registry, AValueEntryOfAnotherShapeReadsAsAValueOfUnknownType) {
  TTempDir dir;
  SetRegistryFileName(dir.File("reg.json"));
  {
    std::ofstream(dir.File("reg.json")) << R"({"keys": {"software\\a": {
        "number": 5, "typeless": {"data": 1}, "oddtype": {"type": 7, "data": 1},
        "good": {"name": "Good", "type": "dword", "data": 3}}}})";
  }
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\A", false));
  // One is a bare number, one an object without a type, and one has a number for its type. Each
  // counts as existing but cannot be read, and the damage stays with that entry: good beside them
  // still loads.
  for (const char* name : {"number", "typeless", "oddtype"}) {
    EXPECT_TRUE(reg.ValueExists(name)) << name;
    EXPECT_EQ(reg.GetDataType(name), TRegDataType::rdUnknown) << name;
    EXPECT_THROW(reg.ReadInteger(name), ERegistryException) << name;
    EXPECT_THROW(reg.ReadString(name), ERegistryException) << name;
  }
  EXPECT_EQ(reg.ReadInteger("good"), 3);
  reg.WriteInteger("number", 8);  // a sound value replaces it
  EXPECT_EQ(reg.ReadInteger("number"), 8);
  SetRegistryFileName((TestProgramDir() / "registry.json").string());
}

TEST(IniFile, WritesReadsAndDeletesKeepingOtherLines) {
  TTempDir dir;
  std::string file = dir.File("settings.ini");
  {
    std::ofstream out(file);
    out << "; comment\n[Other]\nKey=1\n";
  }
  TIniFile ini(file);
  EXPECT_EQ(ini.ReadString("Config", "BaseUrl", "none"), "none");
  ini.WriteString("Config", "BaseUrl", "http://h:8102");
  // Section and key are found whatever their case.
  EXPECT_EQ(ini.ReadString("config", "baseurl", ""), "http://h:8102");
  ini.WriteString("Config", "BaseUrl", "http://h:8103");
  EXPECT_EQ(ini.ReadString("Config", "BaseUrl", ""), "http://h:8103");
  EXPECT_EQ(ini.ReadString("Other", "Key", ""), "1");
  ini.DeleteKey("Config", "BaseUrl");
  EXPECT_FALSE(ini.ValueExists("Config", "BaseUrl"));
  // Changes in Config must leave the other section as it was.
  EXPECT_EQ(ini.ReadString("Other", "Key", ""), "1");
}

TEST(Controls, AnUpDownShowsItsPositionInItsEditAndTakesWhatTheUserTyped) {
  TEdit edit;
  TUpDown upDown;
  // Without this the edit would show 18112 with a separator, as the end of the test does.
  upDown.Thousands = false;
  upDown.SetRange(0, 65535);
  upDown.SetAssociate(&edit);
  upDown.SetPosition(18112);
  EXPECT_EQ(edit.Text(), "18112");
  upDown.ClickUp();
  EXPECT_EQ(edit.Text(), "18113");
  upDown.SetPosition(70000);
  // A position beyond the range is moved to its nearest end.
  EXPECT_EQ(upDown.Position(), 65535);

  struct Case {
    const char* typed;
    int32_t position;
  };
  // The order counts, since each case starts from the position the one before it left. 99999 is
  // out of range and the empty text is no number, so both keep 8102, while 0 is within the range
  // and is taken.
  for (const Case& c : {Case{"8102", 8102}, Case{"99999", 8102}, Case{"", 8102}, Case{"0", 0}}) {
    edit.SetText(c.typed);
    EXPECT_EQ(upDown.Position(), c.position) << c.typed;
  }
  upDown.Thousands = true;
  upDown.SetPosition(18112);
  EXPECT_EQ(edit.Text(), "18,112");
  // The position is still read correctly from a text that holds a separator.
  EXPECT_EQ(upDown.Position(), 18112);
}

TEST(Controls, AnEditForNumbersRefusesOtherTypingAndTrackBarsAndChecksKeepTheirState) {
  TEdit edit;
  edit.NumbersOnly = true;
  EXPECT_TRUE(edit.TypeText("81"));
  // The typing is refused as a whole: had the 0 of 0x been kept, the text would end as 81002.
  EXPECT_FALSE(edit.TypeText("0x"));
  EXPECT_TRUE(edit.TypeText("02"));
  EXPECT_EQ(edit.Text(), "8102");

  TTrackBar bar;
  bar.SetRange(1, 10);
  bar.SetPosition(0);
  EXPECT_EQ(bar.Position(), 1);
  bar.SetPosition(11);
  EXPECT_EQ(bar.Position(), 10);

  TCheckBox box;
  int clicks = 0;
  box.OnClick = [&](TControl*) { ++clicks; };
  box.Click();
  EXPECT_TRUE(box.Checked());
  box.SetChecked(false);
  EXPECT_FALSE(box.Checked());
  // SetChecked changes the state without raising OnClick, so the one call comes from Click.
  EXPECT_EQ(clicks, 1);
}
