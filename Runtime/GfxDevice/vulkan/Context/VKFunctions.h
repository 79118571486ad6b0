#pragma once
// The Vulkan function table. The back end is not linked against the Vulkan loader: it opens
// "libvulkan.so.1" at run time and calls every command through the process-wide pointer of the
// same name (vkQueueSubmit(...) calls the table entry), so a test can replace single entries.
//
//     if (!LoadVulkanLibrary())            // bootstrap entries; false: no Vulkan here
//         return 0;
//     vkCreateInstance(&info, nullptr, &instance);
//     LoadVulkanDeviceFunctions(instance); // every other entry, fetched through the instance
//
// States: unloaded (every entry null), loaded (the 7 bootstrap entries set), instance entries
// loaded (the 150 others as the last instance gave them, null included). Loading happens on the
// main thread during renderer choice, before any other thread uses Vulkan; afterwards the table is
// only read, from any thread. Unloading runs at process exit.
#include <vulkan/vulkan_core.h>

// The window-system entries name X types; these are Xlib's own definitions, so the table needs
// no X headers.
typedef struct _XDisplay Display;
typedef unsigned long Window;
typedef unsigned long VisualID;
#include <vulkan/vulkan_xlib.h>

// Hidden: the entries carry the commands' own names, and an exported data symbol of that name
// would be taken for the command by the loader's libraries.
#define QUELT_VK_BOOTSTRAP_FUNCTION(name) extern __attribute__((visibility("hidden"))) PFN_##name name;
#define QUELT_VK_INSTANCE_FUNCTION(name) extern __attribute__((visibility("hidden"))) PFN_##name name;
#include "Runtime/GfxDevice/vulkan/Context/VKFunctions.def"

/// Entries filled from the loader library's exports.
constexpr int kVulkanBootstrapFunctionCount = 7;
/// Entries filled through vkGetInstanceProcAddr.
constexpr int kVulkanInstanceFunctionCount = 150;

/// Opens the loader library and fills the bootstrap entries; true when all are there. While the
/// library is loaded it returns true at once and changes nothing. A library that cannot be opened
/// gives false silently; one that lacks a bootstrap entry prints "Failed to load bootstrap Vulkan
/// functions." and is closed again. Main thread.
bool LoadVulkanLibrary();
/// Fills the instance entries from the instance, storing each result as the instance gives it
/// (null included). Main thread, after LoadVulkanLibrary succeeded.
void LoadVulkanDeviceFunctions(VkInstance instance);
/// Clears every entry, then closes the library if it is open. Also runs at process exit. Main thread.
void UnloadVulkanLibrary();
/// Whether the loader library is open.
bool IsVulkanLibraryLoaded();

/// The name of the n-th instance entry in load order, and the address of that entry; for reports
/// and tests.
const char* GetVulkanInstanceFunctionName(int index);
PFN_vkVoidFunction* GetVulkanInstanceFunctionEntry(int index);
/// The same for the bootstrap entries.
const char* GetVulkanBootstrapFunctionName(int index);
PFN_vkVoidFunction* GetVulkanBootstrapFunctionEntry(int index);
