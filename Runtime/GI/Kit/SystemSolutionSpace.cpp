#include "Runtime/GI/Kit/SystemSolutionSpace.h"

#include <new>

#include "Runtime/GI/Kit/Data/RadSystemCore.h"
#include "Runtime/GI/Kit/GeoMemory.h"
#include "Runtime/Math/Color.h"

namespace Enlighten
{
namespace
{
constexpr uint32_t kOutputTexelBytes = 4;

bool IsWrittenOutput(int32_t output)
{
    return output == kSolutionOutputIrradiance || output == kSolutionOutputDirectionality;
}

bool FitsCore(const SolutionOutputTexture& texture, const RadSystemCore& core)
{
    return texture.m_Width == core.m_OutputWidth && texture.m_Height == core.m_OutputHeight &&
           texture.m_RowBytes % kOutputTexelBytes == 0 &&
           reinterpret_cast<uintptr_t>(texture.m_Pixels) % kOutputTexelBytes == 0 &&
           uint64_t(texture.m_RowBytes) >= uint64_t(texture.m_Width) * kOutputTexelBytes;
}

// Texels of the texture's memory: whole rows but the last, which needs only its width.
uint64_t TextureTexelCount(const SolutionOutputTexture& texture)
{
    const uint64_t stride = texture.m_RowBytes / kOutputTexelBytes;
    return texture.m_Height == 0 ? 0 : stride * (texture.m_Height - 1) + texture.m_Width;
}
} // namespace

SystemSolutionSpace* AllocateSystemSolutionSpace(const RadSystemCore* core, const SolutionOutputTexture* outputs,
    int32_t irradianceFormat, int32_t rgbmRange)
{
    if (core == nullptr || (irradianceFormat != kIrradianceOutputRGB9E5 && irradianceFormat != kIrradianceOutputRGBM) ||
        (irradianceFormat == kIrradianceOutputRGBM && rgbmRange < 1))
        return nullptr;
    if (outputs != nullptr)
    {
        for (int32_t i = 0; i < kSolutionOutputCount; ++i)
        {
            if (outputs[i].m_Pixels == nullptr)
                continue;
            if (!IsWrittenOutput(i) || !FitsCore(outputs[i], *core))
                return nullptr;
        }
    }
    void* memory = Geo::GeoAlignedMalloc(sizeof(SystemSolutionSpace), alignof(SystemSolutionSpace), __FILE__, __LINE__,
        "SystemSolutionSpace");
    if (memory == nullptr)
        return nullptr;
    RadiositySolution* solution = CreateRadiositySolution(core);
    if (solution == nullptr)
    {
        Geo::GeoFree(memory, __FILE__, __LINE__, "SystemSolutionSpace");
        return nullptr;
    }
    SystemSolutionSpace* space = new (memory) SystemSolutionSpace();
    space->m_Solution = solution;
    space->m_IrradianceFormat = irradianceFormat;
    space->m_RGBMRange = rgbmRange;
    for (int32_t i = 0; outputs != nullptr && i < kSolutionOutputCount; ++i)
    {
        space->m_Outputs[i] = outputs[i];
        space->m_Requested[i] = outputs[i].m_Pixels != nullptr;
    }
    return space;
}

void ReleaseSystemSolutionSpace(SystemSolutionSpace* space)
{
    if (space == nullptr)
        return;
    ReleaseRadiositySolution(space->m_Solution);
    space->~SystemSolutionSpace();
    Geo::GeoFree(space, __FILE__, __LINE__, "SystemSolutionSpace");
}

bool IsAnyOutputRequested(const SystemSolutionSpace& space)
{
    for (bool requested : space.m_Requested)
        if (requested)
            return true;
    return false;
}

bool SetOutputRequested(SystemSolutionSpace& space, int32_t output, bool requested)
{
    if (output < 0 || output >= kSolutionOutputCount || space.m_Outputs[output].m_Pixels == nullptr)
        return false;
    space.m_Requested[output] = requested;
    return true;
}

bool UpdateSolutionSpace(SystemSolutionSpace& space, const InputWorkspace& workspace, const RadSystemCore& core,
    const RadiositySolveSettings& settings)
{
    for (bool& updated : space.m_Updated)
        updated = false;
    if (space.m_Solution == nullptr || space.m_Solution->m_ClusterCount != core.m_ClusterCount)
        return false;
    for (int32_t i = 0; i < kSolutionOutputCount; ++i)
    {
        const SolutionOutputTexture& texture = space.m_Outputs[i];
        if (!space.m_Requested[i] || texture.m_Pixels == nullptr)
            continue;
        const uint64_t texels = TextureTexelCount(texture);
        const uint64_t stride = texture.m_RowBytes / kOutputTexelBytes;
        bool written = false;
        if (i == kSolutionOutputIrradiance && space.m_IrradianceFormat == kIrradianceOutputRGB9E5)
            written = WriteIrradianceRGB9E5(workspace, core, *space.m_Solution, settings,
                static_cast<uint32_t*>(texture.m_Pixels), texels, stride);
        else if (i == kSolutionOutputIrradiance)
            written = WriteIrradianceRGBM(workspace, core, *space.m_Solution, settings, space.m_RGBMRange,
                static_cast<ColorRGBA32*>(texture.m_Pixels), texels, stride);
        else if (i == kSolutionOutputDirectionality)
            written = WriteDirectionality(
                workspace, core, *space.m_Solution, static_cast<ColorRGBA32*>(texture.m_Pixels), texels, stride);
        if (!written)
        {
            for (bool& updated : space.m_Updated)
                updated = false;
            return false;
        }
        space.m_Updated[i] = true;
    }
    return true;
}
} // namespace Enlighten
