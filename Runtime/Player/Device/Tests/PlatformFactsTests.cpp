/*
 * Pins down the platform identity that the player reports about itself, then the table that turns
 * platform numbers into names.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Player/Device/PlatformFacts.h"

TEST(PlatformFacts, ThisPlayerIsTheLinuxPlayerOfFamilyThree)
{
    EXPECT_EQ(GetRuntimePlatform(), 13);
    EXPECT_STREQ(GetRuntimePlatformName(), "LinuxPlayer");
    EXPECT_EQ(GetOperatingSystemFamily(), 3);
    // The repeated question must get the same answer as the first.
    EXPECT_EQ(GetOperatingSystemFamily(), 3);
    EXPECT_FALSE(HasDeviceReportCapability());
}

TEST(PlatformFacts, PlatformNumbersOutsideTheTableAreUnknown)
{
    const int32_t known[] = {0, 1, 2, 7, 8, 11, 13, 16, 17, 18, 19, 20, 23, 28, 30, 31, 32};
    std::vector<std::string> names;
    for (int32_t platform : known)
    {
        SCOPED_TRACE(::testing::Message() << "platform " << platform);
        const core::string name = PlatformNumberToName(platform);
        EXPECT_NE(name, "Unknown");
        EXPECT_FALSE(name.empty());
        names.emplace_back(name.c_str());
    }
    // Sorting puts equal names side by side, so adjacent_find reaches the end only when all the
    // names differ.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << "two platforms share a name";
    EXPECT_EQ(PlatformNumberToName(13), "LinuxPlayer");
    // 3 and 4 are gaps inside the known range, 33 lies just past its last number, and -1 is below
    // it.
    for (int32_t platform : {3, 4, 40, -1, 33})
        EXPECT_EQ(PlatformNumberToName(platform), "Unknown") << "platform " << platform;
}
