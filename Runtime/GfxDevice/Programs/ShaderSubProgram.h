#pragma once
// One compiled stage of a shader pass as the device layer sees it: the device program made for it
// and the parameter tables it reads. The shaders subsystem builds these when it loads a shader
// (its program variants derive from this record and keep more of their own); devices free them
// through DestroySubProgram, which releases the device program and the tables and then deletes
// the record through its virtual destructor. Main thread or the thread that drives the device.
#include <cstddef>

class GfxDevice;
class GpuProgram;
class GpuProgramParameters;

class ShaderSubProgram
{
public:
    /// Takes both (either may be null); the tables must have been made with general new.
    ShaderSubProgram(GpuProgram* program, GpuProgramParameters* parameters) : m_GpuProgram(program), m_Parameters(parameters) {}
    virtual ~ShaderSubProgram() = default;
    ShaderSubProgram(const ShaderSubProgram&) = delete;
    ShaderSubProgram& operator=(const ShaderSubProgram&) = delete;

    /// Records live under the label "Shader".
    static void* operator new(size_t size);
    static void operator delete(void* block);

    GpuProgram* GetGpuProgram() const { return m_GpuProgram; }
    GpuProgramParameters* GetParameters() const { return m_Parameters; }

    /// Destroys the device program through `device` (the executing device when null; a plain
    /// delete without any) and frees the parameter tables; the record itself stays.
    void ReleaseDeviceParts(GfxDevice* device = nullptr);

    GpuProgram* m_GpuProgram;
    GpuProgramParameters* m_Parameters;
};
