#pragma once
// The level-of-detail cross-fade of the objects a loop draws: "quelt_LODFade" = (|f|, q(f), 0, 0)
// with q(f) = min(floor(16 |f|), 15) / 16, and the keyword of the fade's sign (negative: percentage
// fading, positive: cross-fading, zero: none). The state sends a value only when it would draw
// differently from the last one sent, so that fading objects still batch: the same sign and, for
// cross-fades, the same sixteenth, or, for percentage fades, within 1e-6. A NaN fade (a renderer's
// unset value) draws as no fade. One loop (or render job) and its thread.
#include <cstdint>

class GlobalShaderState;
class RenderBatcher;
struct BuiltinShaderParamValues;

/// -1 for a negative fade, 1 for a positive one, 0 for zero (either sign) and NaN.
int32_t GetLodFadeSignClass(float fade);

class LodFadeState
{
public:
    /// Binds the batcher and writes (0, 0, 0, 0) to its device.
    void Init(RenderBatcher& batcher);
    /// Sends `fade` unless it draws as the last one sent (immediate mode: always, device only).
    /// Returns the fade the objects draw with: `fade`, or 0 for NaN.
    float Set(float fade);
    float GetLast() const { return m_Last; }

private:
    RenderBatcher* m_Batcher = nullptr;
    float m_Last = 0.0f;
};

/// The fade keywords of a sign class: -1 "LOD_FADE_PERCENTAGE", 1 "LOD_FADE_CROSSFADE", any other
/// value neither.
void SetLodFadeKeywords(GlobalShaderState& context, int32_t signClass);
/// Writes the fade and its keywords without comparing (loops that draw one object at a time).
void SetLodFadeDirect(BuiltinShaderParamValues& builtins, GlobalShaderState& context, float fade);
