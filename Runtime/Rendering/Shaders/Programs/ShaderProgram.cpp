#include "Runtime/Rendering/Shaders/Programs/ShaderProgram.h"

#include <atomic>
#include <cstring>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"

namespace
{
std::atomic_ref<GpuProgram*> GpuProgramSlot(GpuProgram* const& slot)
{
    return std::atomic_ref<GpuProgram*>(const_cast<GpuProgram*&>(slot));
}
} // namespace

ShaderProgram::ShaderProgram(const char* name, int32_t gpuProgramType, const uint8_t* code, size_t codeSize,
    PropertyNameSet* ownerNames, const ShaderKeywordBits& keywords)
    : ShaderSubProgram(nullptr, new GpuProgramParameters())
    , m_Keywords(keywords)
    , m_GpuProgramType(gpuProgramType)
    , m_Code(kMemDynamicArray)
    , m_Name(name != nullptr ? name : "", kMemString)
    , m_OwnerNames(ownerNames)
{
    if (codeSize != 0 && m_Code.resize_uninitialized(codeSize))
        std::memcpy(m_Code.data(), code, codeSize);
}

ShaderProgram::~ShaderProgram()
{
    // Devices release the device program and tables before deleting; a variant deleted directly
    // still frees them.
    ReleaseDeviceParts();
}

void ShaderProgram::EnsureGpuProgram()
{
    if (GetGpuProgramAtomic() == nullptr)
        CreateGpuProgram();
}

void ShaderProgram::CreateGpuProgram()
{
    // What the device needs is copied out: the thread that stores its program first frees the
    // code and the name, while a slower one may still be making its own program from them.
    GpuProgramCreationRecord record;
    int32_t type = 0;
    dynamic_array<uint8_t> code(kMemDynamicArray);
    core::string name(kMemString);
    int32_t remap[kShaderProgramChannelCount];
    {
        ReadWriteSpinLock::ReadScope read(m_CreationLock);
        if (GetGpuProgramAtomic() != nullptr)
            return;
        type = m_GpuProgramType;
        code = m_Code;
        name = m_Name;
        std::memcpy(remap, m_ChannelRemap, sizeof(remap));
        record.m_Parameters = *m_Parameters;
    }

    GfxDevice* device = GetGfxDeviceOrMainDevice();
    if (device == nullptr)
        return;
    PropertyNameSet readNames;
    record.m_Names = &readNames;
    record.m_ShaderName = name.c_str();
    GpuProgram* program = device->CreateGpuProgram(type, code.data(), code.size(), record);
    // A refused program is not stored: the variant keeps its code, and asking again gives the
    // device the same inputs.
    if (program == nullptr)
        return;
    if (program->IsSupported())
    {
        device->SetGpuProgramName(program, name.c_str());
        std::memcpy(program->m_ChannelRemap, remap, sizeof(remap));
    }

    bool stored = false;
    {
        ReadWriteSpinLock::WriteScope write(m_CreationLock);
        if (GetGpuProgramAtomic() == nullptr)
        {
            stored = true;
            if (m_OwnerNames != nullptr)
                for (int32_t nameID : readNames.GetNames())
                    m_OwnerNames->Add(nameID);
            if (record.m_CreatedParameters != nullptr)
            {
                delete m_Parameters;
                m_Parameters = record.m_CreatedParameters;
                record.m_CreatedParameters = nullptr;
            }
            if (record.m_Output != -1)
                m_ChannelMask = uint32_t(record.m_Output);
            dynamic_array<uint8_t>(kMemDynamicArray).swap(m_Code);
            core::string(kMemString).swap(m_Name);
            // Last: a reader that sees the program sees everything above.
            GpuProgramSlot(m_GpuProgram).store(program, std::memory_order_release);
        }
    }
    if (!stored)
        device->DestroyGpuProgram(program);
}

void ShaderProgram::Release(GfxDevice* device)
{
    ReleaseDeviceParts(device);
    dynamic_array<uint8_t>(kMemDynamicArray).swap(m_Code);
    core::string(kMemString).swap(m_Name);
}
