// The stand-ins the window brought along, where they do more than hold values.
#include <gtest/gtest.h>

#include "System.IniFiles.h"
#include "TestSupport.h"
#include "Vcl.ActnList.h"
#include "Vcl.Clipbrd.h"
#include "Vcl.ComCtrls.h"
#include "Vcl.StdCtrls.h"

namespace {

// Falls back on 7, which none of the valid texts in the table stands for, so a 7 always means that
// the text was refused.
TEST(IniIntegers, ReadBackWhatWasWrittenAndFallBackOnAnythingElse) {
  TTempDir dir;
  TIniFile ini(dir.File("d.ini"));
  ini.WriteInteger("S", "N", -42);
  EXPECT_EQ(ini.ReadString("S", "N", ""), "-42");
  EXPECT_EQ(ini.ReadInteger("S", "N", 7), -42);
  struct TCase {
    const char* Text;
    int32_t Expected;
  };
  // The range is checked and does not wrap: 2147483648 is one above the largest int32_t and falls
  // back, while -2147483648 is still accepted. A leading $ marks hexadecimal as in Delphi, so $10
  // is 16.
  for (TCase c : {TCase{"12", 12}, TCase{"+3", 3}, TCase{"0x1F", 31}, TCase{"$10", 16}, TCase{"", 7},
                  TCase{"1x", 7}, TCase{"abc", 7}, TCase{"2147483648", 7}, TCase{"-2147483648", INT32_MIN},
                  TCase{"-", 7}}) {
    ini.WriteString("S", "V", c.Text);
    EXPECT_EQ(ini.ReadInteger("S", "V", 7), c.Expected) << c.Text;
  }
  EXPECT_EQ(ini.ReadInteger("S", "Missing", 5), 5);
}

TEST(EditClipboard, CutCopyPasteAndClearWorkOnTheSelection) {
  TEdit edit;
  int changes = 0;
  edit.OnChange = [&](TControl*) { ++changes; };
  edit.SetText("hello world");
  // Starts the count after the text is set, so only the edits below are counted.
  changes = 0;
  // The text has 11 characters, so from 6 on only 5 are left to select.
  edit.SetSelection(6, 100);  // clamped
  EXPECT_EQ(edit.SelText(), "world");
  edit.CutToClipboard();
  EXPECT_EQ(Clipboard().AsText(), "world");
  EXPECT_EQ(edit.Text(), "hello ");
  EXPECT_EQ(edit.SelStart(), 6u);
  EXPECT_EQ(changes, 1);
  edit.SetSelection(0, 5);
  // Replaces the selected "hello" with the cut "world", and the space after it stays.
  edit.PasteFromClipboard();
  EXPECT_EQ(edit.Text(), "world ");
  edit.SetSelection(0, 0);
  edit.ClearSelection();
  edit.CopyToClipboard();
  EXPECT_EQ(edit.Text(), "world ") << "an empty selection clears and copies nothing";
  EXPECT_EQ(Clipboard().AsText(), "world");
  edit.SelectAll();
  edit.ClearSelection();
  EXPECT_EQ(edit.Text(), "");
  EXPECT_EQ(changes, 3) << "cut, paste and the last clear changed the text";
}

TEST(ToolButtons, ShowTheirActionAndExecuteItUnlessDisabledOrASeparator) {
  TActionList list;
  TAction action;
  action.Caption = "Run";
  action.ImageIndex = 3;
  action.AutoCheck = true;
  int executed = 0;
  action.OnExecute = [&](TObject*) { ++executed; };
  action.SetActionList(&list);
  TToolBar bar;
  // The separator gets the same action as the button, so only its style can keep a click from
  // executing it.
  TToolButton button, separator;
  button.Action = &action;
  separator.Style = TToolButtonStyle::tbsSeparator;
  separator.Action = &action;
  button.SetParent(&bar);
  separator.SetParent(&bar);
  ASSERT_EQ(bar.ButtonCount(), 2);
  EXPECT_EQ(bar.Buttons(0), &button);
  // An index equal to the count answers null rather than failing.
  EXPECT_EQ(bar.Buttons(2), nullptr);
  EXPECT_EQ(button.Caption(), "Run");
  EXPECT_EQ(button.ImageIndex(), 3);
  button.Click();
  EXPECT_EQ(executed, 1);
  // AutoCheck has checked the action on the click, and the button shows that as being down.
  EXPECT_TRUE(button.Down());
  separator.Click();
  EXPECT_EQ(executed, 1);
  action.Enabled = false;
  EXPECT_FALSE(button.Enabled());
  button.Click();
  EXPECT_EQ(executed, 1);
}

}  // namespace
