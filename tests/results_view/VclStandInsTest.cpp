// The VCL stand-ins the results view stands on: actions and action lists,
// menu items that show actions, popup menus, the clipboard, aligned
// controls and the frame's resize event, and the progress bar's write log.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Vcl.ActnList.h"
#include "Vcl.Clipbrd.h"
#include "Vcl.ComCtrls.h"
#include "Vcl.Controls.h"
#include "Vcl.Menus.h"

namespace {

// Each test builds its own objects, drives them by public calls and then compares logs, counters
// or bounds with exact values. Objects that hold others are checked from both ends: a member that
// is destroyed leaves its holder's count, and a holder that is destroyed leaves its member with a
// null pointer. Handlers are set before the call that should fire them, and their logs and
// counters show the order and number of calls. Only the clipboard is reached through a global
// function, so its test works from a starting count.
TEST(Actions, ExecuteUpdateAndAutoCheck) {
  TActionList list;
  TAction a, b;
  a.Name = "actA";
  b.Name = "actB";
  a.SetActionList(&list);
  b.SetActionList(&list);
  std::vector<std::string> log;
  // The handler logs Checked as it runs, so checked=1 proves that AutoCheck flips the state before
  // OnExecute is called.
  a.OnExecute = [&](TObject* s) { log.push_back("run A checked=" + std::to_string(static_cast<TAction*>(s)->Checked)); };
  a.AutoCheck = true;
  a.OnUpdate = [&](TObject*) { log.push_back("update A"); };
  b.OnUpdate = [&](TObject*) { log.push_back("update B"); };

  EXPECT_TRUE(a.Execute());
  EXPECT_TRUE(a.Checked);
  a.Enabled = false;
  EXPECT_FALSE(a.Execute());  // disabled: nothing, not even the check
  EXPECT_TRUE(a.Checked);
  EXPECT_FALSE(b.Execute());  // no handler
  // Updates run in list order and reach the disabled A too. The log holds each update once, so the
  // earlier Execute calls fired none.
  list.UpdateActions();
  EXPECT_EQ(log, (std::vector<std::string>{"run A checked=1", "update A", "update B"}));
  EXPECT_EQ(list.Find("actB"), &b);
  {
    TAction gone;
    gone.SetActionList(&list);
    EXPECT_EQ(list.ActionCount(), 3);
  }
  EXPECT_EQ(list.ActionCount(), 2);  // an action that goes leaves its list
  auto shortLived = std::make_unique<TActionList>();
  // Joining another list takes the action out of the first, which is why only b is counted there
  // at the end.
  a.SetActionList(shortLived.get());
  shortLived.reset();
  EXPECT_EQ(a.ActionList(), nullptr);
  EXPECT_EQ(list.ActionCount(), 1);
}

TEST(Menus, ItemsShowTheirActionAndPopupMenusAskFirst) {
  TAction action;
  action.Caption = "Run";
  action.ImageIndex = 4;
  action.ShortCut = ShortCut(0x78, scShift | scAlt);
  action.AutoCheck = true;
  int runs = 0;
  action.OnExecute = [&](TObject*) { ++runs; };
  TPopupMenu menu;
  auto* item = new TMenuItem();
  auto* separator = new TMenuItem();
  auto* plain = new TMenuItem();
  item->SetAction(&action);
  item->Tag = 7;
  separator->Caption = cLineCaption;
  int plainClicks = 0;
  plain->OnClick = [&](TObject*) { ++plainClicks; };
  for (TMenuItem* i : {item, separator, plain}) menu.Items()->Add(i);
  EXPECT_EQ(item->Caption, "Run");
  EXPECT_EQ(item->ImageIndex, 4);
  EXPECT_EQ(item->ShortCut, action.ShortCut);
  // One click goes through the action: it raises runs and, by AutoCheck, sets the check that the
  // item is later expected to show.
  item->Click();
  plain->Click();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(plainClicks, 1);
  EXPECT_TRUE(item->Checked);  // the action's check shows on the item

  // The separator starts visible, so the two items expected below show that Popup ran this
  // handler.
  menu.OnPopup = [&](TObject*) { separator->Visible = false; };
  menu.Popup(30, 40);
  EXPECT_EQ(menu.PopupCount, 1);
  EXPECT_EQ(menu.ShownItems(), (std::vector<TMenuItem*>{item, plain}));
}

TEST(Clipboard, HoldsTheLastText) {
  Clipboard().Clear();
  EXPECT_FALSE(Clipboard().HasText());
  const int32_t writes = Clipboard().WriteCount();
  Clipboard().SetAsText("first");
  // The length is given because a plain literal would end at the zero byte and store just "a".
  Clipboard().SetAsText(std::string("a\0b", 3));
  EXPECT_TRUE(Clipboard().HasText());
  EXPECT_EQ(Clipboard().AsText(), std::string("a\0b", 3));
  EXPECT_EQ(Clipboard().WriteCount(), writes + 2);
}

TEST(Controls, AlignedChildrenFollowTheirParentsSize) {
  TFrame frame;
  TWinControl top, bottom, right, client, hidden;
  TControl loose;
  top.Align = TAlign::alTop;
  top.Height = 20;
  bottom.Align = TAlign::alBottom;
  bottom.Height = 17;
  right.Align = TAlign::alRight;
  right.Width = 50;
  client.Align = TAlign::alClient;
  hidden.Align = TAlign::alTop;
  hidden.Height = 30;
  hidden.SetVisible(false);
  loose.SetBounds(5, 6, 7, 8);
  // The client is added first yet gets what the others leave, so the order of adding does not
  // decide its place.
  for (TControl* c : std::initializer_list<TControl*>{&client, &top, &hidden, &bottom, &right, &loose})
    c->SetParent(&frame);
  int resizes = 0;
  frame.OnResize = [&](TControl* s) {
    EXPECT_EQ(s, &frame);
    EXPECT_EQ(client.Width, 250);  // the children are placed first
    ++resizes;
  };
  frame.SetBounds(0, 0, 300, 200);
  auto bounds = [](const TControl& c) {
    return std::vector<int32_t>{c.Left, c.Top, c.Width, c.Height};
  };
  EXPECT_EQ(bounds(top), (std::vector<int32_t>{0, 0, 300, 20}));
  EXPECT_EQ(bounds(bottom), (std::vector<int32_t>{0, 183, 300, 17}));
  // The top and bottom bars take the full width first, so the right one gets 200 - 20 - 17 = 163
  // in height.
  EXPECT_EQ(bounds(right), (std::vector<int32_t>{250, 20, 50, 163}));
  EXPECT_EQ(bounds(client), (std::vector<int32_t>{0, 20, 250, 163}));
  EXPECT_EQ(bounds(loose), (std::vector<int32_t>{5, 6, 7, 8}));
  frame.SetBounds(10, 10, 300, 200);  // moved, not sized: no resize
  EXPECT_EQ(resizes, 1);
  hidden.SetVisible(true);  // showing an aligned control lays out again
  // It stacks below top, which was added before it, and the client shrinks from 163 to 133.
  EXPECT_EQ(bounds(hidden), (std::vector<int32_t>{0, 20, 300, 30}));
  EXPECT_EQ(bounds(client), (std::vector<int32_t>{0, 50, 250, 133}));
  {
    TWinControl gone;
    gone.SetParent(&frame);
    EXPECT_EQ(frame.Controls().size(), 7u);
  }
  EXPECT_EQ(frame.Controls().size(), 6u);  // a control that goes leaves its parent
  auto parent = std::make_unique<TWinControl>();
  // This moves loose out of the frame. It lives on the stack, so a dying parent must unlink it and
  // not delete it.
  loose.SetParent(parent.get());
  parent.reset();
  EXPECT_EQ(loose.Parent(), nullptr);
}

TEST(ProgressBar, LogsEveryWriteWithTheValueTaken) {
  using W = Vcl::ComCtrls::TProgressWrite;
  Vcl::ComCtrls::TProgressBar bar;
  bar.SetPosition(150);
  bar.SetMax(50);
  bar.SetPosition(-5);
  // The log keeps the value after clamping: 150 becomes 100 under the initial maximum, and -5
  // becomes 0. SetMax adds a single entry and does not count in PositionWrites.
  EXPECT_EQ(bar.Writes, (std::vector<W>{{W::pwPosition, 100}, {W::pwMax, 50}, {W::pwPosition, 0}}));
  EXPECT_EQ(bar.PositionWrites, 2);
  // A bar that lives long keeps its latest writes, and no more than its cap.
  constexpr size_t cap = Vcl::ComCtrls::TProgressBar::MaxLoggedWrites;
  // The values stay within 0 to 49, below the maximum of 50, so none is clamped and the last entry
  // can be computed.
  for (size_t i = 0; i < 3 * cap; ++i) bar.SetPosition(static_cast<int32_t>(i % 50));
  EXPECT_LE(bar.Writes.size(), cap);
  // The lower bound lets the log drop old entries in bulk, as long as half the cap remains.
  EXPECT_GE(bar.Writes.size(), cap / 2);
  EXPECT_EQ(bar.Writes.back(), (W{W::pwPosition, static_cast<int32_t>((3 * cap - 1) % 50)}));
}

}  // namespace
