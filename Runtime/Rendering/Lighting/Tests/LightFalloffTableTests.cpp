#include <gtest/gtest.h>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Lighting/LightFalloffTable.h"

namespace
{
const float kFalloffSamples[kLightFalloffTableSize] = {1.0f, 0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f, 0.1f, 0.05f, 0.02f, 0.0f};
}

TEST(LightFalloffTable, AReferenceTakenAndDroppedKeepsTheTable)
{
    const int64_t before = GetMemoryLabelLiveBytes(kMemGI);
    LightFalloffTable* table = LightFalloffTable::Create(kMemGI, kFalloffSamples);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetReferenceCount(), 1);
    table->AddReference();
    table->Release();
    EXPECT_EQ(table->GetReferenceCount(), 1);
    EXPECT_GT(GetMemoryLabelLiveBytes(kMemGI), before);
    // The last reference frees it, under the label it was made with.
    table->Release();
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemGI), before);
}

TEST(LightFalloffTable, ReplaceTakesTheNewReferenceBeforeDroppingTheOld)
{
    const int64_t before = GetMemoryLabelLiveBytes(kMemGI);
    LightFalloffTable* first = LightFalloffTable::Create(kMemGI, kFalloffSamples);
    LightFalloffTable* second = LightFalloffTable::Create(kMemGI, kFalloffSamples);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    LightFalloffTable* held = nullptr;
    LightFalloffTable::Replace(held, first);
    EXPECT_EQ(held, first);
    EXPECT_EQ(first->GetReferenceCount(), 2);
    // A table replaced by itself: with the release first it would have been freed here.
    first->Release();
    LightFalloffTable::Replace(held, first);
    EXPECT_EQ(held, first);
    EXPECT_EQ(first->GetReferenceCount(), 1);

    // Replacing it by another table drops the holder's reference: its last, so it is freed.
    LightFalloffTable::Replace(held, second);
    EXPECT_EQ(held, second);
    EXPECT_EQ(second->GetReferenceCount(), 2);
    second->Release();
    LightFalloffTable::Replace(held, nullptr);
    EXPECT_EQ(held, nullptr);
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemGI), before);
}
