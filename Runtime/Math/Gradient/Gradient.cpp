#include "Runtime/Math/Gradient/Gradient.h"

#include <utility>

#include "Runtime/Math/Gradient/ExchangeSort.h"

namespace
{
// Clamps into [low, high] with comparisons that send NaN to `low`; `low` wins should the two cross
// (keys out of order in stored data), so every result stays inside the key range searched below.
float ClampGradientValue(float value, float low, float high)
{
    if (!(value > low))
        return low;
    return value < high ? value : high;
}

// The colour and alpha lists share the slots; each is a view of one channel set and its times.
struct ColorChannels
{
    static void Copy(ColorRGBAf& to, const ColorRGBAf& from)
    {
        to.r = from.r;
        to.g = from.g;
        to.b = from.b;
    }
    static ColorRGBAf Lerp(const ColorRGBAf& a, const ColorRGBAf& b, float f)
    {
        return ColorRGBAf(a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f, 0.0f);
    }
};

// Evaluates one key list at `u` (stored units): the slot colour of the key that holds, or the blend
// of the two keys around `u`, found by the smallest key time at or after it.
template<class Value, class Get, class Blend>
Value EvaluateKeyList(const uint16_t* times, int count, bool fixed, float u, Get&& get, Blend&& blend)
{
    const float clamped = ClampGradientValue(u, float(times[0]), float(times[count - 1]));
    if (fixed)
    {
        int i = 0;
        while (i < count - 1 && float(times[i]) < clamped)
            ++i;
        return get(i);
    }
    int i = 1;
    while (i < count - 1 && float(times[i]) < clamped)
        ++i;
    const float previous = float(times[i - 1]);
    const float length = float(times[i]) - previous;
    float f = (clamped - previous) / (length > 1e-6f ? length : 1e-6f);
    if (f > 1.0f)
        f = 1.0f;
    return blend(get(i - 1), get(i), f);
}

// One key list replaced: the first kMaxKeys keys stored (`store` puts key i's value into slot i),
// sorted stably by stored time (`swap` exchanges two keys), and fewer than two made a constant
// over [0, 1] by `expand`, the given time dropped.
template<class Key, class Store, class Swap, class Expand>
void ReplaceGradientKeys(const Key* keys, int count, uint16_t* times, uint8_t& keyCount, Store&& store, Swap&& swap, Expand&& expand)
{
    const int n = count < 0 ? 0 : (count < Gradient::kMaxKeys ? count : Gradient::kMaxKeys);
    for (int i = 0; i < n; ++i)
    {
        store(i, keys[i]);
        times[i] = Gradient::QuantizeTime(keys[i].time);
    }
    keyCount = static_cast<uint8_t>(n);
    ExchangeSort(n, [times](int j) { return times[j + 1] < times[j]; }, [&swap](int j) { swap(j, j + 1); });
    if (n <= 1)
    {
        keyCount = 0;
        expand();
    }
}
} // namespace

Gradient::Gradient()
    : m_Keys{}, m_ColorTimes{}, m_AlphaTimes{}, m_NumColorKeys(2), m_NumAlphaKeys(2), m_Mode(kGradientModeBlend)
{
    m_Keys[0] = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_Keys[1] = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_ColorTimes[1] = kTimeScale;
    m_AlphaTimes[1] = kTimeScale;
}

uint16_t Gradient::QuantizeTime(float time)
{
    return static_cast<uint16_t>(ClampGradientValue(time, 0.0f, 1.0f) * float(kTimeScale) + 0.5f);
}

void Gradient::SetColorKeys(const GradientColorKey* keys, int count)
{
    ReplaceGradientKeys(keys, count, m_ColorTimes, m_NumColorKeys,
        [this](int i, const GradientColorKey& key) { ColorChannels::Copy(m_Keys[i], key.color); },
        [this](int i, int j) { SwapColorKeys(i, j); }, [this] { ExpandSingleColorKey(); });
}

void Gradient::SetAlphaKeys(const GradientAlphaKey* keys, int count)
{
    ReplaceGradientKeys(keys, count, m_AlphaTimes, m_NumAlphaKeys,
        [this](int i, const GradientAlphaKey& key) { m_Keys[i].a = key.alpha; },
        [this](int i, int j) { SwapAlphaKeys(i, j); }, [this] { ExpandSingleAlphaKey(); });
}

