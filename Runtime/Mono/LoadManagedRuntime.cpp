/*
 * Binds the managed runtime from its library, then starts it. A failed binding returns before
 * start-up is tried and prints nothing here, so the printed line below always means that start-up
 * itself failed.
 */
#include "Runtime/Mono/LoadManagedRuntime.h"

#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ManagedRuntimeStartup.h"

bool LoadManagedRuntime(const dynamic_array<core::string>& assemblyFolders, const core::string& configFolder,
    const core::string& libraryPath, int argc, char** argv)
{
    if (!BindManagedRuntime(libraryPath.c_str()))
        return false;
    const core::string configFolderCopy(configFolder);
    if (InitializeManagedRuntime(assemblyFolders, configFolderCopy, argc, argv, false))
        return true;
    PrintConsole("mono: initialization failed\n");
    return false;
}
