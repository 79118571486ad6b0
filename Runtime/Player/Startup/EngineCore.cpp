#include "Runtime/Player/Startup/EngineCore.h"

#include "Runtime/Core/Logging/LogHandlers.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/FileSystem/FileSystemFolders.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"

namespace
{
bool g_EngineCoreInitialized = false;
bool g_EngineCoreInitializedOnce = false;
} // namespace

void InitializeEngineCore()
{
    if (g_EngineCoreInitializedOnce)
        return;
    g_EngineCoreInitializedOnce = true;
    g_EngineCoreInitialized = true;
    CurrentThread::EnsureMainThreadRecorded();
    MemoryManager::InitializeMainThreadAllocators();
    CreateFileSystem();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
}

void ShutdownEngineCore()
{
    if (!g_EngineCoreInitialized)
        return;
    g_EngineCoreInitialized = false;
    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    // The current folder is kept for the process, not by the file system object: cleared while
    // the front end still forwards it, so that a later file system does not resolve relative
    // paths against a folder nobody chose for it.
    ResetCurrentDirectory();
    DestroyFileSystem();
    GetMemoryManager().FrameMaintenance(true);
    ClearLogHandlers();
}

bool IsEngineCoreInitialized()
{
    return g_EngineCoreInitialized;
}
