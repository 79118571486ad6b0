#include "Runtime/Mono/ManagedRuntimeApi.h"

#include <cstring>

#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Core/Plugins/DynamicLibrary.h"

constinit ManagedRuntimeApi ManagedRuntimeApiDetail::g_Table{};

namespace
{
ManagedRuntimeApi& s_ManagedRuntimeApi = ManagedRuntimeApiDetail::g_Table;

constexpr const char* kManagedRuntimeFunctionNames[] = {
#define QUELT_MANAGED_RUNTIME_FUNCTION(result, name, parameters) #name,
#include "Runtime/Mono/ManagedRuntimeFunctions.h"
#undef QUELT_MANAGED_RUNTIME_FUNCTION
};
static_assert(sizeof(kManagedRuntimeFunctionNames) / sizeof(kManagedRuntimeFunctionNames[0]) == kManagedRuntimeFunctionCount,
    "The runtime function list and its count disagree.");

// The slots are consecutive function pointers in list order, so the binder fills them by index.
void** ManagedRuntimeApiSlots(ManagedRuntimeApi& api)
{
    static_assert(sizeof(ManagedRuntimeApi) == (kManagedRuntimeFunctionCount + 1) * sizeof(void*),
        "Every slot of the runtime table is one pointer.");
    return reinterpret_cast<void**>(&api);
}
} // namespace

const char* const* GetManagedRuntimeFunctionNames()
{
    return kManagedRuntimeFunctionNames;
}

bool BindManagedRuntime(const char* libraryPath)
{
    void* handle = FindOrLoadDynamicLibrary(libraryPath);
    if (handle == nullptr)
    {
        PrintConsole("Unable to load mono library from %s\n", libraryPath);
        return false;
    }
    s_ManagedRuntimeApi.libraryHandle = handle;
    void** slots = ManagedRuntimeApiSlots(s_ManagedRuntimeApi);
    bool allFound = true;
    for (int i = 0; i < kManagedRuntimeFunctionCount; ++i)
    {
        // A function pointer is stored through its object-pointer image, as dlsym answers it.
        void* address = LoadDynamicLibrarySymbol(handle, kManagedRuntimeFunctionNames[i]);
        std::memcpy(&slots[i], &address, sizeof(address));
        if (address == nullptr)
        {
            PrintConsole("mono: function %s not found\n", kManagedRuntimeFunctionNames[i]);
            allFound = false;
        }
    }
    if (allFound)
        return true;
    PrintConsole("mono: function lookup failed\n");
    UnloadDynamicLibrary(handle);
    s_ManagedRuntimeApi.libraryHandle = nullptr;
    return false;
}

void UnbindManagedRuntime()
{
    void* handle = s_ManagedRuntimeApi.libraryHandle;
    s_ManagedRuntimeApi = ManagedRuntimeApi{};
    if (handle != nullptr)
        UnloadDynamicLibrary(handle);
}

bool IsManagedRuntimeBound()
{
    return s_ManagedRuntimeApi.libraryHandle != nullptr;
}
