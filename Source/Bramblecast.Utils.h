// The project and editor helpers: free routines through which the expert asks
// the IDE about projects and editors. Which project is the current test
// project, what a build configuration or project option holds, how a path
// with variables ("$(Name)") expands, which folders make up the unit search
// path, the library path and the browsing path, whether the test program runs
// and how to end it, the text of an editor buffer, and opening a unit or file
// at a line. They run on the IDE's main thread and keep no state.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "PasParser.Lexer.Types.h"
#include "ToolsAPI.h"

class TSyntaxNode;

struct TBuildInfo;

using TStringDynArray = std::vector<std::string>;

// The conditional define that marks a test project (compared without regard to case).
inline constexpr const char* TestProjectDefine = "BRAMBLECAST";

// ---- Projects and options ------------------------------------------------------

// The IDE's main project group; none without the IDE's services or without a group.
Ref<IOTAProjectGroup> GetProjectGroup();
// The group's active project when it is a test project, else the group's
// first test project in index order, else none.
Ref<IOTAProject> GetActiveTestProject();

// The configuration's value of Name with inherited values; every reference to
// the value itself, "$(Name)" (with case), is completed from the parent
// configuration (empty at the base).
std::string GetConfigValue(const Ref<IOTABuildConfiguration>& config, const std::string& name);
// GetConfigValue of the project's active build configuration; empty without
// project, options or configurations.
std::string GetProjectOption(const Ref<IOTAProject>& project, const std::string& name);
// The project option "Defines", split at ";" and trimmed; empty without
// project or options.
TStringDynArray GetDefines(const Ref<IOTAProject>& project);
bool HasDefine(const Ref<IOTAProject>& project, const std::string& define);
// The active configuration's "TMSWebDefines" hold Define.
bool HasTmsWebDefine(const Ref<IOTAProject>& project, const std::string& define);
// The project option "GenPackage" as a Boolean; an empty value is false.
bool IsPackage(const Ref<IOTAProject>& project);
// A project with options that is no package and whose defines (for a TMS WEB
// Core project its TMS WEB defines) hold BRAMBLECAST. Never raises.
bool IsTestProject(const Ref<IOTAProject>& project);
// The base configuration's own "TMSWebProject" is "2" (and the project has
// options and is no package). Never raises.
bool IsTmsWebProject(const Ref<IOTAProject>& project);

// ---- Paths ---------------------------------------------------------------------

// How far ExpandVariables goes before it gives up on a text.
inline constexpr int MaxExpandRounds = 100;
inline constexpr size_t MaxExpandedLength = 32767;

// Expands every "$(Name)" of Text: "Config" and "Platform" (any case) give the
// project's current configuration and platform, any other name the process
// environment's variable of that name (empty when not set). A result that is
// still relative is joined with the project file's folder (without a project
// it stays relative); a text without "$(" comes back unchanged. Raises
// Exception "Could not expand variable $(Name)" for a reference without ")"
// (an empty name), for a value that refers to its own variable, and when the
// text does not settle within MaxExpandRounds or grows past MaxExpandedLength.
std::string ExpandVariables(const std::string& text, const Ref<IOTAProject>& project);
// The same for the given build's rules (the 150 build names every platform
// "Win32" and takes the active build configuration's name).
std::string ExpandVariables(const std::string& text, const Ref<IOTAProject>& project, const TBuildInfo& build);

// The active configuration's own "DCC_UnitSearchPath" entries, expanded and
// made absolute against the project folder.
TStringDynArray GetUnitSearchPath(const Ref<IOTAProject>& project);
// The IDE's "LibraryPath" entries, expanded for the current test project.
TStringDynArray GetLibraryPath();
// The IDE's "BrowsingPath" entries, expanded without a project.
TStringDynArray GetBrowsingPath(const Ref<IOTAEnvironmentOptions>& options);
TStringDynArray ConcatArrays(std::initializer_list<TStringDynArray> arrays);

// ---- Processes -----------------------------------------------------------------

// The full path of the program of the process; empty when it cannot be read.
std::string GetProcessImagePath(uint32_t processId);
// Ends every process whose program path equals Path without regard to case.
void KillProcess(const std::string& path);
// Whether a process runs whose program file name equals Path's file name
// (with case) and whose program path equals Path without regard to case.
bool IsProcessRunning(const std::string& path);

// ---- Editor --------------------------------------------------------------------

// How much of an editor buffer GetEditorText reads at most.
inline constexpr size_t MaxEditorTextSize = 64u << 20;

// The text of the editor buffer (UTF-8; invalid bytes become U+FFFD). Raises
// Exception for a buffer larger than MaxEditorTextSize.
std::string GetEditorText(const Ref<IOTASourceEditor>& sourceEditor);
// Shows the open module of FileName; false when it is not open.
bool ShowModule(const Ref<IOTAModuleServices>& moduleServices, const std::string& fileName);
// Puts the top edit view's cursor at Line (at least 1) and Column (1 ..
// 32767), scrolls it into view, repaints and focuses the editor.
void GotoPosition(const Ref<IOTAEditorServices>& editorServices, int32_t line, int32_t column);
// The file of a unit or file name: a file of the group's projects named
// Name + ".pas" or Name + ".dpr", named Name, or with the full path Name;
// else a file named Name (a unit name: Name + ".pas") in one of Folders, in
// order; else empty. Name is taken literally (no wildcards), and a folder's
// file is found by its own name only, or by a full path directly inside
// that folder.
std::string FindUnitFile(const Ref<IOTAProjectGroup>& group, const std::string& name,
                         const TStringDynArray& folders);
