#pragma once
// One compiled variant of one stage of a shader pass: its parameter tables, the code and program
// type it was compiled to, the keywords it was compiled for, the vertex channels it reads, and the
// device program made from it on first use. Variants are made by CreateShaderProgram, owned by
// their ShaderProgramSet and freed by the device (GfxDevice::DestroySubProgram).
//
// The device program may be wanted by several threads at once (graphics jobs applying passes):
// CreateGpuProgram copies what it needs under the creation lock, asks the device outside it, and
// stores the result under it; a thread that finds another's program stored destroys its own.
// Everything else is written only while the variant is built, on the building thread.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/ReadWriteSpinLock.h"
#include "Runtime/GfxDevice/ShaderState/ShaderKeywordBits.h"
#include "Runtime/GfxDevice/Programs/ShaderSubProgram.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"

class GfxDevice;
class GpuProgram;
class GpuProgramParameters;
class PropertyNameSet;

/// Vertex input channels a variant may read from the mesh (position ... tangent).
constexpr int32_t kShaderProgramChannelCount = 8;

class ShaderProgram : public ShaderSubProgram
{
public:
    /// A variant without a device program and with empty parameter tables. `code` is copied;
    /// `ownerNames` (may be null) receives the property names the device program reads.
    ShaderProgram(const char* name, int32_t gpuProgramType, const uint8_t* code, size_t codeSize,
        PropertyNameSet* ownerNames, const ShaderKeywordBits& keywords);
    ~ShaderProgram() override;

    /// The device program, or null while none was made. Any thread. Inline: every stage of every
    /// pass applied reads it.
    GpuProgram* GetGpuProgramAtomic() const
    {
        return std::atomic_ref<GpuProgram*>(const_cast<GpuProgram*&>(m_GpuProgram)).load(std::memory_order_acquire);
    }
    /// Makes the device program unless one exists. Any thread.
    void EnsureGpuProgram();
    /// Asks the device for the program and stores it unless another thread stored one first, in
    /// which case the one made here is destroyed. Any thread.
    void CreateGpuProgram();
    /// Destroys the device program (through `device`, else the executing device) and frees the
    /// tables, the name and the code. Devices call ReleaseDeviceParts and then delete the record,
    /// which frees the rest.
    void Release(GfxDevice* device = nullptr);

    GpuProgramParameters& GetParams() { return *m_Parameters; }
    const GpuProgramParameters& GetParams() const { return *m_Parameters; }
    const ShaderKeywordBits& GetKeywords() const { return m_Keywords; }
    int32_t GetGpuProgramType() const { return m_GpuProgramType; }
    /// The mesh channels the variant reads; what ApplyPass returns for the vertex stage.
    uint32_t GetChannelMask() const { return m_ChannelMask; }
    void SetChannelMask(uint32_t mask) { m_ChannelMask = mask; }
    /// Per vertex input channel 0-7, the texture-coordinate input 0-15 it feeds, or -1.
    int32_t GetChannelRemap(int32_t channel) const { return m_ChannelRemap[channel]; }
    void SetChannelRemap(int32_t channel, int32_t texCoord) { m_ChannelRemap[channel] = texCoord; }
    const dynamic_array<uint8_t>& GetCode() const { return m_Code; }
    const core::string& GetName() const { return m_Name; }

private:
    uint32_t m_ChannelMask = 1;
    int32_t m_ChannelRemap[kShaderProgramChannelCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
    ShaderKeywordBits m_Keywords;
    int32_t m_GpuProgramType;
    /// Freed once the device program exists.
    dynamic_array<uint8_t> m_Code;
    core::string m_Name;
    PropertyNameSet* m_OwnerNames;
    ReadWriteSpinLock m_CreationLock;
};
