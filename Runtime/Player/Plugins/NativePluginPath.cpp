#include "Runtime/Player/Plugins/NativePluginPath.h"

#include <map>

#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Core/Files/FileAccess.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/FileSystem/FileOperations.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Paths/PathNames.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
// Names compare byte by byte (the string's own ordering).
using NativePluginPathMap = std::map<core::string, core::string, std::less<core::string>,
    stl_allocator<std::pair<const core::string, core::string>, kMemManager>>;

// Made by the engine core's start-up and freed at its shutdown; the mutex lives for the whole
// process, so a request during shutdown finds no cache rather than a destroyed lock.
LazyGlobalObjectSlot s_NativePluginPathsSlot = {nullptr, kMemManager, 16, "NativePluginPaths"};
RegisterLazyGlobalObject<NativePluginPathMap> s_NativePluginPathsRegistration(s_NativePluginPathsSlot);
Mutex s_NativePluginMutex;

// "lib" + the last component + ".so", keeping the name's folder part.
core::string MakeNativePluginFileName(const core::string& name)
{
    core::string fileName("lib");
    fileName += GetLastPathNameComponent(name);
    fileName += ".so";
    return AppendPathName(DeleteLastPathNameComponent(name), fileName);
}

// The platform's plug-in folder: the architecture's own sub-folder first, then the folder itself.
core::string GetPluginArchitectureFolder(const core::string& dataFolder, const core::string& name)
{
    const core::string pluginFolder = AppendPathName(dataFolder, core::string("Plugins"));
    const core::string fileName = MakeNativePluginFileName(name);
    const core::string architectureFolder = AppendPathName(pluginFolder, core::string("x86_64"));
    if (IsDirectoryCreated(architectureFolder))
    {
        core::string path = AppendPathName(architectureFolder, fileName);
        if (IsFileCreated(path))
            return path;
    }
    core::string path = AppendPathName(pluginFolder, fileName);
    if (IsFileCreated(path))
        return path;
    return name;
}
} // namespace

bool IsNativePluginNameInsideFolder(const core::string& name)
{
    // The file layer reads a backslash as '/' but the dynamic loader does not, and both stop at a
    // zero byte: such a name would be checked as one path and opened as another.
    if (name.empty() || name[0] == '/' || name[name.size() - 1] == '/')
        return false;
    for (const char c : name)
    {
        if (c == '\\' || c == '\0')
            return false;
    }
    for (const core::string& component : SplitPathNameComponents(name.c_str(), name.size()))
    {
        if (component == "..")
            return false;
    }
    return true;
}

core::string ResolveNativePluginPath(const core::string& dataFolder, const core::string& name)
{
    if (!IsNativePluginNameInsideFolder(name))
    {
        const core::string message = FormatString("Native plug-in name %s is refused: it must name a file and must "
                                                  "not begin with '/', have a '..' component or contain '\\' or a zero byte",
            name.c_str());
        ReportError(message.c_str());
        return name;
    }
    core::string embedded = AppendPathName(dataFolder, core::string("Mono/MonoEmbedRuntime/x86_64"));
    embedded = AppendPathName(embedded, name);
    if (IsFileCreated(embedded))
        return embedded;
    return GetPluginArchitectureFolder(dataFolder, name);
}

core::string FindNativePluginPath(const core::string& name)
{
    MutexAutoLock lock(s_NativePluginMutex);
    NativePluginPathMap* cache = GetLazyGlobalObject<NativePluginPathMap>(s_NativePluginPathsSlot);
    if (cache != nullptr)
    {
        NativePluginPathMap::const_iterator found = cache->find(name);
        if (found != cache->end())
            return found->second;
    }
    core::string path = ResolveNativePluginPath(GetDataFolderPath(), name);
    if (cache != nullptr && IsNativePluginNameInsideFolder(name))
        cache->emplace(name, path);
    return path;
}
