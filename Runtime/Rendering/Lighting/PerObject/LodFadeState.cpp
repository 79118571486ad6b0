/*
 * Turns a signed fade into a shader vector and keywords: the sign picks the kind of fade, the
 * magnitude its amount. LodFadeState skips values that would draw like the last one sent and sets
 * no keywords itself, whereas SetLodFadeDirect writes both vector and keywords without comparing.
 */
#include "Runtime/Rendering/Lighting/PerObject/LodFadeState.h"

#include <cmath>

#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Rendering/Lighting/PerObject/PerObjectLightingBuiltins.h"
#include "Runtime/Rendering/RenderLoops/RenderBatcher.h"

namespace
{
Vector4f MakeLodFadeVector(float fade)
{
    const float magnitude = std::fabs(fade);
    // A fade of 0.37 gives floor(5.92) = 5 and a step of 0.3125. A fade of 1 gives 16, which is
    // limited to 15, or 0.9375, so the step stays below 1.
    const float step = std::fmin(std::floor(16.0f * magnitude), 15.0f);
    return Vector4f(magnitude, step * 0.0625f, 0.0f, 0.0f);
}

// Percentage fades dither per pixel by the exact value; cross-fades read only the sixteenth.
constexpr float kPercentageFadeTolerance = 1e-6f;

bool LodFadeDrawsTheSame(float last, float fade)
{
    const int32_t signClass = GetLodFadeSignClass(fade);
    if (signClass != GetLodFadeSignClass(last))
        return false;
    if (signClass == 0)
        return true;
    if (signClass < 0)
        return std::fabs(last - fade) <= kPercentageFadeTolerance;
    // After 0.37 was sent, 0.34 is skipped (5.92 and 5.44 both floor to 5), but 0.38 is sent (6.08
    // floors to 6).
    return std::floor(16.0f * last) == std::floor(16.0f * fade);
}
} // namespace

int32_t GetLodFadeSignClass(float fade)
{
    return fade < 0.0f ? -1 : fade > 0.0f ? 1 : 0;
}

void LodFadeState::Init(RenderBatcher& batcher)
{
    m_Batcher = &batcher;
    m_Last = 0.0f;
    if (BuiltinShaderParamValues* builtins = batcher.GetBuiltinParams())
        builtins->GetWritableVectorParam(kBuiltinVecLODFade) = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
}

float LodFadeState::Set(float fade)
{
    // A NaN would reach the shader as a NaN dither threshold; unfaded is what such a renderer means.
    if (std::isnan(fade))
        fade = 0.0f;
    // A skipped fade does not replace m_Last, so small changes add up against the value really
    // sent and a slow percentage fade cannot drift past the tolerance unsent.
    if (!m_Batcher->IsImmediateMode() && LodFadeDrawsTheSame(m_Last, fade))
        return fade;
    m_Batcher->WriteBuiltinVector(kBuiltinVecLODFade, MakeLodFadeVector(fade));
    m_Last = fade;
    return fade;
}

void SetLodFadeKeywords(GlobalShaderState& context, int32_t signClass)
{
    ShaderKeywordBits& keywords = context.GetKeywords();
    if (signClass == -1)
    {
        keywords.Enable(kKeywordLODFadePercentage);
        keywords.Disable(kKeywordLODFadeCrossfade);
    }
    else if (signClass == 1)
    {
        keywords.Enable(kKeywordLODFadeCrossfade);
        keywords.Disable(kKeywordLODFadePercentage);
    }
    else
    {
        keywords.Disable(kKeywordLODFadePercentage);
        keywords.Disable(kKeywordLODFadeCrossfade);
    }
}

void SetLodFadeDirect(BuiltinShaderParamValues& builtins, GlobalShaderState& context, float fade)
{
    // Replaced before both writes so that they agree: a NaN has sign class 0 and so no keyword,
    // but would still put a NaN in the vector.
    if (std::isnan(fade))
        fade = 0.0f;
    builtins.GetWritableVectorParam(kBuiltinVecLODFade) = MakeLodFadeVector(fade);
    SetLodFadeKeywords(context, GetLodFadeSignClass(fade));
}
