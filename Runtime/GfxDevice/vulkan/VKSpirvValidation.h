#pragma once
// Whether a decoded SPIR-V stage may be handed to the driver: program blobs are data files, and a
// driver given a malformed module may crash. The module must pass the SPIR-V validator's Vulkan
// 1.0 rules, declare no extension, declare only capabilities the device's enabled features allow,
// and have a "main" entry point of the stage it is made for (a pipeline cannot use it otherwise).
// Any thread.
#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/vulkan/VKFunctions.h"

/// SPIR-V execution models of the stages programs have.
enum SpirvExecutionModel : uint32_t
{
    kSpirvModelVertex = 0,
    kSpirvModelTessellationControl = 1,
    kSpirvModelTessellationEvaluation = 2,
    kSpirvModelGeometry = 3,
    kSpirvModelFragment = 4,
    kSpirvModelGLCompute = 5,
};

bool IsSpirvUsableOnDevice(const uint32_t* words, size_t wordCount, const VkPhysicalDeviceFeatures& enabled,
    SpirvExecutionModel stage);
