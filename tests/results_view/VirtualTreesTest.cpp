// The headless string tree: node records, structure, check-state
// propagation, updates, sorting, painting and hit tests.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "VirtualTrees.h"

namespace {

// Live rises in the constructor and falls in the destructor, and copying is deleted, so it equals
// the number of records that exist. It is static and shared by all tests of the process, so the
// absolute counts below hold only if earlier trees released their records.
struct TRec {
  static inline int Live = 0;
  std::string Name;
  int Key = 0;
  TRec() { ++Live; }
  TRec(const TRec&) = delete;
  ~TRec() { --Live; }
};

// The cast is unchecked: it relies on the fixture having set TRec as the node data type. The
// reference ends with the record, so copy out what is needed before a node is finalised or
// deleted.
TRec& Rec(PVirtualNode n) { return *static_cast<TRec*>(NodeDataOf(n)); }

class Tree : public testing::Test {
 protected:
  // The type has to be set before the first AddChild, since Rec casts the data of each node to
  // TRec.
  Tree() { t.SetNodeDataType<TRec>(); }
  // Name and key are filled in only after AddChild has returned, so whatever the tree does during
  // AddChild sees an empty record. A repeated name replaces the earlier handle in the map, and a
  // deleted node's entry stays behind, so look up only names of nodes that still exist.
  PVirtualNode Add(PVirtualNode parent, const std::string& name, int key = 0) {
    PVirtualNode n = t.AddChild(parent);
    Rec(n).Name = name;
    Rec(n).Key = key;
    names[name] = n;
    return n;
  }
  // Lists direct children only, in sibling order and hidden ones included, separated by single
  // spaces. A null parent gives the top level.
  std::string Order(PVirtualNode parent = nullptr) {
    std::string s;
    for (PVirtualNode n = t.GetFirstChild(parent); n; n = n->NextSibling) s += (s.empty() ? "" : " ") + Rec(n).Name;
    return s;
  }
  TVirtualStringTree t;
  std::map<std::string, PVirtualNode> names;
};

// Five records are live before the deletion: A, A1, A2, A21 and B. Deleting A takes four of them
// and leaves B, which moves up to index 0.
TEST_F(Tree, RecordsStartZeroedAndAreFinalisedThroughTheFreeEventChildrenFirst) {
  PVirtualNode a = t.AddChild(nullptr);
  EXPECT_EQ(Rec(a).Name, "");
  EXPECT_EQ(Rec(a).Key, 0);
  Rec(a).Name = "A";
  Add(a, "A1");
  PVirtualNode a2 = Add(a, "A2");
  Add(a2, "A21");
  Add(nullptr, "B");
  EXPECT_EQ(TRec::Live, 5);
  std::vector<std::string> freed;
  // The name is copied before FinalizeNodeData, because that call destroys the record; afterwards
  // the node reports no data at all.
  t.OnFreeNode = [&](TBaseVirtualTree* sender, PVirtualNode n) {
    freed.push_back(sender->GetNodeData<TRec>(n)->Name);
    sender->FinalizeNodeData(n);
    EXPECT_EQ(sender->GetNodeData<TRec>(n), nullptr);
  };
  t.DeleteNode(a);
  // Each node comes after its own children and siblings keep their order, so A21 precedes A2 and A
  // is last.
  EXPECT_EQ(freed, (std::vector<std::string>{"A1", "A21", "A2", "A"}));
  EXPECT_EQ(TRec::Live, 1);
  EXPECT_EQ(t.TotalCount(), 1u);
  EXPECT_EQ(t.NodeIndex(t.GetFirst()), 0u);
  // A record that the handler leaves alone is finalised by the tree.
  t.OnFreeNode = nullptr;
  t.Clear();
  EXPECT_EQ(TRec::Live, 0);
}

// The pointers a, b, x and y are used throughout without being looked up again: a move relinks the
// node and takes its record, its children and the focus along.
TEST_F(Tree, NodesKeepTheirHandlesWhileTheyMove) {
  PVirtualNode a = Add(nullptr, "A"), b = Add(nullptr, "B");
  PVirtualNode x = Add(a, "X"), y = Add(a, "Y");
  Add(x, "X1");
  t.SetFocusedNode(x);
  t.MoveTo(x, b, TVTNodeAttachMode::amAddChildLast);
  EXPECT_EQ(Order(a), "Y");
  EXPECT_EQ(Order(b), "X");
  EXPECT_EQ(Rec(x).Name, "X");
  EXPECT_EQ(Order(x), "X1");
  EXPECT_EQ(t.NodeParent(x), b);
  // With X gone from A, the index of Y drops from 1 to 0.
  EXPECT_EQ(t.NodeIndex(y), 0u);
  EXPECT_EQ(t.FocusedNode(), x);
  t.MoveTo(y, x, TVTNodeAttachMode::amInsertBefore);
  EXPECT_EQ(Order(b), "Y X");
  EXPECT_EQ(t.NodeIndex(x), 1u);
  EXPECT_EQ(a->ChildCount, 0u);
  // X lies below B by now, so this move would make B its own descendant; the tree refuses it with
  // an exception.
  EXPECT_THROW(t.MoveTo(b, x, TVTNodeAttachMode::amAddChildLast), EInvalidOperation);
  t.DeleteChildren(b);
  // The focused node X was among the deleted ones, so the focus is cleared instead of pointing to
  // a freed node. Only A and B remain.
  EXPECT_EQ(t.FocusedNode(), nullptr);
  EXPECT_EQ(t.TotalCount(), 2u);
}

// Each node's count of visible children against a count from scratch, as
// nodes come, move, go and are hidden or shown.
TEST_F(Tree, EachNodeCountsItsVisibleChildren) {
  // Walks from the internal root through all nodes in pre-order and returns the name of the first
  // one whose stored count, HasVisibleChildren or GetFirstVisibleChild disagrees with a fresh
  // count. An empty string means that all agree. On an empty tree only the root is checked.
  auto recount = [&]() -> std::string {
    for (PVirtualNode n = t.RootNode(); n; n = n == t.RootNode() ? t.GetFirst() : t.GetNext(n)) {
      uint32_t visible = 0;
      for (PVirtualNode c = n->FirstChild; c; c = c->NextSibling) visible += t.IsVisible(c);
      // The public queries take null for the top level, while the count itself is read from the
      // root node.
      PVirtualNode asked = n == t.RootNode() ? nullptr : n;
      if (n->ChildVisible != visible || t.HasVisibleChildren(asked) != (visible > 0) ||
          (t.GetFirstVisibleChild(asked) != nullptr) != (visible > 0))
        return n == t.RootNode() ? "the root" : Rec(n).Name;
    }
    return "";
  };
  PVirtualNode a = Add(nullptr, "A"), b = Add(nullptr, "B");
  PVirtualNode x = Add(a, "X"), y = Add(a, "Y"), z = Add(a, "Z");
  Add(x, "X1");
  // The steps run in order on one tree, each starting from what the last one left. For example, B
  // holds X, Z, Y after the third move with only X shown, so its count is 1; showing Y makes it 2
  // and deleting Y makes it 1 again.
  struct Step {
    const char* name;
    std::function<void()> apply;
  } steps[] = {
      {"hidden", [&] { t.SetVisible(y, false), t.SetVisible(z, false), t.SetVisible(b, false); }},
      {"hidden twice", [&] { t.SetVisible(y, false); }},
      {"moved hidden to the end", [&] { t.MoveTo(y, b, TVTNodeAttachMode::amAddChildLast); }},
      {"moved hidden before another", [&] { t.MoveTo(z, y, TVTNodeAttachMode::amInsertBefore); }},
      {"moved shown first", [&] { t.MoveTo(x, b, TVTNodeAttachMode::amAddChildFirst); }},
      {"shown", [&] { t.SetVisible(y, true), t.SetVisible(b, true); }},
      {"added below a hidden one", [&] { Add(z, "Z1"), Add(z, "Z2"); }},
      {"a shown one deleted", [&] { t.DeleteNode(y); }},
      {"the children of one deleted", [&] { t.DeleteChildren(b); }},
      {"more added", [&] { Add(a, "W"), Add(nullptr, "C"); }},
      {"all deleted", [&] { t.Clear(); }},
      {"added again", [&] { Add(nullptr, "D"); }},
  };
  for (const Step& s : steps) {
    // The recount follows every step, so a failure names the first operation that put a count
    // wrong.
    s.apply();
    EXPECT_EQ(recount(), "") << "after " << s.name;
  }
}

TEST_F(Tree, PreOrderBothWaysAndSubtreeIteration) {
  PVirtualNode a = Add(nullptr, "A");
  PVirtualNode a1 = Add(a, "A1");
  Add(a1, "A11");
  Add(a, "A2");
  PVirtualNode b = Add(nullptr, "B");
  Add(b, "B1");
  std::vector<std::string> forward, backward;
  for (PVirtualNode n = t.GetFirst(); n; n = t.GetNext(n)) forward.push_back(Rec(n).Name);
  // Each name goes in at the front, which turns the backward walk round so that it can be compared
  // with the forward one directly.
  for (PVirtualNode n = t.GetLast(); n; n = t.GetPrevious(n)) backward.insert(backward.begin(), Rec(n).Name);
  EXPECT_EQ(forward, (std::vector<std::string>{"A", "A1", "A11", "A2", "B", "B1"}));
  EXPECT_EQ(backward, forward);

  std::vector<std::string> seen;
  auto collect = [&](TBaseVirtualTree*, PVirtualNode n, void*, bool&) { seen.push_back(Rec(n).Name); };
  // A null result means that the walk ran to its end without an abort.
  EXPECT_EQ(t.IterateSubtree(a1, collect, nullptr), nullptr);
  EXPECT_EQ(seen, (std::vector<std::string>{"A1", "A11"}));  // the start node, never its siblings
  int initialised = 0;
  t.OnInitNode = [&](TBaseVirtualTree*, PVirtualNode, PVirtualNode) { ++initialised; };
  // Starting from null covers the whole tree. The callback sets abort at A2, and the walk returns
  // the node it stopped at.
  PVirtualNode stop = t.IterateSubtree(
      nullptr, [](TBaseVirtualTree*, PVirtualNode n, void*, bool& abort) { abort = Rec(n).Name == "A2"; }, nullptr);
  EXPECT_EQ(stop, names["A2"]);
  // Without the last argument a walk leaves nodes uninitialised, although it has passed several of
  // them.
  EXPECT_EQ(initialised, 0);
  // With the last argument true, the nodes are initialised as they are met: B and B1, hence 2.
  t.IterateSubtree(b, collect, nullptr, true);
  EXPECT_EQ(initialised, 2);
  EXPECT_EQ(t.GetNodeLevel(names["A11"]), 2);
  EXPECT_EQ(t.NodeParent(a), nullptr);
}

// The pass in memory order meets every node once, none that went, and the
// nodes that took freed places; over several blocks of nodes.
TEST_F(Tree, EveryNodeUnorderedOnceAfterDeletionsAndReuse) {
  // A multiset keeps repeats, so a node met twice would show up as a difference. The local set
  // hides the fixture's map of the same name inside this lambda only.
  auto visited = [&] {
    std::multiset<std::string> names;
    t.ForEachNodeUnordered([&](PVirtualNode n) { names.insert(Rec(n).Name); });
    return names;
  };
  EXPECT_TRUE(visited().empty());
  std::multiset<std::string> expected;
  for (int i = 0; i < 600; ++i) {
    PVirtualNode p = Add(nullptr, "p" + std::to_string(i));
    Add(p, "c" + std::to_string(i));
    expected.insert({"p" + std::to_string(i), "c" + std::to_string(i)});
  }
  EXPECT_EQ(visited(), expected);
  // Every seventh parent from p0 to p595 goes, which is 86 parents, each with its child: 172 of
  // the 1200 nodes.
  for (int i = 0; i < 600; i += 7) {
    t.DeleteNode(names["p" + std::to_string(i)]);
    expected.erase("p" + std::to_string(i));
    expected.erase("c" + std::to_string(i));
  }
  EXPECT_EQ(visited(), expected);
  // 50 new nodes are fewer than the 172 places freed, so there is room to reuse places. The pass
  // then has to meet 1200 - 172 + 50 = 1078 nodes.
  for (int i = 0; i < 50; ++i) expected.insert(Rec(Add(nullptr, "n" + std::to_string(i))).Name);
  EXPECT_EQ(visited(), expected);
  EXPECT_EQ(visited().size(), t.TotalCount());
  t.Clear();
  EXPECT_TRUE(visited().empty());
  // A cleared tree must take nodes again, and the pass must not meet anything from before the
  // clear.
  Add(nullptr, "again");
  EXPECT_EQ(visited(), std::multiset<std::string>{"again"});
}

// Each node is the only child of the one before, so the depth equals the node count. GetLast,
// GetNodeLevel and Clear must work by loops here: one stack frame per level could exhaust the
// stack.
TEST_F(Tree, DeepTreesNeitherOverflowNorCrash) {
  PVirtualNode n = nullptr;
  for (int i = 0; i < 200000; ++i) n = t.AddChild(n);
  EXPECT_EQ(t.GetLast(), n);
  // Levels count from 0 at the top, so the last of 200000 nodes is at 199999.
  EXPECT_EQ(t.GetNodeLevel(n), 199999);
  t.Clear();
  EXPECT_EQ(t.TotalCount(), 0u);
  EXPECT_EQ(TRec::Live, 0);
}

// The handler logs each initialisation and picks the box from Key, so both the number of calls and
// their effect can be seen.
TEST_F(Tree, NodesAreInitialisedOnFirstUseAndAgainOnRequest) {
  std::vector<std::string> inits;
  t.OnInitNode = [&](TBaseVirtualTree* s, PVirtualNode, PVirtualNode n) {
    inits.push_back(Rec(n).Name);
    s->SetCheckType(n, Rec(n).Key ? TCheckType::ctCheckBox : TCheckType::ctTriStateCheckBox);
  };
  PVirtualNode a = Add(nullptr, "A");
  PVirtualNode a1 = Add(a, "A1", 1);
  EXPECT_TRUE(inits.empty());
  // Null stands for the top level, and false keeps the call from going deeper: A is initialised
  // and A1 is not.
  t.ValidateNode(nullptr, false);
  EXPECT_EQ(inits, (std::vector<std::string>{"A"}));
  // Asking for the check type initialises A1 on demand. The second query finds it done, so the log
  // stays at two entries.
  EXPECT_EQ(t.CheckType(a1), TCheckType::ctCheckBox);
  EXPECT_EQ(t.CheckType(a1), TCheckType::ctCheckBox);
  EXPECT_EQ(inits.size(), 2u);
  Rec(a1).Key = 0;
  // Key is only read by the handler, so changing it has no effect until the node is initialised
  // again; the box then changes from plain to tri-state.
  t.ReinitNode(a1, false);
  EXPECT_EQ(t.CheckType(a1), TCheckType::ctTriStateCheckBox);
  EXPECT_EQ(inits.size(), 3u);
}

// R (tri-state) holds C1, C2 (boxes), G (tri-state) with G1, G2 (boxes), and M
// (no box). States print in that order: x checked, . unchecked, ? mixed.
class CheckTree : public Tree {
 protected:
  // Options and handlers are in place before the first node is added, because a node gets its box
  // from OnInitNode when it is first used.
  CheckTree() {
    t.TreeOptions.CheckSupport = true;
    t.TreeOptions.AutoTristateTracking = true;
    t.OnInitNode = [](TBaseVirtualTree* s, PVirtualNode, PVirtualNode n) {
      const std::string& name = Rec(n).Name;
      s->SetCheckType(n, name == "R" || name == "G" ? TCheckType::ctTriStateCheckBox
                         : name == "M"              ? TCheckType::ctNone
                                                    : TCheckType::ctCheckBox);
    };
    // The state passed in is the proposed one. Only a change to checked is refused, so a listed
    // node can still become unchecked or mixed. The name is logged before the decision, so refused
    // nodes appear in checking but not in checked.
    t.OnChecking = [this](TBaseVirtualTree*, PVirtualNode n, TCheckState& s, bool& allowed) {
      checking.push_back(Rec(n).Name);
      if (refuse.count(Rec(n).Name) && IsChecked(s)) allowed = false;
    };
    t.OnChecked = [this](TBaseVirtualTree*, PVirtualNode n) { checked.push_back(Rec(n).Name); };
    // Enter and leave each carry a set of flags, so each is masked. The running count returns to 0
    // when every propagation that began has ended.
    t.OnStateChange = [this](TBaseVirtualTree*, TVirtualTreeStates enter, TVirtualTreeStates leave) {
      if (enter & tsCheckPropagation) ++propagations;
      if (leave & tsCheckPropagation) --propagations, ++propagationsEnded;
    };
    PVirtualNode r = Add(nullptr, "R");
    Add(r, "C1");
    Add(r, "C2");
    PVirtualNode g = Add(r, "G");
    Add(g, "G1");
    Add(g, "G2");
    Add(r, "M");
  }
  // Anything neither checked nor unchecked prints as a question mark. M has no box and stays
  // unchecked, so its place shows a dot.
  std::string States() {
    std::string s;
    for (const char* n : {"R", "C1", "C2", "G", "G1", "G2", "M"}) {
      TCheckState c = t.CheckState(names[n]);
      s += IsChecked(c) ? 'x' : IsUnchecked(c) ? '.' : '?';
    }
    return s;
  }
  std::vector<std::string> checking, checked;
  // Names whose change to checked is turned down by the OnChecking handler.
  std::set<std::string> refuse;
  int propagations = 0, propagationsEnded = 0;
};

TEST_F(CheckTree, TriStatePropagationRaisesEventsForEveryChangedNode) {
  // Events go down first and then up. Checking R with G1 refused reports R, C1, C2, G, G2 on the
  // way down, then G and R a second time as they turn from checked to mixed.
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, TCheckState>> steps;
    std::set<std::string> refuse;
    const char* states;
    std::vector<std::string> checkedEvents;  // of the last step
  } cases[] = {
      {"checking the root checks every box below",
       {{"R", TCheckState::csCheckedNormal}},
       {},
       "xxxxxx.",
       {"R", "C1", "C2", "G", "G1", "G2"}},
      {"one child makes its parents mixed", {{"G1", TCheckState::csCheckedNormal}}, {}, "?..?x..", {"G1", "G", "R"}},
      {"the last child checks its parents",
       {{"C1", TCheckState::csCheckedNormal},
        {"C2", TCheckState::csCheckedNormal},
        {"G1", TCheckState::csCheckedNormal},
        {"G2", TCheckState::csCheckedNormal}},
       {},
       "xxxxxx.",
       {"G2", "G", "R"}},
      {"a refused child leaves its parents mixed",
       {{"R", TCheckState::csCheckedNormal}},
       {"G1"},
       "?xx?.x.",
       {"R", "C1", "C2", "G", "G2", "G", "R"}},
      {"unchecking a group",
       {{"R", TCheckState::csCheckedNormal}, {"G", TCheckState::csUncheckedNormal}},
       {},
       "?xx....",
       {"G", "G1", "G2", "R"}},
      {"a refused node changes nothing", {{"C1", TCheckState::csCheckedNormal}}, {"C1"}, ".......", {}},
  };
  for (const Case& c : cases) {
    // The refusals of the previous case are dropped before the reset, and those of this case are
    // set only once all boxes are unchecked.
    refuse.clear();
    for (PVirtualNode n = t.GetFirst(); n; n = t.GetNext(n)) t.SetCheckState(n, TCheckState::csUncheckedNormal);
    ASSERT_EQ(States(), ".......") << c.name;
    refuse = c.refuse;
    for (const auto& [node, state] : c.steps) {
      // Cleared before each step, so that only the events of the last step are left to compare.
      checking.clear();
      checked.clear();
      t.SetCheckState(names[node], state);
    }
    EXPECT_EQ(States(), c.states) << c.name;
    EXPECT_EQ(checked, c.checkedEvents) << c.name;
    // A refused node is asked about but not reported as checked, so there may be more questions
    // than reports.
    EXPECT_GE(checking.size(), checked.size()) << c.name;
    EXPECT_EQ(propagations, 0) << c.name;  // every propagation that began has ended
  }
  // Shows that propagations were seen at all; a count that never moved would also pass the check
  // for 0 above.
  EXPECT_GT(propagationsEnded, 0);
}

