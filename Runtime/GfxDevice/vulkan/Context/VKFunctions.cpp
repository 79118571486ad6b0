#include "Runtime/GfxDevice/vulkan/Context/VKFunctions.h"

#include <dlfcn.h>

#include <cstdlib>

#include "Runtime/Core/Logging/PrintConsole.h"

#define QUELT_VK_BOOTSTRAP_FUNCTION(name) PFN_##name name = nullptr;
#define QUELT_VK_INSTANCE_FUNCTION(name) PFN_##name name = nullptr;
#include "Runtime/GfxDevice/vulkan/Context/VKFunctions.def"

namespace
{
struct VulkanTableEntry
{
    const char* name;
    PFN_vkVoidFunction* entry;
};

// Every table entry is a function pointer of its own type; stored and cleared through one
// generic pointer type, which all function pointers convert to and from.
#define QUELT_VK_BOOTSTRAP_FUNCTION(name) {#name, reinterpret_cast<PFN_vkVoidFunction*>(&name)},
const VulkanTableEntry kBootstrapEntries[] = {
#include "Runtime/GfxDevice/vulkan/Context/VKFunctions.def"
};
#define QUELT_VK_INSTANCE_FUNCTION(name) {#name, reinterpret_cast<PFN_vkVoidFunction*>(&name)},
const VulkanTableEntry kInstanceEntries[] = {
#include "Runtime/GfxDevice/vulkan/Context/VKFunctions.def"
};

static_assert(sizeof(kBootstrapEntries) / sizeof(kBootstrapEntries[0]) == kVulkanBootstrapFunctionCount);
static_assert(sizeof(kInstanceEntries) / sizeof(kInstanceEntries[0]) == kVulkanInstanceFunctionCount);

void* g_VulkanLibrary = nullptr;
bool g_VulkanExitHandlerRegistered = false;

void ClearVulkanFunctionTable()
{
    for (const VulkanTableEntry& entry : kBootstrapEntries)
        *entry.entry = nullptr;
    for (const VulkanTableEntry& entry : kInstanceEntries)
        *entry.entry = nullptr;
}

void UnloadVulkanLibraryAtExit()
{
    UnloadVulkanLibrary();
}
} // namespace

bool LoadVulkanLibrary()
{
    if (g_VulkanLibrary != nullptr)
        return true;
    ClearVulkanFunctionTable();
    g_VulkanLibrary = dlopen("libvulkan.so.1", RTLD_NOW);
    if (g_VulkanLibrary == nullptr)
        return false;
    // The first missing export ends the lookups: a library without all seven is no usable loader.
    for (const VulkanTableEntry& entry : kBootstrapEntries)
    {
        *entry.entry = reinterpret_cast<PFN_vkVoidFunction>(dlsym(g_VulkanLibrary, entry.name));
        if (*entry.entry == nullptr)
        {
            PrintConsole("Failed to load bootstrap Vulkan functions.");
            UnloadVulkanLibrary();
            return false;
        }
    }
    // Registered once per process, not once per successful load: every registration stays on the
    // C library's exit list for good, so a load-unload-load cycle would grow it without bound,
    // and one call at exit already unloads whatever load came last (the unload is idempotent:
    // on an unloaded table it only clears the entries again).
    if (!g_VulkanExitHandlerRegistered)
    {
        g_VulkanExitHandlerRegistered = true;
        std::atexit(UnloadVulkanLibraryAtExit);
    }
    return true;
}

void LoadVulkanDeviceFunctions(VkInstance instance)
{
    // Read through the table, so a replaced vkGetInstanceProcAddr serves the whole group.
    for (const VulkanTableEntry& entry : kInstanceEntries)
        *entry.entry = vkGetInstanceProcAddr(instance, entry.name);
}

void UnloadVulkanLibrary()
{
    // Cleared before the close, so no entry ever points into an unmapped library.
    ClearVulkanFunctionTable();
    if (g_VulkanLibrary != nullptr)
    {
        dlclose(g_VulkanLibrary);
        g_VulkanLibrary = nullptr;
    }
}

bool IsVulkanLibraryLoaded()
{
    return g_VulkanLibrary != nullptr;
}

const char* GetVulkanInstanceFunctionName(int index)
{
    return index >= 0 && index < kVulkanInstanceFunctionCount ? kInstanceEntries[index].name : nullptr;
}

PFN_vkVoidFunction* GetVulkanInstanceFunctionEntry(int index)
{
    return index >= 0 && index < kVulkanInstanceFunctionCount ? kInstanceEntries[index].entry : nullptr;
}

const char* GetVulkanBootstrapFunctionName(int index)
{
    return index >= 0 && index < kVulkanBootstrapFunctionCount ? kBootstrapEntries[index].name : nullptr;
}

PFN_vkVoidFunction* GetVulkanBootstrapFunctionEntry(int index)
{
    return index >= 0 && index < kVulkanBootstrapFunctionCount ? kBootstrapEntries[index].entry : nullptr;
}
