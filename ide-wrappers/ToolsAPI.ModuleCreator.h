// A text shown as a read-only editor page, and the virtual file system the
// page lives in. The creator names the file system by its identifier; the
// file system answers every question about the page's file as a file that
// is not on disk, cannot be written and does not exist, and writes nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ToolsAPI.h"

// The identifier of the file system, and the name of the page it holds.
inline constexpr const char* TextFileSystemID = "Bramblecast.FileSystem";
inline constexpr const char* TextModuleFileName = "Bramblecast.Failure";

// Opens a given text as a new editor page "Bramblecast.Failure".
class TTextModuleCreator : public TImplements<IOTACreator, IOTAModuleCreator> {
 public:
  explicit TTextModuleCreator(const std::string& text);

  // IOTACreator
  std::string GetCreatorType() override;
  bool GetExisting() override;
  std::string GetFileSystem() override;
  Ref<IOTAModule> GetOwner() override;
  bool GetUnnamed() override;
  // IOTAModuleCreator
  std::string GetAncestorName() override;
  std::string GetImplFileName() override;
  std::string GetIntfFileName() override;
  std::string GetFormName() override;
  bool GetMainForm() override;
  bool GetShowForm() override;
  bool GetShowSource() override;
  Ref<IOTAFile> NewFormFile(const std::string& formIdent, const std::string& ancestorIdent) override;
  Ref<IOTAFile> NewImplSource(const std::string& moduleIdent, const std::string& formIdent,
                              const std::string& ancestorIdent) override;
  Ref<IOTAFile> NewIntfSource(const std::string& moduleIdent, const std::string& formIdent,
                              const std::string& ancestorIdent) override;
  void FormCreated(const Ref<IOTAFormEditor>& formEditor) override;

 protected:
  ~TTextModuleCreator() override = default;

 private:
  Ref<IOTAFile> FFile;
};

// The read-only file system "Bramblecast.FileSystem".
class TTextFileSystem : public TImplements<IOTAFileSystem> {
 public:
  std::unique_ptr<TStream> GetFileStream(const std::string& fileName, int mode) override;
  int64_t FileAge(const std::string& fileName) override;
  bool RenameFile(const std::string& oldName, const std::string& newName) override;
  bool IsReadonly(const std::string& fileName) override;
  bool IsFileBased() override;
  bool DeleteFile(const std::string& fileName) override;
  bool FileExists(const std::string& fileName) override;
  std::string GetTempFileName(const std::string& fileName) override;
  std::string GetBackupFileName(const std::string& fileName) override;
  std::string GetIDString() override;

 protected:
  ~TTextFileSystem() override = default;
};