// A user's click is announced as such, with its node, for the whole change
// it causes; a state the program sets is not.
TEST_F(CheckTree, AUsersClickIsToldFromAStateTheProgramSets) {
  std::vector<std::string> seen;  // node, and the node the user clicks
  // Takes the place of the fixture's handler, so nothing is refused and the checking list is not
  // filled in this test.
  t.OnChecking = [&](TBaseVirtualTree* s, PVirtualNode n, TCheckState&, bool&) {
    const bool user = s->TreeStates() & tsUserCheck;
    // UserCheckNode is read only while the flag is set; outside a user's click it is null.
    seen.push_back(Rec(n).Name + (user ? " by " + Rec(s->UserCheckNode()).Name : ""));
  };
  std::vector<std::string> states;
  t.OnStateChange = [&](TBaseVirtualTree*, TVirtualTreeStates enter, TVirtualTreeStates leave) {
    if (enter & tsUserCheck) states.push_back("enter");
    if (leave & tsUserCheck) states.push_back("leave");
  };
  t.SetCheckState(names["C1"], TCheckState::csCheckedNormal);
  // R is reported too, because checking one of its children turns it mixed.
  EXPECT_EQ(seen, (std::vector<std::string>{"C1", "R"}));
  seen.clear();
  // C2 needs a row on display before CheckBoxPoint can give a place to click.
  t.FullExpand();
  const TPoint box = t.CheckBoxPoint(names["C2"]);
  t.MouseDown(TMouseButton::mbLeft, 0, box.X, box.Y);
  EXPECT_EQ(seen, (std::vector<std::string>{"C2 by C2"}));  // R stays mixed: G is unchecked
  seen.clear();
  t.SetFocusedNode(names["G"]);
  t.KeyDown(0x20);  // the space key
  // C1 and C2 are checked already, so checking G completes R. Every node that changes along the
  // way names G as the one clicked.
  EXPECT_EQ(seen, (std::vector<std::string>{"G by G", "G1 by G", "G2 by G", "R by G"}));
  // One pair for the mouse and one for the key; the state set by the program added none.
  EXPECT_EQ(states, (std::vector<std::string>{"enter", "leave", "enter", "leave"}));
  EXPECT_EQ(t.UserCheckNode(), nullptr);
  EXPECT_FALSE(t.TreeStates() & tsUserCheck);
  t.KeyDown(0x41);  // another key: nothing
  EXPECT_EQ(States(), "xxxxxx.");
}