void Gradient::SetKeys(const GradientColorKey* colorKeys, int colorCount, const GradientAlphaKey* alphaKeys, int alphaCount)
{
    SetColorKeys(colorKeys, colorCount);
    SetAlphaKeys(alphaKeys, alphaCount);
}

void Gradient::SetConstantColor(const ColorRGBAf& color)
{
    m_Keys[0] = color;
    m_NumColorKeys = 1;
    m_NumAlphaKeys = 1;
}

void Gradient::ExpandSingleColorKey()
{
    if (m_NumColorKeys > 1)
        return;
    m_NumColorKeys = 2;
    m_ColorTimes[0] = 0;
    m_ColorTimes[1] = kTimeScale;
    ColorChannels::Copy(m_Keys[1], m_Keys[0]);
}

void Gradient::ExpandSingleAlphaKey()
{
    if (m_NumAlphaKeys > 1)
        return;
    m_NumAlphaKeys = 2;
    m_AlphaTimes[0] = 0;
    m_AlphaTimes[1] = kTimeScale;
    m_Keys[1].a = m_Keys[0].a;
}

void Gradient::SwapColorKeys(int i, int j)
{
    std::swap(m_Keys[i].r, m_Keys[j].r);
    std::swap(m_Keys[i].g, m_Keys[j].g);
    std::swap(m_Keys[i].b, m_Keys[j].b);
    std::swap(m_ColorTimes[i], m_ColorTimes[j]);
}

void Gradient::SwapAlphaKeys(int i, int j)
{
    std::swap(m_Keys[i].a, m_Keys[j].a);
    std::swap(m_AlphaTimes[i], m_AlphaTimes[j]);
}

int Gradient::GetColorKeys(GradientColorKey* out) const
{
    const int count = m_NumColorKeys < kMaxKeys ? m_NumColorKeys : kMaxKeys;
    for (int i = 0; i < count; ++i)
    {
        out[i].color = ColorRGBAf(m_Keys[i].r, m_Keys[i].g, m_Keys[i].b, 1.0f);
        out[i].time = float(m_ColorTimes[i]) / float(kTimeScale);
    }
    return count;
}

int Gradient::GetAlphaKeys(GradientAlphaKey* out) const
{
    const int count = m_NumAlphaKeys < kMaxKeys ? m_NumAlphaKeys : kMaxKeys;
    for (int i = 0; i < count; ++i)
    {
        out[i].alpha = m_Keys[i].a;
        out[i].time = float(m_AlphaTimes[i]) / float(kTimeScale);
    }
    return count;
}

ColorRGBAf Gradient::Evaluate(float time) const
{
    return EvaluateAtStoredTime(ClampGradientValue(time, 0.0f, 1.0f) * float(kTimeScale));
}

ColorRGBAf Gradient::EvaluateAtStoredTime(float storedTime) const
{
    const bool fixed = m_Mode != kGradientModeBlend;
    // Every edit keeps the counts at most kMaxKeys and the stored form clamps them; the data is
    // public, so the search is bounded by the slots all the same.
    const int colorCount = m_NumColorKeys < kMaxKeys ? m_NumColorKeys : kMaxKeys;
    const int alphaCount = m_NumAlphaKeys < kMaxKeys ? m_NumAlphaKeys : kMaxKeys;
    ColorRGBAf result(1.0f, 1.0f, 1.0f, 1.0f);
    if (colorCount > 1)
    {
        const ColorRGBAf color = EvaluateKeyList<ColorRGBAf>(m_ColorTimes, colorCount, fixed, storedTime,
            [this](int i) { return m_Keys[i]; }, &ColorChannels::Lerp);
        result.r = color.r;
        result.g = color.g;
        result.b = color.b;
    }
    if (alphaCount > 1)
    {
        result.a = EvaluateKeyList<float>(m_AlphaTimes, alphaCount, fixed, storedTime,
            [this](int i) { return m_Keys[i].a; }, [](float a, float b, float f) { return a + (b - a) * f; });
    }
    return result;
}

void Gradient::ClampKeyCounts()
{
    if (m_NumColorKeys > kMaxKeys)
        m_NumColorKeys = kMaxKeys;
    if (m_NumAlphaKeys > kMaxKeys)
        m_NumAlphaKeys = kMaxKeys;
}
