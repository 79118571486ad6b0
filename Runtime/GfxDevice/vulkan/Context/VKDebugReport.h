#pragma once
// A development aid: a VK_EXT_debug_report callback that prints the messages of the validation
// layers to the console ("VULKAN DEBUG: ERROR: [layer, code]: text"), leaving out codes that only
// repeat what every frame says. The player never installs it; tests and developers do, on an
// instance made with VK_EXT_debug_report enabled (VKContext::AddInstanceExtension before the
// context). Main thread; the callback itself runs on whatever thread raised the message.
#include "Runtime/GfxDevice/vulkan/Context/VKFunctions.h"

/// Creates the callback for errors and warnings; null, after printing
/// "vkCreateDebugReportCallbackEXT not available!", when the instance lacks the extension.
VkDebugReportCallbackEXT CreateDebugReportCallback(VkInstance instance);
/// Destroys a callback made by CreateDebugReportCallback; nothing for null.
void DestroyDebugReportCallback(VkInstance instance, VkDebugReportCallbackEXT callback);
/// The callback: prints the message unless its code is one of the dropped ones; always VK_FALSE,
/// so the call that raised the message goes on.
VKAPI_ATTR VkBool32 VKAPI_CALL DebugReportCallback(VkDebugReportFlagsEXT flags, VkDebugReportObjectTypeEXT objectType,
    uint64_t object, size_t location, int32_t messageCode, const char* layerPrefix, const char* message, void* userData);