// Parents follow their children also after children moved, went, or were
// initialised again with another kind of box.
TEST_F(CheckTree, ParentsFollowChildrenThatMoveGoOrChangeTheirBox) {
  PVirtualNode c1 = names["C1"], g = names["G"];
  t.SetCheckState(c1, TCheckState::csCheckedNormal);
  // The box arrives already checked, so G has to count it without any check event for C1. With G1
  // and G2 checked as well, all three are and G is checked.
  t.MoveTo(c1, g, TVTNodeAttachMode::amAddChildLast);  // G: G1, G2, C1 (checked)
  t.SetCheckState(names["G1"], TCheckState::csCheckedNormal);
  t.SetCheckState(names["G2"], TCheckState::csCheckedNormal);
  EXPECT_EQ(t.CheckState(g), TCheckState::csCheckedNormal);
  t.SetCheckState(names["C2"], TCheckState::csCheckedNormal);
  EXPECT_EQ(t.CheckState(names["R"]), TCheckState::csCheckedNormal);
  // G2 was checked when deleted. It must drop out of G's count, or the states after this would be
  // computed from a child that is gone.
  t.DeleteNode(names["G2"]);
  t.SetCheckState(names["G1"], TCheckState::csUncheckedNormal);
  EXPECT_EQ(t.CheckState(g), TCheckState::csMixedNormal);  // G1 unchecked, C1 checked
  t.SetCheckState(c1, TCheckState::csUncheckedNormal);
  EXPECT_EQ(t.CheckState(g), TCheckState::csUncheckedNormal);
  EXPECT_EQ(t.CheckState(names["R"]), TCheckState::csMixedNormal);  // C2 checked
  // C2 loses its box: R follows only G now.
  Rec(names["C2"]).Name = "M2";
  // Only C2 is initialised again below, so R and G keep their tri-state boxes although this
  // handler would give them plain ones.
  t.OnInitNode = [](TBaseVirtualTree* s, PVirtualNode, PVirtualNode n) {
    s->SetCheckType(n, Rec(n).Name == "M2" ? TCheckType::ctNone : TCheckType::ctCheckBox);
  };
  t.ReinitNode(names["C2"], false);
  // Checking and unchecking G1 sends a change up through G to R. C2 was checked when it lost its
  // box; if it still counted, R would end up mixed.
  t.SetCheckState(names["G1"], TCheckState::csCheckedNormal);
  t.SetCheckState(names["G1"], TCheckState::csUncheckedNormal);
  EXPECT_EQ(t.CheckState(names["R"]), TCheckState::csUncheckedNormal);
}

