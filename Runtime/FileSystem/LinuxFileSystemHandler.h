#pragma once
// The local handler the front end creates: the POSIX handler with letter-case correction of paths
// on case-sensitive file systems, and the data and per-user folders of the player's start-up
// settings and the XDG rules. Any thread.
#include "Runtime/FileSystem/PosixFileSystemHandler.h"

class LinuxFileSystemHandler : public PosixFileSystemHandler
{
public:
    /// Binds the entry and corrects its path's letter case (CorrectPathCase). See: FileSystemHandler.
    void AttachEntry(FileEntry& entry) override;
    /// False and nothing deleted (callers delete with Delete and recursive set). See: FileSystemHandler.
    bool DeleteRecursive(FileEntry& entry) override;
    /// GetDataFolderPath of the application services. See: LocalFileSystemHandler.
    core::string GetDataFolder() override;
    /// The user cache folder of the application services. See: LocalFileSystemHandler.
    core::string GetUserCacheFolder() override;
    /// XDG_DATA_HOME/quelt3d, else HOME/.local/share/quelt3d; computed once. See: LocalFileSystemHandler.
    core::string GetUserDataFolder() override;
    /// The user config folder of the application services. See: LocalFileSystemHandler.
    core::string GetUserConfigFolder() override;
};

/// Sets whether paths need letter-case correction: true exactly when "aSSeTs" is missing and
/// "Assets" exists in the working folder. Main thread.
void DetectCaseSensitiveFileSystem();
/// Whether DetectCaseSensitiveFileSystem found a case-sensitive file system. Any thread.
bool IsCaseSensitiveFileSystem();
/// The path with each component in the letter case a folder on disk stores it, as far as such
/// components exist; unchanged while the file system is not case-sensitive or the path exists.
core::string CorrectPathCase(const char* path);
/// See CorrectPathCase(const char*).
core::string CorrectPathCase(const core::string& path);
