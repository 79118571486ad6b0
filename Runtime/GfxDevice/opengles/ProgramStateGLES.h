#pragma once
// What the GL device knows of the program bound for the next draws: the program, its parameter
// tables and where each of the six per-object matrices goes in it (a plain uniform, or a slot of
// a cached uniform buffer). ThreadCapableGfxDevice::SetShadersThreadable rebuilds it for every
// program bound, so a slot found for one program is never used with another; BeforeDrawCall
// sends from it only what changed since the last draw.
//
// The program's application and the uniform buffer cache belong to the program layer, which
// fills ProgramServicesGLES when the device state is made; an empty entry does nothing.
#include <cstdint>

#include "Runtime/GfxDevice/BuiltinShaderParams.h" // kBuiltinInstanceMatrixParamCount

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

/// The program layer's side of the per-draw state. Device thread.
struct ProgramServicesGLES
{
    /// Makes the program current and sends its value stream (values, textures, buffers).
    void (*applyProgram)(GpuProgram& program, const GpuProgramParameters& parameters, const uint8_t* values,
        uint32_t size) = nullptr;
    /// The uniform buffer cache's record of (name, size), given the binding point when it is not
    /// negative; -1 when there is none.
    int32_t (*findAndSetBindPoint)(int32_t nameID, int32_t bindPoint, int32_t size) = nullptr;
    /// Writes bytes into a record's shadow copy (an index out of range is ignored).
    void (*setData)(int32_t slot, int32_t offset, const void* data, uint32_t size) = nullptr;
    /// Uploads the changed records and binds the bound ones.
    void (*updateAndBind)() = nullptr;
    /// GfxDevice::UpdateConstantBuffer: the record of (name, size) made or updated with the data.
    void (*updateConstantBuffer)(int32_t nameID, uint32_t size, const void* data) = nullptr;
    /// Whether the program has a stage (GfxDevice::IsShaderActive).
    bool (*hasStage)(const GpuProgram& program, int32_t stage) = nullptr;
};

struct ProgramStateGLES
{
    /// Null when the bound pass has no GLSL program.
    GpuProgram* m_Program = nullptr;
    const GpuProgramParameters* m_ProgramParameters = nullptr;
    BuiltinMatrixBindingGLES m_BuiltinMatrixBindings[kBuiltinInstanceMatrixParamCount];
    ProgramServicesGLES m_Services;
};

/// The cache slot of the program's uniform block named by the key (name id | size << 16), its
/// binding point given to the cache's record; -1 for key 0, no such block or no cached record.
int32_t FindConstantBufferSlotGLES(const ProgramServicesGLES& services, uint32_t key, const GpuProgramParameters& parameters);
