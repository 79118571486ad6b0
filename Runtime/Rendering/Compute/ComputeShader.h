#pragma once
// The compute shader asset (class 72): variants of compute kernels, one per renderer kind and
// device level, of which only the one fitting the running device is used. Loading builds a device
// program per kernel of that variant, a device constant buffer per constant buffer and a CPU copy
// of their contents. Values land in the copy and reach the device at the next dispatch of a kernel
// that reads them; textures and buffers are bound to a kernel's 16-entry slot tables.
//
// Where the operations live: life cycle, variant choice, program build in ComputeShader.cpp; the
// stored form in ComputeShaderTransfer.cpp; values and bindings in ComputeShaderParams.cpp;
// dispatch in ComputeShaderDispatch.cpp; the device layer's view in ComputeShaderDeviceFacing.cpp;
// command buffers' view in ComputeShaderCommandTarget.cpp. Main thread.
#include <cstdint>

#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseLevels/NamedObject.h"
#include "Runtime/Rendering/Compute/ComputeShaderDeviceFacing.h"
#include "Runtime/Rendering/Compute/ComputeShaderVariant.h"

class ComputeShader final : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(ComputeShader, NamedObject)

public:
    /// No variants, no kernel states, no constant-buffer copy, every handle 0.
    ComputeShader(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ComputeShader() override;
    /// The class factory.
    static ComputeShader* Produce(MemLabelIdentifier label, ObjectCreationMode mode);

    /// Destroys the device programs and constant buffers; the CPU state stays.
    void ReleaseBeforeDestroy() override;
    /// Rebuilds programs, constant buffers and an all-zero copy from the variants (any mode): what
    /// was set or bound before is gone.
    void ApplyLoadedState(int32_t mode) override;

    /// "m_Name", then "variants" (ComputeShaderTransfer.cpp).
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// The variant for the calling thread's device, chosen again on every call; appends an empty
    /// one when none fits. Never hold it across calls: the list may grow.
    ComputeShaderVariant& GetCompatibleVariant();
    void CreateGpuPrograms();
    void DestroyGpuPrograms();

    /// The kernel's index in the used variant; -1 with an error when absent.
    int32_t FindKernel(int32_t nameID);
    bool HasKernel(int32_t nameID);
    bool GetKernelThreadGroupSizes(uint32_t kernel, uint32_t& x, uint32_t& y, uint32_t& z);

    /// Writes the first parameter of that name in the constant-buffer copy (at most its slot), or
    /// else every plain uniform of that name on every kernel; always true.
    bool SetValueParam(int32_t nameID, int32_t byteCount, const void* bytes);
    bool SetTextureParam(uint32_t kernel, int32_t nameID, TextureID texture, int32_t dimension);
    bool SetBufferParam(uint32_t kernel, int32_t nameID, ComputeBufferID buffer);
    bool Dispatch(uint32_t kernel, uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ);
    bool DispatchIndirect(uint32_t kernel, ComputeBufferID arguments, uint32_t argumentsOffset);
    /// The checks and bindings shared by both dispatches.
    bool PrepareDispatch(uint32_t kernel);
    /// The kernel checks of PrepareDispatch alone (an error names what is wrong).
    bool CheckDispatchKernel(uint32_t kernel);

    /// The view the device layer drives (the built-in skinning shader).
    DeviceComputeShader& GetDeviceFacing() { return m_DeviceFacing; }

    // Readers for tests and the fuzz target.
    dynamic_array<ComputeShaderVariant>& GetVariants() { return m_Variants; }
    int32_t GetKernelCount() const { return m_KernelCount; }
    /// Null past the kernel states.
    const ComputeKernelState* GetKernelState(uint32_t kernel) const;
    const uint8_t* GetCBData() const { return m_CBData.data(); }
    int32_t GetCBDataSize() const { return m_CBDataSize; }
    uint32_t GetCBDirtyMask() const { return m_CBDirtyMask; }
    const int32_t* GetCBOffsets() const { return m_CBOffsets; }
    const int32_t* GetCBSizes() const { return m_CBSizes; }
    const ConstantBufferHandle* GetCBHandles() const { return m_CBHandles; }

    /// Installs the built-in compute shader lookup of the device layer and the command buffers'
    /// compute resolver; CleanupClass removes both.
    static void InitializeClass();
    static void CleanupClass();

    /// Reports `message` as an error of this shader (its instance ID).
    void ReportError(const char* message) const;

private:
    /// The number of constant buffers the tables use (the used variant's, at most 16).
    uint32_t UsedConstantBufferCount(const ComputeShaderVariant& variant) const;
    /// False, with "Kernel index (%i) out of range", when `kernel` has no state.
    bool CheckKernelIndex(uint32_t kernel, const ComputeShaderVariant& variant) const;
    /// Clears the dirty bits of the constant buffers that a dispatch of `kernel` uploaded.
    void MarkUsedBuffersCurrent(uint32_t kernel);

    dynamic_array<ComputeShaderVariant> m_Variants {kMemDynamicArray};
    /// One per kernel of the used variant; empty while no programs are built.
    dynamic_array<ComputeKernelState> m_KernelStates {kMemDynamicArray};
    int32_t m_KernelCount = 0;
    /// Every constant buffer of the used variant end to end.
    dynamic_array<uint8_t> m_CBData {kMemDynamicArray};
    int32_t m_CBDataSize = 0;
    /// Bit i: constant buffer i was written since its last upload.
    uint32_t m_CBDirtyMask = 0;
    int32_t m_CBOffsets[kComputeShaderMaxEntries] = {};
    int32_t m_CBSizes[kComputeShaderMaxEntries] = {};
    ConstantBufferHandle m_CBHandles[kComputeShaderMaxEntries] = {};
    /// How many of the tables above describe buffers (the built count, at most 16).
    uint32_t m_CBCount = 0;
    ComputeShaderDeviceFacing m_DeviceFacing {*this};
};
