// The device's texture units, sampler objects and current program, and the reset of its cached
// state when GL can no longer be trusted to hold what the device recorded (state invalidation,
// context switch).
#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h"

#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Textures/GLFormatTable.h" // ReportGLOutOfTable

namespace
{
constexpr int32_t kSamplerStateCount = 512;

// A sampler state's low 8 bits: filter, then wrap u, v and w, two bits each.
uint32_t SamplerObjectOf(DeviceStateGLES& state, int32_t samplerState)
{
    if (samplerState < 0 || samplerState >= kSamplerStateCount)
        return 0;
    uint32_t& sampler = state.m_SamplerObjects[samplerState];
    if (sampler == 0 || sampler == kGLInvalidName)
    {
        const uint32_t bits = uint32_t(samplerState);
        sampler = state.m_Api->CreateSampler(int32_t(bits & 3), int32_t((bits >> 2) & 3), int32_t((bits >> 4) & 3),
            int32_t((bits >> 6) & 3), 0);
    }
    return sampler;
}
} // namespace

void DeviceStateGLES::SetActiveTextureUnit(int32_t unit)
{
    m_Api->SetActiveTextureUnit(uint32_t(unit));
    m_ActiveTextureUnit = unit;
}

void DeviceStateGLES::BindTexture(uint32_t name, uint32_t target, int32_t unit, int32_t samplerState)
{
    if (unit < 0 || unit >= kGLTextureUnitCount)
    {
        ReportGLOutOfTable("texture unit", unit);
        return;
    }
    // Render surfaces and the wrapper's own operations select units and bind textures through the
    // wrapper behind this record, so the wrapper's cache, which every bind passes, decides which
    // calls reach GL; the record keeps what the device bound for deletion and the unit count.
    SetActiveTextureUnit(unit);
    TextureUnitStateGLES& entry = m_TextureUnits[unit];
    if (entry.samplerState != samplerState && (GetGpuCapabilities().shaderCaps & kGLComputeFeatureBit) != 0)
    {
        m_Api->BindSampler(uint32_t(unit), SamplerObjectOf(*this, samplerState));
        entry.samplerState = samplerState;
    }
    if (unit >= m_TextureUnitCount)
        m_TextureUnitCount = unit + 1;
    m_Api->BindTexture(name, target);
    entry.name = name;
    entry.target = target;
}

void DeviceStateGLES::BindProgram(uint32_t program, bool tessellation, int32_t patchVertices, uint32_t clipMask)
{
    // The per-object matrices a program holds stay valid while it stays current: only another
    // program needs them sent again.
    if (m_Api->m_Program != program)
    {
        m_Api->UseProgram(program, tessellation);
        m_MatricesDirty = true;
    }
    constexpr uint32_t kTessellationFeatureBits = 0x30000;
    if (tessellation && (GetGpuCapabilities().shaderCaps & kTessellationFeatureBits) != 0 &&
        (!m_Api->m_CacheValid || m_Api->m_PatchVertices != patchVertices))
    {
        m_Api->glPatchParameteri(GL_PATCH_VERTICES, patchVertices);
        m_Api->m_PatchVertices = patchVertices;
    }
    m_Api->SetClipDistances(clipMask);
}

void ResetTextureUnit(TextureUnitStateGLES& unit)
{
    unit = TextureUnitStateGLES {};
}

void BindTextureOnUnitZeroGLES(GLApiWrapper& gl, uint32_t texture, uint32_t target)
{
    if (DeviceStateGLES* state = GetDeviceStateGLES(gl))
        state->BindTexture(texture, target, 0, -1);
    else
        gl.BindTextureAtUnit(0, texture, target);
}

void ForgetTextureUnitsGLES(DeviceStateGLES& state)
{
    for (TextureUnitStateGLES& unit : state.m_TextureUnits)
        ResetTextureUnit(unit);
    state.m_ActiveTextureUnit = -1;
    state.m_TextureUnitCount = 0;
}

void ResetDeviceStateGLES(DeviceStateGLES& state, RenderStateGLES& renderState)
{
    ForgetTextureUnitsGLES(state);
    // The render states forget their program-independent records (stencil reference, sRGB write,
    // odd negative scale) as they become the defaults.
    ApplyDefaultRenderStates(state, renderState);
}

void ApplyDefaultRenderStates(DeviceStateGLES& state, RenderStateGLES& renderState)
{
    state.m_Api->ResetState();
    renderState.ResetToDefaults();
    state.m_ScissorEnabled = false;
}
