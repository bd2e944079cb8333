/*
 * Answers the IDE's questions when a text is opened as a page with no disk file behind it. The
 * creator wraps the text once, in its constructor, and gives it out as the implementation source;
 * form and interface requests get null or an empty name. GetFileSystem and the file system's
 * GetIDString return the same constant, which ties the two classes together.
 */
#include "ToolsAPI.ModuleCreator.h"

// ---- TTextModuleCreator ----------------------------------------------------------

TTextModuleCreator::TTextModuleCreator(const std::string& text) : FFile(StringToIOTAFile(text)) {}

std::string TTextModuleCreator::GetCreatorType() { return "Text"; }

bool TTextModuleCreator::GetExisting() { return true; }

std::string TTextModuleCreator::GetFileSystem() { return TextFileSystemID; }

Ref<IOTAModule> TTextModuleCreator::GetOwner() { return nullptr; }

bool TTextModuleCreator::GetUnnamed() { return false; }

std::string TTextModuleCreator::GetAncestorName() { return ""; }

std::string TTextModuleCreator::GetImplFileName() { return TextModuleFileName; }

std::string TTextModuleCreator::GetIntfFileName() { return ""; }

std::string TTextModuleCreator::GetFormName() { return ""; }

bool TTextModuleCreator::GetMainForm() { return false; }

bool TTextModuleCreator::GetShowForm() { return false; }

bool TTextModuleCreator::GetShowSource() { return true; }

Ref<IOTAFile> TTextModuleCreator::NewFormFile(const std::string&, const std::string&) { return nullptr; }

Ref<IOTAFile> TTextModuleCreator::NewImplSource(const std::string&, const std::string&, const std::string&) {
  // The three identifiers are ignored: the text was fixed at construction, and repeated calls
  // share the one FFile.
  return FFile;
}

Ref<IOTAFile> TTextModuleCreator::NewIntfSource(const std::string&, const std::string&, const std::string&) {
  return nullptr;
}

void TTextModuleCreator::FormCreated(const Ref<IOTAFormEditor>&) {}

// ---- TTextFileSystem -------------------------------------------------------------

std::unique_ptr<TStream> TTextFileSystem::GetFileStream(const std::string&, int) { return nullptr; }

// The value is -1 for whatever name is asked, in keeping with FileExists, which is false
// throughout.
int64_t TTextFileSystem::FileAge(const std::string&) { return -1; }

// Reports success without doing anything, as DeleteFile does, so the caller sees no failure.
bool TTextFileSystem::RenameFile(const std::string&, const std::string&) { return true; }

bool TTextFileSystem::IsReadonly(const std::string&) { return true; }

bool TTextFileSystem::IsFileBased() { return false; }

bool TTextFileSystem::DeleteFile(const std::string&) { return true; }

bool TTextFileSystem::FileExists(const std::string&) { return false; }

std::string TTextFileSystem::GetTempFileName(const std::string& fileName) { return fileName; }

std::string TTextFileSystem::GetBackupFileName(const std::string& fileName) { return fileName; }

std::string TTextFileSystem::GetIDString() { return TextFileSystemID; }