TEST_F(CheckTree, ClickingABoxTogglesItAndAMixedOneChecks) {
  t.SetCheckState(names["G1"], TCheckState::csCheckedNormal);
  ASSERT_EQ(States(), "?..?x..");
  // R is mixed here, and a click takes it to checked along with everything below; the next click
  // finds it checked and clears it all.
  t.ClickCheckBox(names["R"]);
  EXPECT_EQ(States(), "xxxxxx.");
  t.ClickCheckBox(names["R"]);
  EXPECT_EQ(States(), ".......");
  t.ClickCheckBox(names["M"]);  // no box: nothing
  EXPECT_EQ(States(), ".......");
}

// Updates nest. Eleven changes are made inside two levels, the inner end repaints nothing, and the
// outer one repaints once for all of them.
TEST_F(Tree, ChangesInAnUpdateRepaintOnce) {
  const uint32_t before = t.RepaintCount();
  t.BeginUpdate();
  t.BeginUpdate();
  for (int i = 0; i < 10; ++i) Add(nullptr, "N" + std::to_string(i));
  t.SetVisible(t.GetFirst(), false);
  t.EndUpdate();
  EXPECT_EQ(t.RepaintCount(), before);
  EXPECT_TRUE(t.IsUpdating());
  t.EndUpdate();
  EXPECT_EQ(t.RepaintCount(), before + 1);
  // The surplus call must not push the nesting count below zero, or the next BeginUpdate would not
  // start an update.
  t.EndUpdate();  // unbalanced: ignored
  EXPECT_FALSE(t.IsUpdating());
  t.BeginUpdate();
  t.EndUpdate();
  EXPECT_EQ(t.RepaintCount(), before + 1);  // nothing changed
}

