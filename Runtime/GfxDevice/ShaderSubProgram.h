#pragma once
// One compiled stage of a shader pass as the device layer sees it: the device program made for it
// and the parameter tables it reads. The shaders subsystem builds these when it loads a shader;
// devices free them through DestroySubProgram, which releases the device program and the tables
// and then frees the record. Main thread or the thread that drives the device.
#include <cstddef>

class GfxDevice;
class GpuProgram;
class GpuProgramParameters;

class ShaderSubProgram
{
public:
    /// Takes both (either may be null); the tables must have been made with general new.
    ShaderSubProgram(GpuProgram* program, GpuProgramParameters* parameters) : m_GpuProgram(program), m_Parameters(parameters) {}
    ShaderSubProgram(const ShaderSubProgram&) = delete;
    ShaderSubProgram& operator=(const ShaderSubProgram&) = delete;

    /// Records live under the label "Shader".
    static void* operator new(size_t size);
    static void operator delete(void* block);

    GpuProgram* GetGpuProgram() const { return m_GpuProgram; }
    GpuProgramParameters* GetParameters() const { return m_Parameters; }

    GpuProgram* m_GpuProgram;
    GpuProgramParameters* m_Parameters;
};

namespace ShaderProgram
{
/// Destroys the sub-program's device program through `device` (the executing device when null;
/// a plain delete without any) and frees its parameter tables; the record itself stays.
void Release(ShaderSubProgram& subProgram, GfxDevice* device = nullptr);
} // namespace ShaderProgram
