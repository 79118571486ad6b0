#pragma once
// The base of the handlers of the machine's own file systems: the name "Local", the path rules
// (absolute paths begin with "/", relative ones are joined to the current folder), and the
// application's folders with neutral defaults. It claims every path; the front end asks it for
// every path no mounted handler claims.
//
// The application path and the current folder are process-wide texts beside the local handler,
// set through the front end: the application path once at start-up, the current folder by the
// main thread. Any thread may read them.
#include <cstdint>

#include "Runtime/FileSystem/FileSystemHandler.h"
#include "Runtime/Memory/Containers/String.h"

class LocalFileSystemHandler : public FileSystemHandler
{
public:
    /// Always true. See: FileSystemHandler.
    bool CanHandle(const char* path) override;
    /// MakeAbsolutePath. See: FileSystemHandler.
    core::string ToNativePath(const char* path) override;
    /// The path begins with "/". See: FileSystemHandler.
    bool IsAbsolutePath(const char* path) override;
    /// Binds the entry to this handler. See: FileSystemHandler.
    void AttachEntry(FileEntry& entry) override;
    /// Nothing. See: FileSystemHandler.
    void DetachEntry(FileEntry& entry) override;
    /// "Local". See: FileSystemHandler.
    const char* GetName() override;
    /// False when the flag is set, else Exists. See: FileSystemHandler.
    bool ExistsWithOption(FileEntry& entry, bool flag) override;
    /// True. See: FileSystemHandler.
    bool HasNativePaths(const char* path) override;

    /// The running executable's path.
    virtual core::string GetApplicationPath() = 0;
    /// The folder that holds the executable.
    virtual core::string GetApplicationFolder() = 0;
    /// The folder of the managed assemblies; empty by default.
    virtual core::string GetManagedFolder();
    /// The player's data folder; empty by default.
    virtual core::string GetDataFolder();
    /// GetApplicationPath.
    virtual core::string GetAlternateApplicationPath();
    /// The per-user cache folder; empty by default.
    virtual core::string GetUserCacheFolder();
    /// The per-user data folder; empty by default.
    virtual core::string GetUserDataFolder();
    /// The per-user configuration folder; empty by default.
    virtual core::string GetUserConfigFolder();
    /// A text about the last failure; empty by default.
    virtual core::string GetLastErrorText();
    /// Bytes available at the path to an unprivileged user; false by default.
    virtual bool GetAvailableSpace(const char* path, uint64_t& bytes);
};

/// The path unchanged when the handler calls it absolute, else the current folder joined with it.
core::string MakeAbsolutePath(FileSystemHandler& handler, const char* path);

/// A copy of the process-wide application path. Any thread.
core::string GetLocalApplicationPath();
/// Stores the application path; false (nothing stored, error reported) past kMaxFilePathLength.
bool SetLocalApplicationPath(const char* path);
/// A copy of the process-wide current folder. Any thread.
core::string GetLocalCurrentDirectory();
/// Stores the current folder and gives the previous one in previous; false (nothing stored, error
/// reported) past kMaxFilePathLength. Main thread.
bool SetLocalCurrentDirectory(const char* path, core::string& previous);
