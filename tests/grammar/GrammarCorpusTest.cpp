// The open corpus: every Free Pascal source that declares {$mode delphi},
// parsed with the 280 build's symbols and an include handler that searches
// the including file's folder. No file may crash or hang the parser, and
// every file whose text is valid Delphi parses without an error message;
// the files below hold syntax that is Free Pascal's alone (or need include
// files that are not shipped), each with the construct its first error
// meets.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <string>

#include "Bramblecast.Builds.h"
#include "GrammarCorpus.h"
#include "PasParser.h"
#include "System.Classes.h"

namespace {

// Path below the corpus root -> why its text is not Delphi.
const std::map<std::string, std::string>& NotDelphi() {
  // Built on the first call and kept, so the reference handed out stays valid for the whole run. A
  // key must equal the path that std::filesystem::relative gives below the corpus root, with the
  // same letter case and forward slashes, or the file counts as unlisted. The texts are for the
  // reader and the failure output; no check compares them with the error the parser really gives.
  static const std::map<std::string, std::string> files = {
      {"packages/cocoaint/src/AVFoundation.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/AVKit.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/Accounts.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/AddressBook.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/AppKit.pas", "bitpacked record"},
      {"packages/cocoaint/src/AppleScriptObjC.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/AudioVideoBridging.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/Automator.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/CalendarStore.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/CloudKit.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/CocoaAll.pas", "bitpacked record"},
      {"packages/cocoaint/src/Collaboration.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/CoreAudioKit.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/CoreBluetooth.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/CoreData.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/CoreImage.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/CoreLocation.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/CoreMedia.pas", "cvar variable"},
      {"packages/cocoaint/src/CryptoTokenKit.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/DefinedClassesAVFoundation.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/DefinedClassesAVKit.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/DefinedClassesAccounts.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/DefinedClassesAddressBook.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/DefinedClassesAppKit.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/DefinedClassesAudioVideoBridging.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/DefinedClassesAutomator.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/DefinedClassesCalendarStore.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/DefinedClassesCloudKit.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/DefinedClassesCollaboration.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/DefinedClassesCoreAudioKit.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/DefinedClassesCoreBluetooth.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/DefinedClassesCoreData.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/DefinedClassesCoreImage.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/DefinedClassesCoreLocation.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/DefinedClassesCryptoTokenKit.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/DefinedClassesEventKit.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/DefinedClassesFinderSync.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/DefinedClassesFoundation.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/DefinedClassesGLKit.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/DefinedClassesGameController.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/DefinedClassesGameKit.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/DefinedClassesImageCaptureCore.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/DefinedClassesImageKit.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/DefinedClassesInputMethodKit.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/DefinedClassesInstallerPlugins.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/DefinedClassesInstantMessage.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/DefinedClassesLocalAuthentication.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/DefinedClassesMapKit.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/DefinedClassesMediaLibrary.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/DefinedClassesMultipeerConnectivity.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/DefinedClassesNotificationCenter.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/DefinedClassesOSAKit.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/DefinedClassesOpenDirectory.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/DefinedClassesPDFKit.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/DefinedClassesPreferencePanes.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/DefinedClassesPubSub.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/DefinedClassesQTKit.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/DefinedClassesQuartzComposer.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/DefinedClassesQuartzCore.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/DefinedClassesQuartzFilters.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/DefinedClassesQuickLookUI.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/DefinedClassesSceneKit.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/DefinedClassesScreenSaver.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/DefinedClassesScriptingBridge.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/DefinedClassesSecurityFoundation.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/DefinedClassesSecurityInterface.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/DefinedClassesSocial.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/DefinedClassesSpriteKit.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/DefinedClassesStoreKit.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/DefinedClassesSyncServices.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/DefinedClassesWebKit.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/DefinedClassesiTunesLibrary.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/EventKit.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/Foundation.pas", "bitpacked record"},
      {"packages/cocoaint/src/GLKit.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/GameController.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/GameKit.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/IOBluetooth.pas", "cvar variable"},
      {"packages/cocoaint/src/ImageCaptureCore.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/ImageKit.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/InputMethodKit.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/InstallerPlugins.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/InstantMessage.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/LocalAuthentication.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/MapKit.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/MediaAccessibility.pas", "cvar variable"},
      {"packages/cocoaint/src/MediaLibrary.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/MultipeerConnectivity.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/NotificationCenter.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/OSAKit.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/OpenDirectory.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/PDFKit.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/PreferencePanes.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/QTKit.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/QuartzComposer.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/QuartzCore.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/QuartzFilters.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/QuickLookUI.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/SceneKit.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/ScreenSaver.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/ScriptingBridge.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/SecurityFoundation.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/SecurityInterface.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/Social.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/SpriteKit.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/StoreKit.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/SyncServices.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/WebKit.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/cocoaint/src/iTunesLibrary.pas", "Objective-C class, protocol or category (objcclass, objcprotocol, objccategory)"},
      {"packages/gtk2/examples/gtkglext/gears.pas", "program without a program heading"},
      {"packages/httpd24/src/httpd24.pas", "external variable (Name: T external Lib)"},
      {"packages/opengl/src/freeglut.pp", "calling convention given by a macro symbol (extdecl, {$macro on})"},
      {"packages/opengl/src/gl.pp", "calling convention given by a macro symbol (extdecl, {$macro on})"},
      {"packages/opengl/src/glext.pp", "calling convention given by a macro symbol (extdecl, {$macro on})"},
      {"packages/opengl/src/glut.pp", "calling convention given by a macro symbol (extdecl, {$macro on})"},
      {"packages/rtl-generics/src/generics.collections.pas", "constref parameter"},
      {"packages/rtl-generics/src/generics.defaults.pas", "constref parameter"},
      {"packages/rtl-generics/tests/tests.generics.arrayhelper.pas", "constref parameter"},
      {"packages/rtl-generics/tests/tests.generics.hashmaps.pas", "constref parameter"},
      {"packages/rtl-generics/tests/tests.generics.stdcollections.pas", "constref parameter"},
      {"packages/rtl-generics/tests/tests.generics.utils.pas", "constref parameter"},
      {"packages/rtl-objpas/src/inc/system.uitypes.pp", "assignment operator overload (class operator :=)"},
      {"packages/winunits-base/src/shlwapi.pp", "constref parameter"},
      {"rtl/android/jvm/androidr14.pas", "Java class import (class external 'java.lang')"},
      {"rtl/java/jdk15.pas", "Java class import (class external 'java.lang')"},
  };
  // DelphiModeFilesParse uses the map in both directions: a failing file must be in it, and a file
  // in it must fail.
  return files;
}

// The first error of one file, as "line:column text", or "" without one.
std::string FirstErrorOf(const std::filesystem::path& file, GrammarCorpus::TFolderIncludeHandler& handler) {
  // Declared before the parser, so it outlives the message callback that writes to it through a
  // reference.
  std::string first;
  // A new parser for each file keeps symbols and other parser state of one file from reaching the
  // next. What the files do share is the include handler.
  TpxSimplePasPar parser;
  // The symbols must be in place before Run, because conditional directives in the text choose
  // their branches by them. The result of FindBuild is dereferenced at once, so 280 has to be a
  // build it knows.
  parser.InitDefinesDefinedByCompiler(*FindBuild(280));
  // The caller owns the handler and keeps it alive through its own reference, longer than this
  // parser lives.
  parser.SetIncludeHandler(Ref<IIncludeHandler>(&handler));
  // The callback captures the local variables by reference, which holds because it runs while this
  // function is still active. It gets the column (x) before the line (y).
  parser.OnMessage = [&](TObject*, TMessageEventType typ, const std::u16string& msg, int32_t x, int32_t y) {
    // Messages of other kinds are dropped, and so are all errors after the first, since later ones
    // are often just consequences of it. An entry in NotDelphi likewise describes the construct at
    // the first error.
    if (typ != meError || !first.empty()) return;
    // The file name is asked for while the message is being delivered, because by the end of Run
    // the lexer may have left the include file in which the error stood.
    const std::u16string inFile = parser.Lexer()->FileName();
    // The order is turned round to the usual line:column: x = 5 and y = 12 give "12:5 " followed
    // by the message.
    first = std::to_string(y) + ":" + std::to_string(x) + " " + Utf16ToUtf8(msg);
    // Run gets an empty name for the base text, so a name here points to an include file, and the
    // position counts within that file rather than in the one being parsed.
    if (!inFile.empty()) first += " in " + Utf16ToUtf8(inFile);
  };
  // Must come before Run. The base text has no file name, so the handler gets an empty parent name
  // for its includes and falls back on this folder. The handler serves many files in turn, and
  // without this line it would search the folder of the previous one. Includes inside an include
  // file are looked up beside that file instead.
  handler.SetBaseFolder(file.parent_path());
  // The parser is given the raw bytes, so decoding them is part of what the corpus exercises.
  TStringStream stream = TStringStream::FromBytes(GrammarCorpus::ReadFileBytes(file));
  // Just ESyntaxError is turned into a result. Any other exception leaves this function and fails
  // the running test, which is wanted in tests that promise no crash.
  try {
    parser.Run(u"", stream);
  } catch (const ESyntaxError& e) {
    // A message reported before the exception wins, because it came first and carries a position.
    // The text made here has none, so such entries read "raised ..." without line and column.
    if (first.empty()) first = "raised " + e.Message();
  }
  // Both tests take the empty string as "parsed without an error message", so a failure must never
  // be returned as an empty text.
  return first;
}

// Compares two sets, the files that fail and the files listed in NotDelphi, and expects them to be
// equal. The list therefore cannot go stale quietly: progress in the parser shows up as a failure
// too, and the entry then has to be removed.
TEST(GrammarCorpus, DelphiModeFilesParse) {
  const auto files = GrammarCorpus::DelphiModeFiles();
  // The corpus is an optional install, so its absence skips the test instead of failing it. The
  // same happens when the folder exists but no file in it declares the mode.
  if (files.empty()) GTEST_SKIP() << "the Free Pascal sources are not installed under " << GrammarCorpus::Root();
  // One handler serves the whole run, so an include file used by many units is located and read
  // from disk once and then served from memory. The root passed here is just a starting value, as
  // FirstErrorOf sets the folder for each file.
  auto handler = MakeRef<GrammarCorpus::TFolderIncludeHandler>(GrammarCorpus::Root());
  int clean = 0;
  // Keyed by relative path, so it can be compared with NotDelphi, and sorted, so the failures come
  // out in the same order on each run.
  std::map<std::string, std::string> failing;
  for (const auto& file : files) {
    // The part below the root is the key: /usr/share/fpcsrc/3.2.2/rtl/java/jdk15.pas becomes
    // rtl/java/jdk15.pas, the form used in NotDelphi.
    const std::string rel = std::filesystem::relative(file, GrammarCorpus::Root()).string();
    const std::string error = FirstErrorOf(file, *handler);
    // A listed file is counted like any other, so the total printed below stays under the number
    // of files even when the test passes.
    if (error.empty())
      ++clean;
    else
      failing[rel] = error;
  }
  // For information only; no check depends on this figure.
  std::cout << clean << " of " << files.size() << " files parse without an error message\n";
  // The first direction: a file that fails without being listed. This is what shows when a change
  // to the parser breaks text it used to accept.
  for (const auto& [rel, error] : failing) {
    // ADD_FAILURE lets the loop go on, so a single run names all the files affected with their
    // first errors, which often share one cause.
    if (!NotDelphi().count(rel)) ADD_FAILURE() << rel << ": " << error;
  }
  // The second direction: a listed file with no error. A listed path that DelphiModeFiles did not
  // return is missing from failing as well and is reported with the same words, so after a change
  // to the corpus itself check first that the file is still there.
  for (const auto& [rel, why] : NotDelphi()) {
    // The reason from the list is printed because it names the construct the parser has started to
    // accept, which tells whether that was intended.
    if (!failing.count(rel)) ADD_FAILURE() << rel << " now parses without an error; it was listed for: " << why;
  }
}

// Every other Pascal file of the Free Pascal sources counts for "no crash,
// no hang" only (about 9,000 files, a few seconds).
TEST(GrammarCorpus, EveryFileEnds) {
  // The filesystem calls below that take this error code report trouble through it instead of
  // throwing, so an unreadable folder does not count as a crash of the parser.
  std::error_code ec;
  // Only the folder is tested here, as this walk does not depend on the mode a file declares.
  if (!std::filesystem::is_directory(GrammarCorpus::Root(), ec)) GTEST_SKIP();
  // The cached texts matter even more here, since the walk covers the whole tree and many of its
  // units share include files.
  auto handler = MakeRef<GrammarCorpus::TFolderIncludeHandler>(GrammarCorpus::Root());
  int files = 0, clean = 0;
  // Written as an explicit loop because a range-based one would advance with the operator that
  // throws on errors, while increment(ec) does not.
  for (auto it = std::filesystem::recursive_directory_iterator(GrammarCorpus::Root(), ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // An error while walking ends the walk early without failing the test; the file count printed
    // at the end shows how far it came.
    if (ec) break;
    // Lower case first, so that names ending in .PAS or .INC are taken as well.
    const std::string ext = GrammarCorpus::Lower(it->path().extension().string());
    // Unlike DelphiModeFiles, this takes .inc files too, each parsed as a base text of its own.
    // Such fragments often cannot stand alone, which is one reason why errors are not held against
    // them. Files in Delphi mode are not left out, so they are parsed here again.
    if (!it->is_regular_file(ec) || (ext != ".pas" && ext != ".pp" && ext != ".inc")) continue;
    ++files;
    // Coming back from this call is the actual test. No time limit is set here, so a hang shows as
    // a run that does not finish.
    const std::string error = FirstErrorOf(it->path(), *handler);
    // Errors are printed and not asserted, because much of this text is in other dialects of
    // Pascal. The lines serve for comparing two runs by hand.
    if (error.empty())
      ++clean;
    else
      std::cout << it->path().string() << ": " << error << "\n";
  }
  // A sharp drop in this number between two runs on the same corpus points to a change in what the
  // parser accepts, though the test itself still passes.
  std::cout << clean << " of " << files << " files parse without an error message\n";
}

}  // namespace