TEST_F(Tree, AutomaticSortingByTheHeaderColumnIsStable) {
  t.TreeOptions.AutoSort = true;
  t.OnCompareNodes = [](TBaseVirtualTree*, PVirtualNode a, PVirtualNode b, TColumnIndex column, int32_t& r) {
    // Column 0 compares by key and any other column by name. The keys are small, so the
    // subtraction can't overflow.
    r = column == 0 ? Rec(a).Key - Rec(b).Key : Rec(a).Name.compare(Rec(b).Name);
  };
  t.Header.AddColumn("Key", 100);
  t.Header.AddColumn("Name", 100);
  PVirtualNode p = Add(nullptr, "P");
  Add(p, "c", 2);
  Add(p, "a", 1);
  Add(p, "d", 2);
  Add(p, "b", 1);
  EXPECT_EQ(Order(p), "c a d b");  // no sort column: order of adding
  t.Header.SetSortColumn(0);
  EXPECT_EQ(Order(p), "a b c d");  // equal keys keep their order
  t.Header.SetSortDirection(TSortDirection::sdDescending);
  // Descending order is not the ascending one reversed: c and d (key 2) come first but still in
  // their own order, where a reversal would give d c b a.
  EXPECT_EQ(Order(p), "c d a b");
  // Add sets the key after AddChild returns, so the node is added inside an update. It waits at
  // the end until EndUpdate sorts it with its real key, 3.
  t.BeginUpdate();
  Add(p, "e", 3);
  EXPECT_EQ(Order(p), "c d a b e");
  t.EndUpdate();
  EXPECT_EQ(Order(p), "e c d a b");
  // A key changed in place: the next sort puts everything in order again.
  Rec(names["c"]).Key = 0;
  t.BeginUpdate();
  Add(p, "g", 2);
  t.EndUpdate();
  // Keys are now e 3, d 2, g 2, a 1, b 1, c 0. The sort can't just slot g into the old order,
  // because c is no longer in its place.
  EXPECT_EQ(Order(p), "e d g a b c");
  t.MoveTo(names["b"], nullptr, TVTNodeAttachMode::amAddChildLast);
  EXPECT_EQ(Order(), "b P");  // the top level sorts too: b (key 1) before P (key 0)
  // Without a sort column the present order stays and new nodes go to the end: f comes last
  // despite having the highest key.
  t.Header.SetSortColumn(NoColumn);
  Add(p, "f", 9);
  EXPECT_EQ(Order(p), "e d g a c f");
  EXPECT_EQ(t.NodeIndex(names["f"]), 5u);
  EXPECT_EQ(t.NodeIndex(names["c"]), 4u);
}

