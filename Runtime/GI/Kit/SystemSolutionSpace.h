#pragma once
// A system's solution space: the radiosity solution that persists from solve to solve and the
// engine textures its outputs are written into (irradiance and directionality; two more slots
// are reserved), each with a requested and an updated state. The update manager solves the system
// and then updates the space: every requested output is written and flagged updated, every other
// one flagged not updated. The record and its solution come from the kit allocator and are
// released together with ReleaseSystemSolutionSpace.
//
// Threads: a space is updated by the one thread that solves its system at a time; the engine
// reads the texture memory only once the updated state has been handed over to it.
#include <cstdint>

#include "Runtime/GI/Kit/RadiositySolver.h"

namespace Enlighten
{
enum SolutionOutput : int32_t
{
    kSolutionOutputIrradiance = 0,
    kSolutionOutputDirectionality = 1,
    kSolutionOutputCount = 4,
};

/// Irradiance output formats of the update manager's properties.
enum IrradianceOutputFormat : int32_t
{
    kIrradianceOutputRGB9E5 = 5,
    kIrradianceOutputRGBM = 6,
};

/// Engine pixel memory an output is written into: 4 bytes a texel, `m_RowBytes` apart.
struct SolutionOutputTexture
{
    void* m_Pixels = nullptr;
    uint32_t m_RowBytes = 0;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
};

struct SystemSolutionSpace
{
    RadiositySolution* m_Solution = nullptr;
    SolutionOutputTexture m_Outputs[kSolutionOutputCount];
    int32_t m_IrradianceFormat = kIrradianceOutputRGB9E5;
    /// The range RGBM irradiance is encoded with (the lightmaps' decode range).
    int32_t m_RGBMRange = 5;
    bool m_Requested[kSolutionOutputCount] = {};
    bool m_Updated[kSolutionOutputCount] = {};
};

/// A space for the core's system with `outputs` (kSolutionOutputCount entries, null pixels: no
/// such output; null: none at all); an output given is requested. Null when the core is missing,
/// the format is unknown, a texture given for the irradiance or directionality differs from the
/// core's output size, holds rows shorter than its width or is not 4-byte aligned, a texture sits
/// in a reserved slot, or the allocator fails.
SystemSolutionSpace* AllocateSystemSolutionSpace(const RadSystemCore* core, const SolutionOutputTexture* outputs,
    int32_t irradianceFormat, int32_t rgbmRange);
void ReleaseSystemSolutionSpace(SystemSolutionSpace* space);

bool IsAnyOutputRequested(const SystemSolutionSpace& space);
/// Requests an output (or stops requesting it); false for a slot without a texture.
bool SetOutputRequested(SystemSolutionSpace& space, int32_t output, bool requested);

/// Writes every requested output from the space's solution (solved with `settings`) and sets the
/// updated states; false, with the updated states all cleared, when the workspace or core do not
/// match the space.
bool UpdateSolutionSpace(SystemSolutionSpace& space, const InputWorkspace& workspace, const RadSystemCore& core,
    const RadiositySolveSettings& settings);
} // namespace Enlighten
