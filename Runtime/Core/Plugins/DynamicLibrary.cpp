/*
 * Opens shared libraries with dlopen and keeps their handles in a map by name, so a repeated
 * request is answered from the map. Unloading goes the other way, from the handle to its entry.
 * The map has no lock of its own, so calls that use it must not overlap. Pinning the graphics
 * drivers does not touch the map; it walks the modules loaded in the process.
 */
#include "Runtime/Core/Plugins/DynamicLibrary.h"

#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <functional>
#include <map>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"

namespace
{
using DynamicLibraryMap = std::map<core::string, void*, std::less<core::string>,
    stl_allocator<std::pair<const core::string, void*>, kMemManager>>;

// Created on first use, destroyed by the runtime clean-up. The libraries stay open: code of
// theirs may still run during the rest of the shutdown.
LazyGlobalObjectSlot s_DynamicLibrariesSlot = {nullptr, kMemManager, alignof(DynamicLibraryMap), "DynamicLibraries"};
RegisterRuntimeInitializeAndCleanup s_DynamicLibraryMapCleanup(nullptr, &DestroyLazyGlobalObject<DynamicLibraryMap>, 0, &s_DynamicLibrariesSlot);

// Null until first use and after the clean-up.
DynamicLibraryMap* FindDynamicLibraryMap()
{
    return GetLazyGlobalObject<DynamicLibraryMap>(s_DynamicLibrariesSlot);
}

DynamicLibraryMap* GetDynamicLibraryMap()
{
    CreateLazyGlobalObject<DynamicLibraryMap>(&s_DynamicLibrariesSlot);
    return FindDynamicLibraryMap();
}
} // namespace

void* FindOrLoadDynamicLibrary(const char* name)
{
    // dlopen would answer a null name with the handle of the main program, not with a failure.
    if (name == nullptr)
        return nullptr;
    DynamicLibraryMap* libraries = GetDynamicLibraryMap();
    if (libraries == nullptr)
        return nullptr;
    // Names are compared as written, so two spellings of one path make two entries, each with its
    // own dlopen reference.
    core::string key(name);
    DynamicLibraryMap::iterator found = libraries->find(key);
    if (found != libraries->end())
        return found->second;

    // RTLD_NOW resolves function references here, so a library with an unresolved one fails to
    // open instead of failing at a later call.
    void* handle = dlopen(name, RTLD_NOW);
    if (handle == nullptr)
        return nullptr;
    (*libraries)[key] = handle;
    return handle;
}

void* LoadDynamicLibrarySymbol(void* handle, const char* symbolName)
{
    // Discards an older message, such as that of a failed dlopen, which would otherwise make a
    // found symbol look like an error.
    dlerror();
    void* symbol = dlsym(handle, symbolName);
    const char* error = dlerror();
    if (symbol != nullptr && error == nullptr)
        return symbol;
    const core::string message = FormatString("Could not load symbol %s : %s\n", symbolName != nullptr ? symbolName : "",
        error != nullptr ? error : "");
    ReportError(message.c_str());
    return symbol;
}

void UnloadDynamicLibrary(void* handle)
{
    // Uses the lookup that does not create the map, so an unload before the first load or after
    // the clean-up does nothing.
    DynamicLibraryMap* libraries = FindDynamicLibraryMap();
    if (libraries == nullptr)
        return;
    for (DynamicLibraryMap::iterator it = libraries->begin(); it != libraries->end(); ++it)
    {
        if (it->second == handle)
        {
            dlclose(handle);
            libraries->erase(it);
            // Erasing invalidated the iterator, so the loop must end here.
            return;
        }
    }
}

void KeepGraphicsDriverLibrariesLoaded()
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const char* name = info->dlpi_name;
            // The main program is listed with an empty name.
            if (name == nullptr || name[0] == '\0')
                return 0;
            // Matches parts of the path, so "libEGL" also finds "libEGL.so.1".
            for (const char* library : {"_dri.so", "libEGL", "libglapi.so", "libGLdispatch.so", "libLLVM",
                     "libvulkan_lvp.so", "libVkLayer_khronos_validation.so"})
            {
                if (std::strstr(name, library) != nullptr)
                {
                    // The reference taken here is never given back, and the flag outlives any
                    // other holder's last close.
                    dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
                    break;
                }
            }
            // Zero continues the walk; another value would end it before the remaining modules.
            return 0;
        },
        nullptr);
}
