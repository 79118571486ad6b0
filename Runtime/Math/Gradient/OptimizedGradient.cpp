#include "Runtime/Math/Gradient/OptimizedGradient.h"

#include <utility>

#include "Runtime/Math/Gradient/ExchangeSort.h"
#include "Runtime/Math/Gradient/Gradient.h"

namespace
{
uint32_t PackGradientChannel(float value)
{
    // NaN packs as 0, like any value below the range.
    const float clamped = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
    return static_cast<uint32_t>(static_cast<uint8_t>(clamped * 255.0f + 0.5f));
}

uint32_t PackGradientColor(const ColorRGBAf& color)
{
    return PackGradientChannel(color.r) | (PackGradientChannel(color.g) << 8) | (PackGradientChannel(color.b) << 16) |
           (PackGradientChannel(color.a) << 24);
}
} // namespace

// The breakpoints are the distinct key times of both lists. In fixed mode each moves one stored
// unit earlier, so that the colour sampled at a breakpoint is the one held up to that key's time;
// a closing 1 equal to the previous time gives a zero-length last interval (infinite inverse).
void Gradient::InitializeOptimized(OptimizedGradient& out) const
{
    constexpr float kInverseScale = 1.0f / float(kTimeScale);
    const int colorCount = m_NumColorKeys < kMaxKeys ? m_NumColorKeys : kMaxKeys;
    const int alphaCount = m_NumAlphaKeys < kMaxKeys ? m_NumAlphaKeys : kMaxKeys;
    float* times = out.times;
    int count = 0;
    for (int i = 0; i < colorCount; ++i)
        times[count++] = float(m_ColorTimes[i]) * kInverseScale;
    for (int i = 0; i < alphaCount; ++i)
        times[count++] = float(m_AlphaTimes[i]) * kInverseScale;

    // Exact duplicates go: each is replaced by the last entry, which is then compared in its place.
    for (int j = 0; j < count; ++j)
    {
        for (int k = j + 1; k < count;)
        {
            if (times[k] == times[j])
                times[k] = times[--count];
            else
                ++k;
        }
    }

    if (m_Mode == kGradientModeFixed)
    {
        for (int i = 0; i < count; ++i)
            times[i] -= kInverseScale;
    }

    if (count > 1)
        ExchangeSort(count, [times](int j) { return times[j + 1] < times[j]; },
            [times](int j) { std::swap(times[j], times[j + 1]); });
    if (count == OptimizedGradient::kMaxBreakpoints)
        times[count - 1] = 1.0f;
    else
        times[count++] = 1.0f;

    const int padded = (count + 3) & ~3;
    for (int i = count; i < padded; ++i)
        times[i] = 1.0f;

    for (int k = 0; k < count; ++k)
        out.colors[k] = PackGradientColor(EvaluateAtStoredTime(times[k] * float(kTimeScale)));

    // Whole groups of four, the last group's tail from the padding.
    for (int l = 1; l < padded; ++l)
        out.inverseIntervals[l] = 1.0f / (times[l] - times[l - 1]);
    out.count = count;
}
