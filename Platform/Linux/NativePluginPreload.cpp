/*
 * Gathers the shared libraries below a plug-in folder into a set, then takes them out pass by pass
 * as dlopen accepts them. Whatever is left when a pass loads nothing is printed as the failures.
 */
#include "Platform/Linux/NativePluginPreload.h"

#include <dlfcn.h>

#include "Runtime/Core/Files/FileAccess.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/FileSystem/FolderListing.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Paths/PathNames.h"
#include "Runtime/Memory/Text/TextComparison.h"

namespace
{
// Judged by the file's own name: a folder named "x.so.d" holds no libraries by that alone.
bool IsNativePluginCandidate(const core::string& path)
{
    const core::string name = GetLastPathNameComponent(path);
    // "libA.so" passes by its ending and "libA.so.1" by the ".so." inside; "libA.so.meta" passes
    // here too, which is why ".meta" is tested separately.
    const bool library = EndsWith(name.c_str(), name.size(), ".so", 3) || name.find(".so.") != core::string::npos;
    return library && !EndsWithCaseInsensitive(name.c_str(), name.size(), ".meta", 5) && !IsDirectoryCreated(path);
}
} // namespace

bool PreloadNativePluginsInFolder(const core::string& pluginFolder)
{
    FileNameSet listed;
    GetFolderContentsAtPathRecursive(pluginFolder, listed, kFolderContentsFullPath, core::string());
    FileNameSet candidates;
    for (const core::string& path : listed)
    {
        if (IsNativePluginCandidate(path))
            candidates.insert(path);
    }

    bool loadedAny = false;
    for (;;)
    {
        // Collected here and erased after the loop, since erasing from the set being walked would
        // invalidate the loop's iterator.
        FileNameSet loadedThisPass;
        for (const core::string& path : candidates)
        {
            if (dlopen(path.c_str(), RTLD_NOW) == nullptr)
                continue;
            PrintConsole("Preloaded '%s'\n", GetLastPathNameComponent(path).c_str());
            loadedThisPass.insert(path);
        }
        // Each further pass needs at least one library erased, so three candidates take at most
        // four passes.
        if (loadedThisPass.empty())
            break;
        loadedAny = true;
        for (const core::string& path : loadedThisPass)
            candidates.erase(path);
    }

    if (!candidates.empty())
    {
        PrintConsole("Unable to preload the following plugins:\n");
        for (const core::string& path : candidates)
            PrintConsole("\t%s\n", GetLastPathNameComponent(path).c_str());
    }
    return loadedAny;
}
