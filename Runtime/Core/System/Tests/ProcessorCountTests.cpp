/*
 * Checks GetUsableProcessorCount against the affinity mask, first on the test's own thread, then
 * on threads that RunOnProcessorSubset narrows to one, two and three processors.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/System/ProcessorCount.h"
#include "Runtime/Core/System/Tests/ProcessorSubset.h"

TEST(ProcessorCount, CountsTheProcessorsOfTheCallingThreadsMaskNotTheOnlineOnes)
{
    EXPECT_EQ(CountCallerProcessors(), GetUsableProcessorCount());
    for (const int processors : {1, 2, 3})
    {
        SCOPED_TRACE(processors);
        // Written on the helper's thread; its join makes the value readable here.
        int32_t counted = 0;
        if (!RunOnProcessorSubset(processors, [&] { counted = GetUsableProcessorCount(); }))
        {
            // Only a machine that lends this process fewer processors may skip a row.
            EXPECT_LT(CountCallerProcessors(), processors) << "the narrow mask could not be set";
            continue;
        }
        EXPECT_EQ(processors, counted);
    }
}
