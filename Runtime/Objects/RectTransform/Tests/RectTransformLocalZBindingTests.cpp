// The animation binding of a RectTransform's local z.
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "Runtime/Objects/Messages/MessageParameterTypes.h"
#include "Runtime/Objects/RectTransform/RectTransformLocalZBinding.h"
#include "Runtime/Objects/RectTransform/Tests/RectTransformTestSupport.h"

TEST_F(RectTransformTest, TheLocalZBindingReadsAndWritesOnlyTheZOfARectTransform)
{
    const RectTransformLocalZBinding binding;
    RectTransform& rect = MakeRect("Rect");
    rect.SetAnchoredPosition(Vector2f(4.0f, 5.0f));
    rect.SetLocalPosition(Vector3f(4.0f, 5.0f, 7.0f));
    Transform& plain = MakeTransform("Plain");
    plain.SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));

    EXPECT_EQ(binding.GetValue(rect), 7.0f);
    EXPECT_EQ(binding.GetValue(plain), 0.0f);

    ClearHeard();
    binding.SetValue(rect, 7.0f);
    EXPECT_TRUE(Heard().empty());
    binding.SetValue(rect, -2.0f);
    EXPECT_EQ(rect.GetLocalPosition(), Vector3f(4.0f, 5.0f, -2.0f));
    EXPECT_EQ(rect.GetAnchoredPosition(), Vector2f(4.0f, 5.0f));
    binding.SetValue(rect, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(rect.GetLocalPosition().z));
    binding.SetValue(plain, 9.0f);
    EXPECT_EQ(plain.GetLocalPosition(), Vector3f(1.0f, 2.0f, 3.0f));
}

TEST(RectTransformLocalZBinding, BindsOnlyTheLocalZAttributeByItsChecksum)
{
    const RectTransformLocalZBinding binding;
    // The standard reflected CRC-32 of "m_LocalPosition.z".
    EXPECT_EQ(RectTransformLocalZBinding::GetAttributeHash(), 0x79354C53u);
    struct Row
    {
        const char* name;
        int32_t flag;
        bool binds;
    };
    const Row rows[] = {
        {"m_LocalPosition.z", 0, true},
        {"m_LocalPosition.z", 1, false},
        {"m_LocalPosition.x", 0, false},
        {"m_LocalPosition.zz", 0, false},
        {"", 0, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "\"" << row.name << "\" flag " << row.flag);
        LocalZBindingRecord record;
        EXPECT_EQ(binding.BindByName(row.name, row.flag, record), row.binds);
        EXPECT_EQ(record.attribute, row.binds ? 0x79354C53u : 0u);
        EXPECT_STREQ(binding.GetAttributeName(row.name), std::string(row.name) == "m_LocalPosition.z" ? "m_LocalPosition.z" : "");
    }
    EXPECT_EQ(binding.GetValueType(LocalZBindingRecord{0x79354C53u}), MessageParameterType(kFloatParameterID));
    EXPECT_EQ(binding.GetValueType(LocalZBindingRecord{1u}), nullptr);
    EXPECT_STREQ(binding.GetBoundAttributeName(), "m_LocalPosition.z");
}
