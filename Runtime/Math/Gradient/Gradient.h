#pragma once
// Gradient: a colour over the interval [0, 1], given by up to eight colour keys and eight alpha
// keys, blended linearly between keys or held as steps. A plain value of fixed size that owns no
// memory; renderers, particle modules and scripts hold it by value. Any thread, one writer at a time.
//
//     Gradient gradient;                                  // white, opaque
//     GradientColorKey colors[2] = {{ColorRGBAf(1, 0, 0), 0.0f}, {ColorRGBAf(0, 0, 1), 1.0f}};
//     gradient.SetColorKeys(colors, 2);
//     ColorRGBAf halfWay = gradient.Evaluate(0.5f);        // (0.5, 0, 0.5, 1)
#include <cstdint>

#include "Runtime/Math/Color.h"

struct OptimizedGradient;

/// A colour key of the script API: the colour (its alpha is not used) and its time in [0, 1].
struct GradientColorKey
{
    ColorRGBAf color;
    float time = 0.0f;
};

/// An alpha key of the script API: the alpha and its time in [0, 1].
struct GradientAlphaKey
{
    float alpha = 0.0f;
    float time = 0.0f;
};

/// How a gradient fills the time between keys (m_Mode); any value other than kGradientModeBlend holds.
enum GradientMode : int32_t
{
    /// Linear interpolation between neighbouring keys.
    kGradientModeBlend = 0,
    /// Each key's value holds over the interval that ends at its time.
    kGradientModeFixed = 1,
};

struct Gradient
{
    /// The most keys of each list.
    static constexpr int kMaxKeys = 8;
    /// The stored time of 1: key times are fractions of it.
    static constexpr uint16_t kTimeScale = 65535;

    /// Slot i: the colour of colour key i in r, g, b and the value of alpha key i in a.
    ColorRGBAf m_Keys[kMaxKeys];
    /// Time of colour key i, as a fraction of kTimeScale; the used ones are sorted.
    uint16_t m_ColorTimes[kMaxKeys];
    /// Time of alpha key i, as a fraction of kTimeScale; the used ones are sorted.
    uint16_t m_AlphaTimes[kMaxKeys];
    /// Colour keys in use: 2 to 8 after any edit or load (1 after SetConstantColor).
    uint8_t m_NumColorKeys;
    /// Alpha keys in use: 2 to 8 after any edit or load (1 after SetConstantColor).
    uint8_t m_NumAlphaKeys;
    /// A GradientMode.
    int32_t m_Mode;

    /// White and opaque: two colour keys (1, 1, 1) and two alpha keys 1 at times 0 and 1, blend mode.
    Gradient();

    /// The stored form of a time: clamped into [0, 1], scaled by kTimeScale and rounded.
    static uint16_t QuantizeTime(float time);

    /// Replaces the colour keys by the first eight of `keys`, sorted by time (stable); fewer than
    /// two keys make a constant colour over [0, 1]. The slots' alpha values are left alone.
    void SetColorKeys(const GradientColorKey* keys, int count);
    /// Replaces the alpha keys, as SetColorKeys does the colour keys.
    void SetAlphaKeys(const GradientAlphaKey* keys, int count);
    /// SetColorKeys, then SetAlphaKeys.
    void SetKeys(const GradientColorKey* colorKeys, int colorCount, const GradientAlphaKey* alphaKeys, int alphaCount);
    /// One colour key and one alpha key holding `color` (slot 0); times are left as they are.
    void SetConstantColor(const ColorRGBAf& color);
    /// With at most one colour key, makes slot 0's colour a constant over [0, 1] with two keys.
    void ExpandSingleColorKey();
    /// With at most one alpha key, makes slot 0's alpha a constant over [0, 1] with two keys.
    void ExpandSingleAlphaKey();
    /// Exchanges the colours (r, g, b) and times of colour keys i and j.
    void SwapColorKeys(int i, int j);
    /// Exchanges the alpha values and times of alpha keys i and j.
    void SwapAlphaKeys(int i, int j);

    /// Writes the colour keys (alpha 1, times in [0, 1]) into `out`, which holds kMaxKeys; answers their count.
    int GetColorKeys(GradientColorKey* out) const;
    /// Writes the alpha keys (times in [0, 1]) into `out`, which holds kMaxKeys; answers their count.
    int GetAlphaKeys(GradientAlphaKey* out) const;

    /// The colour at `time`, clamped into [0, 1].
    ColorRGBAf Evaluate(float time) const;
    /// The colour at a time given in stored units (0 to kTimeScale; outside that, the end keys hold).
    ColorRGBAf EvaluateAtStoredTime(float storedTime) const;

    /// Builds the breakpoint table that particle modules sample (OptimizedGradient.h).
    void InitializeOptimized(OptimizedGradient& out) const;

    /// Key counts above kMaxKeys (from stored data) become kMaxKeys, so that no operation reads
    /// past the slots.
    void ClampKeyCounts();
};