TEST_F(Tree, PaintRecordsWhatItWouldDraw) {
  t.TreeOptions.CheckSupport = true;
  t.TreeOptions.VariableNodeHeight = true;
  t.Header.AddColumn("Name", 200);
  t.Header.AddColumn("Key", 80, TAlignment::taRightJustify);
  t.OnInitNode = [](TBaseVirtualTree* s, PVirtualNode, PVirtualNode n) { s->SetCheckType(n, TCheckType::ctCheckBox); };
  t.OnGetText = [](TBaseVirtualTree*, PVirtualNode n, TColumnIndex c, TVSTTextType, std::string& text) {
    text = c == 0 ? Rec(n).Name : std::to_string(Rec(n).Key);
  };
  // The index is set only for the normal image of the first column; elsewhere it keeps its
  // default, which the paint record shows as -1.
  t.OnGetImageIndex = [](TBaseVirtualTree*, PVirtualNode n, TVTImageKind kind, TColumnIndex c, bool&, int32_t& i) {
    if (c == 0 && kind == TVTImageKind::ikNormal) i = Rec(n).Key;
  };
  // Changes the canvas font for one cell. The tree must start each cell from its own font again,
  // or the bold of A would carry over into the message below it.
  t.OnPaintText = [](TBaseVirtualTree* s, TCanvas& canvas, PVirtualNode n, TColumnIndex, TVSTTextType) {
    if (s->GetNodeLevel(n) == 0) canvas.Font.Style = static_cast<TFontStyles>(TFontStyle::fsBold);
    if (Rec(n).Name.find('\n') != std::string::npos) {
      canvas.Font.Name = "Courier New";
      canvas.Font.Color = clRed;
    }
  };
  // Rows whose text has a line break get the height of their lines plus 4; the rest keep the
  // default. The message mixes both kinds of line break and counts as three lines.
  t.OnMeasureItem = [](TBaseVirtualTree* s, TCanvas& canvas, PVirtualNode n, int32_t& h) {
    if (Rec(n).Name.find('\n') != std::string::npos) h = s->ComputeNodeHeight(canvas, n, 0) + 4;
  };
  PVirtualNode a = Add(nullptr, "A", 3);
  PVirtualNode msg = Add(a, "line 1\r\nline 2\nline 3", 5);
  PVirtualNode hidden = Add(nullptr, "H", 1);
  PVirtualNode b = Add(nullptr, "B", 4);
  Add(b, "B1", 6);  // B is collapsed
  t.SetVisible(hidden, false);
  t.SetExpanded(a, true);

  std::vector<TPaintedCell> cells = t.Paint();
  // Cells come row by row, so a row starts at an even index: A at 0, the message at 2, B at 4. H
  // is hidden and B1 lies under a collapsed node, so neither has cells.
  ASSERT_EQ(cells.size(), 6u);  // A, its message and B, two columns each
  EXPECT_EQ(cells[0].Text, "A");
  EXPECT_EQ(cells[0].ImageIndex, 3);
  EXPECT_TRUE(HasStyle(cells[0].Font.Style, TFontStyle::fsBold));
  EXPECT_EQ(cells[1].Text, "3");
  EXPECT_EQ(cells[1].ImageIndex, -1);
  EXPECT_EQ(cells[2].Node, msg);
  EXPECT_EQ(cells[2].Font.Name, "Courier New");
  EXPECT_EQ(cells[2].Font.Color, clRed);
  EXPECT_FALSE(HasStyle(cells[2].Font.Style, TFontStyle::fsBold));
  EXPECT_EQ(cells[2].Top, t.DefaultNodeHeight());
  EXPECT_EQ(cells[2].Height, 3 * t.Font.LineHeight() + 4);
  EXPECT_EQ(cells[4].Node, b);
  // Row tops add up the real heights, so B starts below the taller message, not at a multiple of
  // the default height.
  EXPECT_EQ(cells[4].Top, cells[2].Top + cells[2].Height);
  EXPECT_EQ(cells[4].CheckType, TCheckType::ctCheckBox);

  // Hit tests at the places the paint step laid out.
  TPoint box = t.CheckBoxPoint(b);
  THitInfo hit = t.GetHitTestInfoAt(box.X, box.Y);
  EXPECT_EQ(hit.HitNode, b);
  EXPECT_TRUE(hit.HitPositions & hiOnItemCheckbox);
  TPoint label = t.LabelPoint(b);
  hit = t.GetHitTestInfoAt(label.X, label.Y);
  EXPECT_TRUE(hit.HitPositions & hiOnItemLabel);
  EXPECT_FALSE(hit.HitPositions & hiOnItemCheckbox);
  EXPECT_EQ(hit.HitColumn, 0);
  // The first column is 200 wide and the second 80, so x = 250 falls in the second one.
  hit = t.GetHitTestInfoAt(250, label.Y);
  EXPECT_EQ(hit.HitColumn, 1);
  EXPECT_EQ(hit.HitNode, b);
  hit = t.GetHitTestInfoAt(5, label.Y);
  EXPECT_TRUE(hit.HitPositions & hiOnItemButton);  // B has a child
  hit = t.GetHitTestInfoAt(label.X, 10000);
  EXPECT_EQ(hit.HitNode, nullptr);
  EXPECT_TRUE(hit.HitPositions & hiBelowItems);

  // The user's mouse: a press on the box checks, on the label selects and focuses.
  t.Left = 100;
  t.Top = 50;
  t.MouseDown(TMouseButton::mbLeft, 0, box.X, box.Y);
  EXPECT_EQ(t.CheckState(b), TCheckState::csCheckedNormal);
  // Left and Top move the tree on the screen, while mouse points stay relative to the tree. The
  // cursor is therefore the click point plus 100 and 50.
  EXPECT_EQ(Mouse.CursorPos, (TPoint{box.X + 100, box.Y + 50}));
  t.MouseDown(TMouseButton::mbLeft, 0, label.X, label.Y);
  EXPECT_TRUE(t.Selected(b));
  EXPECT_EQ(t.FocusedNode(), b);
  t.MouseDown(TMouseButton::mbRight, 0, t.LabelPoint(a).X, t.LabelPoint(a).Y);
  EXPECT_EQ(t.FocusedNode(), b);  // right clicks select only when told to
}

