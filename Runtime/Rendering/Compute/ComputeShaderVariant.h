#pragma once
// One stored variant of a compute shader (the kernels and constant buffers compiled for one
// renderer kind and device level), and the run-time state a compute shader keeps per kernel of the
// variant it uses. The records inside are the device layer's (ComputeKernelRecords.h), so the
// device can rebuild the lists of a variant it inspects. Main thread.
#include <cstdint>

#include "Runtime/GfxDevice/Programs/ComputeKernelRecords.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

/// Each table of a kernel state, and the constant buffers a variant can use, hold this many entries.
constexpr int32_t kComputeShaderMaxEntries = 16;
static_assert(kComputeShaderMaxEntries == ComputeKernelResources::kMaxEntries);

struct ComputeShaderVariant
{
    /// The renderer kind the variant was compiled for (17 OpenGL core, 11 OpenGL ES 3, 21 Vulkan ...).
    int32_t m_TargetRenderer = 0;
    /// The device level; only the OpenGL family selects by it.
    int32_t m_TargetLevel = 0;
    /// A kernel's position is the kernel index scripts use.
    dynamic_array<ComputeShaderKernel> m_Kernels {kMemDynamicArray};
    ComputeShaderConstantBuffers m_ConstantBuffers;
    /// The kernels' resource lists are final; false lets a device that inspects its programs rebuild them.
    bool m_ResourcesResolved = false;
};

template<>
struct IsByteRelocatable<ComputeShaderVariant> : std::true_type
{
};

/// What one kernel of the used variant has on the device and bound to its slots.
struct ComputeKernelState
{
    /// 0 when the device did not build the kernel's program.
    ComputeProgramHandle m_Program = 0;
    /// By constant-buffer index: where this kernel reads that buffer, -1 when it does not.
    int32_t m_CBBindPoints[kComputeShaderMaxEntries] = {};
    /// The slot tables handed to the device before a dispatch (entry j = entry j of the kernel's list).
    ComputeKernelResources m_Resources;
    /// The kernel program's plain uniforms, filled by the device.
    ComputeShaderLooseValues m_Uniforms;
};

template<>
struct IsByteRelocatable<ComputeKernelState> : std::true_type
{
};
