/*
 * Forwards the free folder functions to the front end, which holds the state; nothing is stored
 * here. Each function fetches the front end pointer once and tests that copy, so a call before
 * start-up or after shut-down gives an empty text or does nothing.
 */
#include "Runtime/FileSystem/FileSystemFolders.h"

#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Memory/Containers/String.h"

core::string GetCurrentDirectory()
{
    FileSystem* fileSystem = GetFileSystem();
    return fileSystem != nullptr ? fileSystem->GetCurrentDirectory() : core::string();
}

void SetCurrentDirectory(const core::string& path)
{
    // The front end's setter returns the previous folder, which is dropped here; callers that want
    // to restore it must read it first.
    if (FileSystem* fileSystem = GetFileSystem())
        fileSystem->SetCurrentDirectory(path);
}

void ResetCurrentDirectory()
{
    // The reset is a plain set to the empty text, so it too has no effect without a front end.
    SetCurrentDirectory(core::string());
}

void SetApplicationPath(const core::string& path)
{
    if (FileSystem* fileSystem = GetFileSystem())
        fileSystem->SetApplicationPath(path.c_str());
}

core::string GetApplicationPath()
{
    FileSystem* fileSystem = GetFileSystem();
    return fileSystem != nullptr ? fileSystem->GetApplicationPath() : core::string();
}

core::string GetApplicationFolder()
{
    FileSystem* fileSystem = GetFileSystem();
    return fileSystem != nullptr ? fileSystem->GetApplicationFolder() : core::string();
}

core::string GetManagedFolder()
{
    FileSystem* fileSystem = GetFileSystem();
    return fileSystem != nullptr ? fileSystem->GetManagedFolder() : core::string();
}

core::string GetDataFolder()
{
    FileSystem* fileSystem = GetFileSystem();
    return fileSystem != nullptr ? fileSystem->GetDataFolder() : core::string();
}

core::string GetUserDataFolder()
{
    FileSystem* fileSystem = GetFileSystem();
    return fileSystem != nullptr ? fileSystem->GetUserDataFolder() : core::string();
}
