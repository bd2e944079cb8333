#include <gtest/gtest.h>

#include "ToolsAPI.KeyBinding.h"
#include "WrapperTestSupport.h"

namespace {

// A shortcut is the key code plus modifier bits: 0x78 is 120, which makes 32888 with Alt and 41080
// with Shift and Alt. These numbers appear in the expected logs.
constexpr TShortCut kAltF9 = ShortCut(0x78, scAlt);
constexpr TShortCut kShiftAltF9 = ShortCut(0x78, scShift | scAlt);

class KeyBinding : public WrapperTest {
 protected:
  // A binding of Key whose procedure logs Name and answers Answer.
  Ref<TKeyBinding> Make(TShortCut key, const std::string& name, TKeyBindingResult answer = krHandled) {
    auto binding = MakeRef<TKeyBinding>();
    binding->FBindingType = btPartial;
    binding->FDisplayName = "Display " + name;
    binding->FName = name;
    binding->FShortCut = key;
    // Captures the fixture by pointer, so the procedure may run only while the test object lives.
    // The suffix ":view" is added only if the context offers an edit view.
    binding->FKeyProc = [this, name, answer](const Ref<IOTAKeyContext>& context, TShortCut code,
                                             TKeyBindingResult& result) {
      log.push_back(name + ":" + std::to_string(code) + (context && context->GetEditView() ? ":view" : ""));
      result = answer;
    };
    return binding;
  }
  Ref<IOTAKeyboardServices> keyboard = IDEService<IOTAKeyboardServices>();
};

}  // namespace

TEST_F(KeyBinding, RegisteringBindsTheOneShortcutToTheKeyProcedure) {
  // Answers krNextProc instead of Make's default, so the later check proves that the procedure's
  // own result travels back to the key press.
  auto binding = Make(kShiftAltF9, "RunSelectedTests", krNextProc);
  Ref<IOTAKeyboardBinding> host(binding.get());
  EXPECT_EQ(host->GetBindingType(), btPartial);
  EXPECT_EQ(host->GetDisplayName(), "Display RunSelectedTests");
  EXPECT_EQ(host->GetName(), "RunSelectedTests");
  EXPECT_TRUE(ide->Keyboard().KeyBindings().empty()) << "nothing is bound before registration";

  binding->RegisterBinding(keyboard);
  ASSERT_EQ(ide->Keyboard().Bindings().Count(), 1u);
  ASSERT_EQ(ide->Keyboard().KeyBindings().size(), 1u);
  const TStandInKeyBinding& key = ide->Keyboard().KeyBindings()[0];
  EXPECT_EQ(key.Keys, std::vector<TShortCut>{kShiftAltF9});
  EXPECT_EQ(key.Flags, 7);
  EXPECT_EQ(key.Context, nullptr);
  EXPECT_EQ(key.Keyboard, "");
  EXPECT_EQ(key.MenuItemName, "");

  // An open module gives the key context an edit view, hence ":view" in this log; the tests that
  // open none expect entries without it.
  ide->OpenModule("/p/Unit1.pas", "unit Unit1;");
  EXPECT_EQ(ide->Keyboard().PressKey(kShiftAltF9), krNextProc);
  // An empty optional means that no binding took the key, which differs from a procedure that ran
  // and declined it.
  EXPECT_EQ(ide->Keyboard().PressKey(kAltF9), std::nullopt);
  EXPECT_EQ(TakeLog(), TLog{"RunSelectedTests:41080:view"});
}

TEST_F(KeyBinding, DestroyedWithdrawsItsOwnBindingOnce) {
  auto selected = Make(kShiftAltF9, "RunSelectedTests");
  auto atCursor = Make(kAltF9, "RunTestAtCursor");
  selected->RegisterBinding(keyboard);
  atCursor->RegisterBinding(keyboard);

  Ref<IOTANotifier>(selected.get())->Destroyed();
  EXPECT_EQ(ide->Keyboard().PressKey(kShiftAltF9), std::nullopt);
  EXPECT_EQ(ide->Keyboard().PressKey(kAltF9), krHandled);
  // A repeated call must find nothing left to withdraw; the other binding stays registered and
  // still answers its key.
  selected->Destroyed();
  EXPECT_EQ(ide->Keyboard().Bindings().Count(), 1u);
  EXPECT_EQ(ide->Keyboard().PressKey(kAltF9), krHandled);
  EXPECT_EQ(TakeLog(), (TLog{"RunTestAtCursor:32888", "RunTestAtCursor:32888"}));
}

TEST_F(KeyBinding, DestroyedBeforeRegistrationWithdrawsNothing) {
  auto other = Make(kAltF9, "RunTestAtCursor");
  other->RegisterBinding(keyboard);

  auto unregistered = Make(kShiftAltF9, "RunSelectedTests");
  // Withdrawing without a registration must not remove the binding that another object holds.
  unregistered->Destroyed();
  EXPECT_EQ(ide->Keyboard().Bindings().Count(), 1u);
  EXPECT_EQ(ide->Keyboard().PressKey(kAltF9), krHandled);

  // The basic calls of the host's base do nothing.
  Ref<IOTANotifier> host(unregistered.get());
  host->AfterSave();
  host->BeforeSave();
  host->Modified();
  EXPECT_EQ(TakeLog(), TLog{"RunTestAtCursor:32888"});
}

TEST_F(KeyBinding, ABindingHeldOnlyByTheHostGoesWhenWithdrawn) {
  // Serves as a lifetime probe: the key procedure holds a copy, so the count is back at 1 only
  // when the binding and its procedure are destroyed.
  auto handlers = std::make_shared<int>();
  {
    auto binding = Make(kAltF9, "RunTestAtCursor");
    binding->FKeyProc = [handlers](const Ref<IOTAKeyContext>&, TShortCut, TKeyBindingResult&) {};
    binding->RegisterBinding(keyboard);
    Ref<IOTANotifier> host(binding.get());
    // Gives up the test's own reference, while host keeps the object alive through the Destroyed
    // call that follows.
    binding.reset();
    host->Destroyed();
  }
  EXPECT_EQ(handlers.use_count(), 1);
}