// A paint covers the window: the rows from the top node down to the tree's
// height; hit tests and points follow the same rows.
TEST_F(Tree, PaintAndHitTestsCoverTheWindowFromTheTopNode) {
  t.Header.AddColumn("Name", 200);
  std::vector<PVirtualNode> rows;
  for (int i = 0; i < 10; ++i) rows.push_back(Add(nullptr, "N" + std::to_string(i)));
  t.SetVisible(rows[3], false);
  // A row that shows only in part is still painted, so four rows appear: N0, N1, N2 and N4, as N3
  // is hidden.
  t.Height = 3 * t.DefaultNodeHeight() + 1;  // three rows and a pixel of the fourth
  // There is one column, so each painted row adds exactly one name.
  auto painted = [&] {
    std::string s;
    for (const TPaintedCell& c : t.Paint()) s += Rec(c.Node).Name + " ";
    return s;
  };
  EXPECT_EQ(painted(), "N0 N1 N2 N4 ");
  t.SetTopNode(rows[2]);
  EXPECT_EQ(painted(), "N2 N4 N5 N6 ");
  EXPECT_EQ(t.GetHitTestInfoAt(30, 1).HitNode, rows[2]);
  // A row's bottom edge belongs to the next row: y equal to one row height already hits the second
  // row, which is N4 because N3 is hidden.
  EXPECT_EQ(t.GetHitTestInfoAt(30, t.DefaultNodeHeight()).HitNode, rows[4]);
  EXPECT_EQ(t.GetHitTestInfoAt(30, t.Height).HitNode, nullptr);  // below the window
  EXPECT_EQ(t.LabelPoint(rows[0]).X, -1);                       // scrolled out
  EXPECT_EQ(t.CheckBoxPoint(rows[9]).X, -1);
  t.SetVisible(rows[2], false);  // a top node that is no row: the first row
  EXPECT_EQ(painted(), "N0 N1 N4 N5 ");
  t.DeleteNode(rows[1]);
  t.SetTopNode(rows[1]);
  t.Height = 0;  // no height: every row
  t.SetTopNode(nullptr);
  // N1 was deleted and N2 and N3 are hidden; all other rows are painted.
  EXPECT_EQ(painted(), "N0 N4 N5 N6 N7 N8 N9 ");
}

