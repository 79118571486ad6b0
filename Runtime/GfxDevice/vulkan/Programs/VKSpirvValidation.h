#pragma once
// Whether a decoded SPIR-V stage may be handed to the driver: program blobs are data files, and a
// driver given a malformed module may crash. The module must pass the SPIR-V validator's Vulkan
// 1.0 rules, declare no extension, declare only capabilities the device's enabled features allow,
// and have a "main" entry point of the stage it is made for (a pipeline cannot use it otherwise).
// Any thread.
#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/vulkan/Context/VKFunctions.h"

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

/// The descriptors and push constants the functions of a module use, as a pipeline layout must
/// provide them, and its specialization constants that 4-byte values cannot set.
struct SpirvResourceUse
{
    SpirvResourceUse();
    /// VkDescriptorType used at [set][binding], -1 for none. Buffer blocks are given as
    /// VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER or VK_DESCRIPTOR_TYPE_STORAGE_BUFFER; a layout's dynamic
    /// form of either serves them too.
    int8_t types[4][16];
    bool pushConstants = false;
    /// Bit N set when specialization constant N is not 32 bits wide (the values programs give
    /// are 4 bytes each).
    uint64_t wideSpecConstants = 0;
    /// A descriptor no layout of a program can hold: past set 3 or binding 15, an array, or of a
    /// kind without a descriptor type.
    bool unsupported = false;
};

/// Reads the use of a module that passed IsSpirvUsableOnDevice. A variable counts as used when an
/// instruction of a function names it.
SpirvResourceUse FindSpirvResourceUse(const uint32_t* words, size_t wordCount);
/// Whether a layout binding of `layoutType` serves a use of `usedType`.
bool LayoutTypeServesUse(int32_t layoutType, int32_t usedType);

bool IsSpirvUsableOnDevice(const uint32_t* words, size_t wordCount, const VkPhysicalDeviceFeatures& enabled,
    SpirvExecutionModel stage);
