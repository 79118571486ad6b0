#pragma once
// Whether a decoded SPIR-V stage may be handed to the driver: program blobs are data files, and a
// driver given a malformed module may crash. The module must pass the SPIR-V validator's Vulkan
// 1.0 rules, declare no extension, and declare only capabilities the device's enabled features
// allow. Any thread.
#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/vulkan/VKFunctions.h"

bool IsSpirvUsableOnDevice(const uint32_t* words, size_t wordCount, const VkPhysicalDeviceFeatures& enabled);
