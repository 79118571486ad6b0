#pragma once
// What the GL device knows of the program bound for the next draws: the program, its parameter
// tables and where each of the six per-object matrices goes in it (a plain uniform, or a slot of
// a cached uniform buffer). ThreadCapableGfxDevice::SetShadersThreadable rebuilds it for every
// program bound, so a slot found for one program is never used with another; BeforeDrawCall
// sends from it only what changed since the last draw.
#include <cstdint>

#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParams.h" // kBuiltinInstanceMatrixParamCount

class ConstantBufferManagerGLES;
class GpuProgram;
class GpuProgramParameters;
struct BuiltinInstanceMatrixBinding;

/// Where one per-object matrix of the bound program goes.
struct BuiltinMatrixBindingGLES
{
    int32_t present = 0;
    const BuiltinInstanceMatrixBinding* uniform = nullptr;
    /// Slot of the uniform buffer cache holding it; -1 for a plain uniform.
    int32_t constantBufferSlot = -1;
};

/// The per-object matrices in the order of the parameter tables' fixed entries.
enum BuiltinMatrixGLES : int32_t
{
    kBuiltinMatrixWorld = 0,
    kBuiltinMatrixInverseWorld = 1,
    kBuiltinMatrixView = 2,
    kBuiltinMatrixInverseView = 3,
    kBuiltinMatrixProjection = 4,
    kBuiltinMatrixViewProjection = 5,
};

struct ProgramStateGLES
{
    /// Null when the bound pass has no GLSL program.
    GpuProgram* m_Program = nullptr;
    const GpuProgramParameters* m_ProgramParameters = nullptr;
    BuiltinMatrixBindingGLES m_BuiltinMatrixBindings[kBuiltinInstanceMatrixParamCount];
    /// The GL program that the last draw sent the view-dependent matrices to. Uniforms belong to
    /// one program, so a view change that another program's draw took in is still due to this one.
    uint32_t m_ViewMatricesProgram = 0;
};

/// The cache slot of the program's uniform block named by the key (name id | size << 16), its
/// binding point given to the cache's record; -1 for key 0, no such block or no cached record.
int32_t FindConstantBufferSlotGLES(ConstantBufferManagerGLES& buffers, uint32_t key, const GpuProgramParameters& parameters);
