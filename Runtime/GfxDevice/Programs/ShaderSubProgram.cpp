/*
 * Gives sub-program records their shader-labelled storage and takes apart what a record owns. The
 * defaulted destructor frees neither pointer, so ReleaseDeviceParts has to run before the record
 * is deleted.
 */
#include "Runtime/GfxDevice/Programs/ShaderSubProgram.h"

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/Memory/Allocation.h"

void* ShaderSubProgram::operator new(size_t size)
{
    return AllocateMemory(size, alignof(ShaderSubProgram), kMemShader);
}

void ShaderSubProgram::operator delete(void* block)
{
    FreeMemory(block, kMemShader);
}

void ShaderSubProgram::ReleaseDeviceParts(GfxDevice* device)
{
    if (GpuProgram* program = m_GpuProgram)
    {
        // Cleared before the program is destroyed, so a second release finds null and skips this
        // branch.
        m_GpuProgram = nullptr;
        if (device == nullptr)
            device = GetExecutingGfxDevice();
        if (device != nullptr)
            device->DestroyGpuProgram(program);
        else
            delete program;
    }
    delete m_Parameters;
    m_Parameters = nullptr;
}
