/*
 * Exercises the float property table through both the free functions and the binding interface,
 * from hashing a path to reading and writing through a bound curve. The fixture registers two
 * entries backed by one shared static value, with getters that differ so that a test can tell
 * which entry was used. Failed bindings are checked with marker values that must survive the call.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Hashing/Crc32.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Objects/Types/ParameterTypes.h"
#include "Runtime/Player/Geometry/AnimatableFloatProperties.h"

namespace
{
// The properties live in one test-wide value, whatever the target: the target only has to be
// handed through.
float s_AnimatableTestValue = 0.0f;
// The target most recently handed to a getter or setter, which shows that the curve's target was
// passed on.
Object* s_AnimatableTestTarget = nullptr;

float AnimatableTestGet(Object& target)
{
    s_AnimatableTestTarget = &target;
    return s_AnimatableTestValue;
}

void AnimatableTestSet(Object& target, float value)
{
    s_AnimatableTestTarget = &target;
    s_AnimatableTestValue = value;
}

// Doubling makes this entry's reads differ from the plain getter's: a stored 1.5 reads as 3.0 here
// and as 1.5 there.
float AnimatableTestGetTwice(Object& target)
{
    return 2.0f * AnimatableTestGet(target);
}

const TypeRecord* AnimatableFloatType()
{
    return &GetParameterTypeRecord(2);
}

const TypeRecord* AnimatableBoolType()
{
    return &GetParameterTypeRecord(1);
}

class AnimatableFloatPropertiesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        m_Table = CreateAnimatableFloatProperties();
        // Registration order fixes the indices the tests rely on: "m_Color.r" is entry 0 and
        // "m_DrawHalo" is entry 1.
        ASSERT_TRUE(RegisterAnimatableFloatProperty(
            *m_Table, "m_Color.r", AnimatableFloatType(), &AnimatableTestGet, &AnimatableTestSet));
        ASSERT_TRUE(RegisterAnimatableFloatProperty(
            *m_Table, "m_DrawHalo", AnimatableBoolType(), &AnimatableTestGetTwice, &AnimatableTestSet));
        // These statics outlive the fixture, so each test starts by clearing what the previous one
        // left.
        s_AnimatableTestValue = 0.0f;
        s_AnimatableTestTarget = nullptr;
    }

    void TearDown() override
    {
        DestroyAnimatableFloatProperties(m_Table);
        DestroyObjectInstance(m_Target);
    }

    Object& Target()
    {
        // Made on first use and then kept, so repeated calls give the same object and its address
        // can be compared.
        if (m_Target == nullptr)
            m_Target = CreateObjectOfType(GameObject::GetClassTypeRecord());
        return *m_Target;
    }

    AnimatableFloatProperties* m_Table = nullptr;
    Object* m_Target = nullptr;
};

TEST_F(AnimatableFloatPropertiesTest, TheHashIsTheStandardCrc32OfThePathsBytes)
{
    // The literal pins the hash itself, so a change of algorithm fails even if the table and the
    // CRC functions change together. The next check hashes the 9 characters without the
    // terminating NUL.
    EXPECT_EQ(m_Table->GetHash(0), 0x969C9947u);
    EXPECT_EQ(m_Table->GetHash(0), Crc32End(Crc32Update(Crc32Begin(), "m_Color.r", 9)));
    // A CRC-32 over no bytes is 0.
    EXPECT_EQ(AnimatablePropertyPathHash(""), 0u);
    EXPECT_EQ(m_Table->GetCount(), 2u);
}

TEST_F(AnimatableFloatPropertiesTest, OnlyAFloatCurveOfARegisteredPathBinds)
{
    struct Row
    {
        const char* path;
        bool isReference;
        bool binds;
    };
    // A reference curve is refused even for a registered path, and "m_color.r" fails because the
    // hash depends on case. The empty path hashes to 0, the value of the table's unused slots, and
    // must still not match one.
    const Row rows[] = {
        {"m_Color.r", false, true},
        {"m_DrawHalo", false, true},
        {"m_Color.r", true, false},
        {"m_Color.g", false, false},
        {"m_color.r", false, false},
        {"", false, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.path) + (row.isReference ? " (reference)" : ""));
        // 77 is a marker: a refused binding must leave it in place.
        uint32_t attribute = 77;
        EXPECT_EQ(GenerateBinding(*m_Table, row.path, row.isReference, attribute), row.binds);
        EXPECT_EQ(attribute, row.binds ? AnimatablePropertyPathHash(row.path) : 77u);
        // The record's own operation answers the same.
        uint32_t again = 0;
        EXPECT_EQ(m_Table->GenerateBinding(row.path, row.isReference, again), row.binds);
    }
    AnimatableFloatProperties empty;
    uint32_t attribute = 0;
    EXPECT_FALSE(GenerateBinding(empty, "m_Color.r", false, attribute));
}

TEST_F(AnimatableFloatPropertiesTest, BindingAValueAnswersTheEntrysIndexAndType)
{
    struct Row
    {
        const char* path;
        bool isReference;
        int32_t index;  // -1: not bound
        const TypeRecord* type;
    };
    const Row rows[] = {
        {"m_Color.r", false, 0, AnimatableFloatType()},
        {"m_DrawHalo", false, 1, AnimatableBoolType()},
        {"m_DrawHalo", true, -1, nullptr},
        {"m_Range", false, -1, nullptr},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.path);
        const uint32_t attribute = AnimatablePropertyPathHash(row.path);
        // -5 is neither an index nor the -1 of a failed search, so it shows that a refusal writes
        // nothing at all.
        int32_t index = -5;
        EXPECT_EQ(BindValue(*m_Table, attribute, row.isReference, index), row.type);
        EXPECT_EQ(index, row.type != nullptr ? row.index : -5);
        // The binding interface's own operation never sees a reference curve: GenerateBinding
        // refuses them. It writes the entry index into the curve.
        if (!row.isReference)
        {
            // 99 plays the same part for the curve: it must give way to the index on success and
            // remain on failure.
            CustomBoundCurve curve;
            curve.attribute = 99;
            EXPECT_EQ(m_Table->BindValue(Target(), attribute, curve), row.type);
            EXPECT_EQ(curve.attribute, row.type != nullptr ? static_cast<uint32_t>(row.index) : 99u);
        }
    }
}

TEST_F(AnimatableFloatPropertiesTest, ABoundCurveReadsAndWritesThroughItsEntry)
{
    CustomBoundCurve curve;
    curve.target = &Target();
    uint32_t attribute = 0;
    // Path to hash first, then hash to index. The test sets curve.target itself, as BindValue
    // fills in only the attribute.
    ASSERT_TRUE(m_Table->GenerateBinding("m_DrawHalo", false, attribute));
    ASSERT_NE(m_Table->BindValue(Target(), attribute, curve), nullptr);
    s_AnimatableTestValue = 1.5f;

    // 3.0 is twice the stored 1.5, so the read went through the second entry's getter.
    EXPECT_EQ(m_Table->GetFloatValue(curve), 3.0f);
    EXPECT_EQ(s_AnimatableTestTarget, &Target());
    // The setter stores the value unchanged; only the getter doubles.
    m_Table->SetFloatValue(curve, 0.25f);
    EXPECT_EQ(s_AnimatableTestValue, 0.25f);

    // A curve this table never bound reads 0 and writes nothing.
    curve.attribute = 2;
    // Two entries make 0 and 1 the valid indices, so 2 is the first one outside the table.
    EXPECT_EQ(m_Table->GetFloatValue(curve), 0.0f);
    m_Table->SetFloatValue(curve, 9.0f);
    EXPECT_EQ(s_AnimatableTestValue, 0.25f);
    // The table does not override these operations; the answers are the base class's neutral ones.
    EXPECT_EQ(m_Table->GetPPtrValue(curve), 0);
    EXPECT_STREQ(m_Table->GetBoundAttributeName(curve), "");
    EXPECT_STREQ(m_Table->GetAttributeName(attribute), "");
}

TEST_F(AnimatableFloatPropertiesTest, SixteenEntriesFitAndASeventeenthIsRefused)
{
    // SetUp already registered two entries, so starting at 2 makes the number in each path equal
    // its index: "m_Extra15" lands at 15.
    for (int i = 2; i < 16; ++i)
    {
        const std::string path = "m_Extra" + std::to_string(i);
        EXPECT_TRUE(RegisterAnimatableFloatProperty(
            *m_Table, path.c_str(), AnimatableFloatType(), &AnimatableTestGet, &AnimatableTestSet));
    }
    ASSERT_EQ(m_Table->GetCount(), 16u);
    EXPECT_EQ(m_Table->FindEntry(AnimatablePropertyPathHash("m_Extra15")), 15);
    // Capturing starts after the table is full, so the refusal must account for the whole log.
    LogCapture capture;

    EXPECT_FALSE(RegisterAnimatableFloatProperty(
        *m_Table, "m_Overflow", AnimatableFloatType(), &AnimatableTestGet, &AnimatableTestSet));

    EXPECT_EQ(m_Table->GetCount(), 16u);
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{
        "Cannot register the animatable property \"m_Overflow\": a class may register at most 16."});
    uint32_t attribute = 0;
    // The refused path left no hash behind, so it cannot be bound either.
    EXPECT_FALSE(GenerateBinding(*m_Table, "m_Overflow", false, attribute));
}
}  // namespace
