// A stand-in IDE installed for each test of the project and editor helpers.
#pragma once

#include <gtest/gtest.h>

#include "StandIn.IDE.h"

class HelpersTest : public testing::Test {
 protected:
  void SetUp() override { ide->Install(); }
  void TearDown() override { TStandInIDE::Uninstall(); }

  Ref<TStandInIDE> ide = MakeRef<TStandInIDE>();
};