// Opens the unit or file in the editor at Line and Column, searching the
// browsing path and the active project's unit search path. Line 0 looks for
// the line of ClassName.MethodName in the unit (line 1 when not found); a
// line below 0 is 1. Nothing happens when the file is not found.
void OpenFile(const std::string& unitOrFile, int32_t line, int32_t column, const std::string& className,
              const std::string& methodName);

// ---- Test lookup in source -----------------------------------------------------
//
// Every question parses the text anew with a new tree builder and a new
// include handler; nothing is kept between calls. A parse error passes to the
// caller as the tree builder's exception, as does the path-expansion error.

// Bounds of what the include handler reads: one file, and all the files that
// one parse includes together (a file included twice counts twice).
inline constexpr int64_t MaxIncludeFileSize = 16 << 20;
inline constexpr int64_t MaxIncludeTotalSize = 64 << 20;

// Finds the parser's include files in the current test project's folder, then
// its unit search path, then the IDE's library path.
class TIncludeHandler : public TImplements<IIncludeHandler> {
 public:
  // The folders of the current test project (none without one) and the IDE.
  // Raises what the path expansion raises.
  TIncludeHandler();

  // The first folder (empty ones are passed over) in which IncludeName, with
  // "\" read as "/", names a regular file (symbolic links followed); an
  // absolute IncludeName stands for itself. Content is its text (by its
  // byte-order mark UTF-8 or UTF-16, else the ANSI code page) with every
  // line ended by CR LF, FileName the path. Where the exact name is missing,
  // the one file of that folder whose name equals it without regard to case
  // is taken. False when no folder holds it. Raises Exception when two or
  // more files of a folder differ from the name only in case, for
  // characters no path may hold (control characters
  // and any of: " < > | ? *) and for a file past MaxIncludeFileSize or past
  // MaxIncludeTotalSize together with those read before.
  bool LoadIncludeFile(const std::u16string& ParentFileName, const std::u16string& IncludeName,
                       std::u16string& Content, std::u16string& FileName) override;

  const TStringDynArray& SearchPaths() const { return FSearchPaths; }

 private:
  TStringDynArray FSearchPaths;
  int64_t FBytesRead = 0;
};

// The test method at Line of Text: the method whose header is on Line or whose
// body spans it (the outermost, for a line in a nested routine), named
// "Class.Method" (a declaration by its type, an implementation as written);
// a method outside any type by its name alone. Empty when none is there.
// Methods read from include files have their lines in those files and are
// not taken.
std::string GetMethodNameAtLine(const std::string& text, int32_t line);
// The same, in a parsed unit.
std::string GetMethodNameAtLine(const TSyntaxNode& root, int32_t line);
// The first ntMethod below Node, Node included, in pre-order, that is on Line
// or whose statement block spans it, of the same file as Node.
bool FindMethodNodeAtLine(const TSyntaxNode& node, int32_t line, const TSyntaxNode*& methodNode);
// The line of the statement block of ClassName.MethodName in Text, followed
// up the class's ancestors declared in the unit's interface (a program's own
// declarations) until "TObject"; 0 when not found, also when the walk comes
// back to a class it has passed (classes that name each other).
int32_t FindMethodLine(const std::string& text, const std::string& className, const std::string& methodName);
// The same, in a parsed unit.
int32_t FindMethodLine(const TSyntaxNode& root, const std::string& className, const std::string& methodName);
// The line of the statement block of the direct ntMethod child of Section
// named ClassName.MethodName (without regard to case) that lies in Section's
// own file; a method without a block does not count. Where no method has
// that name, a method named MethodName of a class whose last name without
// type parameters is ClassName (TOuter.TInner.M and TGen<T>.M for TInner
// and TGen), as a test framework names nested and generic classes.
bool FindMethodInSection(const TSyntaxNode& section, const std::string& className, const std::string& methodName,
                         int32_t& line);
// The first ancestor of ClassName as declared in the unit's interface (a
// program's own declarations); "TObject" when there is none.
std::string FindAncestorName(const TSyntaxNode& root, const std::string& className);
// The first ancestor as written of the first full declaration of ClassName
// in the type sections of Section; Result is left as it is when none is found.
bool FindAncestorInSection(const TSyntaxNode& section, const std::string& className, std::string& result);
// The test at the current editor's cursor: the unit's file name without
// folder and extension, ".", and GetMethodNameAtLine of the editor's text at
// the cursor's line. Empty without a current module, source editor or view,
// or when no method is at the cursor.
std::string GetTestAtCursor();
