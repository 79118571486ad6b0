// The extension-property table of listeners and sources: reads by index and by names, and
// clearing an extension by filling each gap with the last entry.
#include <gtest/gtest.h>

#include "Modules/Audio/Public/AudioExtensionProperties.h"

TEST(AudioExtensionPropertiesTest, ClearingAnExtensionFillsEachGapWithTheLastEntry)
{
    AudioExtensionProperties table;
    table.Add(1, 11, 1.0f);
    table.Add(2, 22, 2.0f);
    table.Add(1, 13, 3.0f);
    table.Add(3, 34, 4.0f);
    EXPECT_EQ(table.GetCountForExtension(1), 2);
    float value = -1.0f;
    EXPECT_TRUE(table.Read(1, 13, value));
    EXPECT_EQ(value, 3.0f);
    value = -1.0f;
    EXPECT_FALSE(table.Read(2, 13, value));
    EXPECT_EQ(value, -1.0f);
    // (A,1) (B,2) (A,3) (C,4) without A: (C,4) (B,2).
    table.ClearExtension(1);
    ASSERT_EQ(table.GetCount(), 2);
    EXPECT_EQ(table.ReadExtensionName(0), 3);
    EXPECT_EQ(table.ReadPropertyValue(0), 4.0f);
    EXPECT_EQ(table.ReadExtensionName(1), 2);
    EXPECT_EQ(table.ReadPropertyName(1), 22);
    for (const int index : {-1, 2, 100})
    {
        EXPECT_EQ(table.ReadExtensionName(index), 0);
        EXPECT_EQ(table.ReadPropertyName(index), 0);
        EXPECT_EQ(table.ReadPropertyValue(index), 0.0f);
    }
}
