// An installed stand-in IDE and a log that event handlers write into.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "StandIn.IDE.h"

using TLog = std::vector<std::string>;

class WrapperTest : public testing::Test {
 protected:
  // Installed from the start, so that fixtures may ask for services in their members.
  WrapperTest() { ide->Install(); }
  // The IDE ends, so that wrappers left registered let their services go.
  ~WrapperTest() override {
    ide->ShutDown();
    TStandInIDE::Uninstall();
  }
  TLog TakeLog() { return std::exchange(log, {}); }
  // A handler that logs What.
  auto Logs(std::string what) {
    return [this, what = std::move(what)](auto&&...) { log.push_back(what); };
  }

  Ref<TStandInIDE> ide = MakeRef<TStandInIDE>();
  TLog log;
};
