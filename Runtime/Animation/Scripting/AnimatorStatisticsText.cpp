/*
 * Turns summed curve counts into display text, appending one formatted line after another. Counts
 * are cast to int and shares to double because the format's variable arguments must match %d and
 * %f exactly.
 */
#include "Runtime/Animation/Scripting/AnimatorStatisticsText.h"

#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
// A percentage: 30 of 120 gives 30 * 100 / 120 = 25, printed as 25.0. The test on whole avoids
// dividing by zero.
float ShareOf(uint32_t part, uint32_t whole)
{
    return whole < 1 ? 0.0f : static_cast<float>(part) * 100.0f / static_cast<float>(whole);
}
} // namespace

core::string FormatAnimatorStatistics(size_t clipCount, const AnimationClipStats& statistics)
{
    core::string text = FormatString("Clip Count: %d\n", static_cast<int>(clipCount));
    text += FormatString("Curves Pos: %d Quat: %d Euler: %d Scale: %d Muscles: %d Generic: %d PPtr: %d\n",
        static_cast<int>(statistics.positionCurves), static_cast<int>(statistics.rotationCurves),
        static_cast<int>(statistics.eulerCurves), static_cast<int>(statistics.scaleCurves),
        static_cast<int>(statistics.muscleCurves), static_cast<int>(statistics.genericCurves),
        static_cast<int>(statistics.pptrCurves));
    // The base of the shares is the statistics' own total, not a sum of the counts printed above.
    const uint32_t total = statistics.totalCurves;
    text += FormatString("Curves Count: %d Constant: %d (%.1f%%) Dense: %d (%.1f%%) Stream: %d (%.1f%%)\n",
        static_cast<int>(total), static_cast<int>(statistics.constantCurves),
        static_cast<double>(ShareOf(statistics.constantCurves, total)), static_cast<int>(statistics.denseCurves),
        static_cast<double>(ShareOf(statistics.denseCurves, total)), static_cast<int>(statistics.streamedCurves),
        static_cast<double>(ShareOf(statistics.streamedCurves, total)));
    return text;
}
