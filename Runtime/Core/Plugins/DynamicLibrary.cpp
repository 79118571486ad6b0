#include "Runtime/Core/Plugins/DynamicLibrary.h"

#include <dlfcn.h>
#include <functional>
#include <map>
#include <new>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Memory/Utilities/RuntimeInitializeAndCleanup.h"

namespace
{
using DynamicLibraryMap = std::map<core::string, void*, std::less<core::string>,
    stl_allocator<std::pair<const core::string, void*>, kMemManager>>;

DynamicLibraryMap* s_DynamicLibraries = nullptr;

DynamicLibraryMap* GetDynamicLibraryMap()
{
    if (s_DynamicLibraries == nullptr)
    {
        void* block = AllocateMemory(sizeof(DynamicLibraryMap), alignof(DynamicLibraryMap), kMemManager,
            kAllocateOptionNone, __FILE__, __LINE__);
        if (block != nullptr)
            s_DynamicLibraries = new (block) DynamicLibraryMap();
    }
    return s_DynamicLibraries;
}

// The libraries stay open: code of theirs may still run during the rest of the shutdown.
void DestroyDynamicLibraryMap(void*)
{
    if (s_DynamicLibraries == nullptr)
        return;
    s_DynamicLibraries->~DynamicLibraryMap();
    FreeMemory(s_DynamicLibraries, kMemManager);
    s_DynamicLibraries = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_DynamicLibraryMapCleanup(nullptr, &DestroyDynamicLibraryMap);
} // namespace

void* FindOrLoadDynamicLibrary(const char* name)
{
    if (name == nullptr)
        return nullptr;
    DynamicLibraryMap* libraries = GetDynamicLibraryMap();
    if (libraries == nullptr)
        return nullptr;
    core::string key(name);
    DynamicLibraryMap::iterator found = libraries->find(key);
    if (found != libraries->end())
        return found->second;

    void* handle = dlopen(name, RTLD_NOW);
    if (handle == nullptr)
        return nullptr;
    (*libraries)[key] = handle;
    return handle;
}

void* LoadDynamicLibrarySymbol(void* handle, const char* symbolName)
{
    dlerror();
    void* symbol = dlsym(handle, symbolName);
    const char* error = dlerror();
    if (symbol != nullptr && error == nullptr)
        return symbol;
    const core::string message = FormatString("Could not load symbol %s : %s\n", symbolName != nullptr ? symbolName : "",
        error != nullptr ? error : "");
    ReportLogEntry(message.c_str(), 0, __FILE__, __LINE__, kLogModeError);
    return symbol;
}

void UnloadDynamicLibrary(void* handle)
{
    if (s_DynamicLibraries == nullptr)
        return;
    for (DynamicLibraryMap::iterator it = s_DynamicLibraries->begin(); it != s_DynamicLibraries->end(); ++it)
    {
        if (it->second == handle)
        {
            dlclose(handle);
            s_DynamicLibraries->erase(it);
            return;
        }
    }
}