TEST_F(Tree, ARightClickOpensThePopupMenu) {
  Add(nullptr, "A");
  TPopupMenu menu;
  int popups = 0;
  menu.OnPopup = [&](TObject*) { ++popups; };
  t.Left = 10;
  t.MouseUp(TMouseButton::mbRight, 0, 5, 5);  // no menu: nothing
  t.PopupMenu = &menu;
  t.MouseUp(TMouseButton::mbLeft, 0, 5, 5);
  EXPECT_EQ(popups, 0);
  t.MouseUp(TMouseButton::mbRight, 0, 5, 6);
  EXPECT_EQ(popups, 1);
  // The tree is 10 from the left, so 5 becomes 15; Top was not set, so y stays 6.
  EXPECT_EQ(menu.PopupX, 15);  // at the cursor, in screen coordinates
  EXPECT_EQ(menu.PopupY, 6);
}

TEST_F(Tree, HintsHeaderAndColumns) {
  t.Header.AddColumn("Name", 200);
  t.Header.AddColumn("Duration", 110);
  // The limit applies to widths set later: asking for 50 below gives 80, and the event reports the
  // width actually taken.
  t.Header.Columns[1].MinWidth = 80;
  PVirtualNode a = Add(nullptr, "A");
  t.OnGetHint = [](TBaseVirtualTree*, PVirtualNode n, TColumnIndex, TVTTooltipLineBreakStyle& style,
                   std::string& text) {
    text = Rec(n).Name + "\r\nmore";
    style = TVTTooltipLineBreakStyle::hlbForceMultiLine;
  };
  THintText hint = t.GetHint(a, 0);
  EXPECT_EQ(hint.Text, "A\r\nmore");
  EXPECT_EQ(hint.LineBreakStyle, TVTTooltipLineBreakStyle::hlbForceMultiLine);

  std::vector<std::string> events;
  t.OnHeaderClick = [&](TVTHeader&, const TVTHeaderHitInfo& h) {
    events.push_back("click " + std::to_string(h.Column));
  };
  t.OnHeaderDblClick = [&](TVTHeader&, const TVTHeaderHitInfo& h) {
    events.push_back("dbl " + std::to_string(h.Column));
  };
  t.OnColumnResize = [&](TVTHeader& h, TColumnIndex c) {
    events.push_back("resize " + std::to_string(c) + " " + std::to_string(h.Columns[c].Width));
  };
  t.Header.Click(1);
  t.Header.DblClick(0);
  t.Header.SetColumnWidth(1, 50);  // below its minimum
  t.Header.SetColumnWidth(1, 80);  // unchanged: no event
  // The question is put per column during a drag: column 1 is refused, so its drag leaves no
  // event, while column 0 goes to 150.
  t.OnCanSplitterResizeColumn = [](TVTHeader&, TColumnIndex c, bool& allowed) { allowed = c == 0; };
  t.Header.DragSplitter(1, 120);
  t.Header.DragSplitter(0, 150);
  // A double click arrives as click, double click, click.
  EXPECT_EQ(events,
            (std::vector<std::string>{"click 1", "click 0", "dbl 0", "click 0", "resize 1 80", "resize 0 150"}));
}

}  // namespace
