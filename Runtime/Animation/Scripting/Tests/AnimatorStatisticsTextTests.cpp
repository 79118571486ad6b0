/*
 * Checks the text built from a clip count and a set of clip statistics, comparing whole strings so
 * that order, spacing and line ends count too. Each row pairs a clip count with one of four
 * prepared statistics, and the format function gets nothing else.
 */
#include <gtest/gtest.h>

#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Scripting/AnimatorStatisticsText.h"

TEST(AnimatorStatisticsText, CountsEveryKindAndSharesOfTheCurveCount)
{
    AnimationClipStats none;
    AnimationClipStats some;
    // The counts by kind add up to 28 while the total is 8, which shows that the total is printed
    // as given and the shares are taken from it: 5 of 8 is 62.5%.
    some.positionCurves = 3;
    some.rotationCurves = 2;
    some.eulerCurves = 1;
    some.scaleCurves = 4;
    some.muscleCurves = 5;
    some.genericCurves = 6;
    some.pptrCurves = 7;
    some.totalCurves = 8;
    some.constantCurves = 2;
    some.denseCurves = 5;
    some.streamedCurves = 1;
    AnimationClipStats tenth;
    tenth.totalCurves = 10;
    tenth.constantCurves = 3;
    tenth.denseCurves = 7;
    // One of three rounds to 33.3%, and the shares need not add up to 100%.
    AnimationClipStats third;
    third.totalCurves = 3;
    third.constantCurves = 1;
    const struct
    {
        size_t clips;
        const AnimationClipStats* statistics;
        const char* expected;
    } cases[] = {
        {0, &none,
            "Clip Count: 0\nCurves Pos: 0 Quat: 0 Euler: 0 Scale: 0 Muscles: 0 Generic: 0 PPtr: 0\n"
            "Curves Count: 0 Constant: 0 (0.0%) Dense: 0 (0.0%) Stream: 0 (0.0%)\n"},
        {4, &some,
            "Clip Count: 4\nCurves Pos: 3 Quat: 2 Euler: 1 Scale: 4 Muscles: 5 Generic: 6 PPtr: 7\n"
            "Curves Count: 8 Constant: 2 (25.0%) Dense: 5 (62.5%) Stream: 1 (12.5%)\n"},
        {2, &tenth,
            "Clip Count: 2\nCurves Pos: 0 Quat: 0 Euler: 0 Scale: 0 Muscles: 0 Generic: 0 PPtr: 0\n"
            "Curves Count: 10 Constant: 3 (30.0%) Dense: 7 (70.0%) Stream: 0 (0.0%)\n"},
        {1, &third,
            "Clip Count: 1\nCurves Pos: 0 Quat: 0 Euler: 0 Scale: 0 Muscles: 0 Generic: 0 PPtr: 0\n"
            "Curves Count: 3 Constant: 1 (33.3%) Dense: 0 (0.0%) Stream: 0 (0.0%)\n"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(FormatAnimatorStatistics(c.clips, *c.statistics).c_str(), c.expected) << c.clips;
}
