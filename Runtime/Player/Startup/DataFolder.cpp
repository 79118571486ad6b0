#include "Runtime/Player/Startup/DataFolder.h"

#include <new>

#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Core/Files/FileAccess.h"
#include "Runtime/FileSystem/FileOperations.h"
#include "Runtime/FileSystem/FileSystemFolders.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Paths/PathNames.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"

namespace
{
// The cache lives in static storage and is built in place, so that its heap block is the only
// allocation and the clean-up can give it back while the memory manager still runs.
alignas(core::string) unsigned char g_DataFolderCacheStorage[sizeof(core::string)];
core::string* g_DataFolderCache = nullptr;

void DataFolderCacheNoInit(void*) {}

void DataFolderCacheCleanup(void*)
{
    if (g_DataFolderCache == nullptr)
        return;
    g_DataFolderCache->~basic_string();
    g_DataFolderCache = nullptr;
}

RegisterRuntimeInitializeAndCleanup g_DataFolderCacheRegistration(&DataFolderCacheNoInit, &DataFolderCacheCleanup, 0);
} // namespace

bool IsValidDataFolder(const core::string& folder)
{
    return IsFileCreated(AppendPathName(folder, core::string("globalgamemanagers")))
        || IsFileCreated(AppendPathName(folder, core::string("data.quelt3d")));
}

core::string FindDataFolderForExecutable(const core::string& executablePath)
{
    const core::string nextToExecutable = MakeDataFolderPath(executablePath);
    if (IsValidDataFolder(nextToExecutable))
        return nextToExecutable;
    const core::string executableFolder = DeleteLastPathNameComponent(executablePath);
    for (const char* name : {"DataSource", "Data"})
    {
        core::string candidate = AppendPathName(executableFolder, core::string(name));
        if (IsValidDataFolder(candidate))
            return candidate;
    }
    return core::string();
}

core::string FindDataFolder()
{
    return FindDataFolderForExecutable(GetApplicationPath());
}

core::string GetPlayerDataFolderPath()
{
    if (g_DataFolderCache == nullptr)
    {
        // Before start-up knows the executable there is nothing to search from; that answer is
        // not kept, so the first question after it gets the real folder.
        if (GetApplicationPath().empty())
            return core::string();
        const core::string found = FindDataFolder();
        g_DataFolderCache = new (g_DataFolderCacheStorage) core::string(found.c_str(), found.size(), kMemUtility);
    }
    return core::string(*g_DataFolderCache, kMemString);
}

core::string GetMonoFolder()
{
    const core::string mono = AppendPathName(GetDataFolderPath(), core::string("Mono"));
    core::string architecture = AppendPathName(mono, core::string("x86_64"));
    return IsDirectoryCreated(architecture) ? architecture : mono;
}
