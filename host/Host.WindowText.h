// The explorer window as text, for the stand-in host: the toolbar's buttons
// with their state, both result trees with their check boxes, icons as words
// and cell texts, the progress bar and the status line. Everything is read
// through the platform's controls, found by their names.
#pragma once

#include <string>

#include "StandIn.IDE.h"
#include "VirtualTrees.h"

// The window the desktop knows as "BramblecastForm", while there is one.
TCustomForm* FindExplorerWindow(TStandInIDE& ide);

std::string ExplorerWindowText(TCustomForm& window);

// The node of a test in a result tree, found by its key (fixture path and
// test name joined by dots, as the fixture tree nests them); none when absent.
PVirtualNode FindTestNode(TVirtualStringTree& tree, const std::string& key);
// The node whose first cell reads Text, in pre-order; none when absent.
PVirtualNode FindNodeByText(TVirtualStringTree& tree, const std::string& text);
