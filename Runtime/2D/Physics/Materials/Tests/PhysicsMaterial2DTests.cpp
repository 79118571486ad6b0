// The 2D material: its defaults, the range its setters and its load check keep (NaN mended to the
// defaults), and its stored form with the two unprefixed names.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/2D/Physics/Colliders/Tests/StoredCollider2D.h"
#include "Runtime/2D/Physics/Materials/PhysicsMaterial2D.h"
#include "Runtime/Objects/BaseLevels/Tests/StoredFormTestSupport.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeIterator.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeNode.h"

namespace
{
constexpr float kMaterialNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kMaterialInf = std::numeric_limits<float>::infinity();

class PhysicsMaterial2DTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The classes must be registered before the type record is used to create an object.
        EnsureAllClassesRegistered();
        material = static_cast<PhysicsMaterial2D*>(CreateObjectOfType(PhysicsMaterial2D::GetClassTypeRecord()));
        // A fatal failure here leaves SetUp before Reset would use a null pointer, and the test
        // body is then not run.
        ASSERT_NE(material, nullptr);
        material->Reset();
    }
    void TearDown() override { DestroyObjectInstance(material); }

    PhysicsMaterial2D* material = nullptr;
};

// One input is given to both fields; the expected results differ only for NaN, where each field
// has its own default.
struct MaterialValueRow
{
    float given;
    float friction;
    float bounciness;
};
// friction and bounciness stored for each given value (NaN takes each field's default).
const MaterialValueRow kMaterialValueRows[] = {
    {0.25f, 0.25f, 0.25f},
    {-1.0f, 0.0f, 0.0f},
    {250000.0f, 100000.0f, 100000.0f},
    {kMaterialInf, 100000.0f, 100000.0f},
    {-kMaterialInf, 0.0f, 0.0f},
    {kMaterialNaN, 0.4f, 0.0f},
};
} // namespace

TEST_F(PhysicsMaterial2DTest, ANewMaterialReadsTheDefaults)
{
    // Exact comparison is right here, as the value is stored from the same float literal and no
    // arithmetic touches it.
    EXPECT_EQ(material->GetFriction(), 0.4f);
    EXPECT_EQ(material->GetBounciness(), 0.0f);
}

TEST_F(PhysicsMaterial2DTest, SettersKeepBothValuesInRangeAndMendNaN)
{
    // The same material serves all rows, so each starts from the previous row's values. The NaN
    // row follows negative infinity, which left friction at 0; reading 0.4 afterwards shows that
    // NaN stores the default and does not merely leave the old value.
    for (const MaterialValueRow& row : kMaterialValueRows)
    {
        SCOPED_TRACE(testing::Message() << "given " << row.given);
        material->SetFriction(row.given);
        material->SetBounciness(row.given);
        EXPECT_EQ(material->GetFriction(), row.friction);
        EXPECT_EQ(material->GetBounciness(), row.bounciness);
    }
}

TEST_F(PhysicsMaterial2DTest, LoadedValuesAreBroughtIntoRangeByTheCheck)
{
    for (const MaterialValueRow& row : kMaterialValueRows)
    {
        SCOPED_TRACE(testing::Message() << "stored " << row.given);
        StoredPhysicsMaterial2D stored;
        stored.friction = row.given;
        stored.bounciness = row.given;
        StoredObject object = StoreObject(stored);
        // Reading fills the fields without the setters, so an input such as 250000 reaches the
        // material unclamped and only the check that follows brings it to 100000.
        ReadTypeChecked(object.tree, object.bytes, *material, 0, nullptr, "PhysicsMaterial2D");
        material->CheckConsistency();
        EXPECT_EQ(material->GetFriction(), row.friction);
        EXPECT_EQ(material->GetBounciness(), row.bounciness);
    }
}

TEST_F(PhysicsMaterial2DTest, TheStoredFormFollowsTheNameWithTwoUnprefixedFloats)
{
    // The two values differ from each other and from the defaults, so swapped fields or a read
    // that did nothing would show. Both are exact in binary, which allows exact comparison below.
    material->SetFriction(0.75f);
    material->SetBounciness(0.5f);
    TypeTree tree;
    BuildStoredTree(tree, *material, "PhysicsMaterial2D");
    std::vector<std::string> names;
    // Only the root's direct children are walked, in stored order.
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    // This guards the unsigned subtractions below, which would wrap around on a shorter list.
    ASSERT_GE(names.size(), 3u);
    // Counting from the end leaves the test indifferent to whatever the base classes store before
    // the name.
    EXPECT_EQ(names[names.size() - 3], "m_Name");
    EXPECT_EQ(names[names.size() - 2], "friction");
    EXPECT_EQ(names[names.size() - 1], "bounciness");
    EXPECT_STREQ(FindStoredChild(tree.Root(), "friction").Type(), "float");

    std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*material);
    ASSERT_GE(bytes.size(), 8u);
    float tail[2];
    // The last 8 bytes are the two 4-byte floats. They are copied out because a byte buffer
    // promises no float alignment at that position.
    std::memcpy(tail, bytes.data() + bytes.size() - 8, 8);
    EXPECT_EQ(tail[0], 0.75f) << "friction first";
    EXPECT_EQ(tail[1], 0.5f);

    // The copy is not reset, and its constructor values are 0.4 and 0, so 0.75 and 0.5 can only
    // come from the bytes.
    auto* copy = static_cast<PhysicsMaterial2D*>(CreateObjectOfType(PhysicsMaterial2D::GetClassTypeRecord()));
    ReadStoredBytes<BinaryStreamReadTransfer>(bytes, *copy);
    EXPECT_EQ(copy->GetFriction(), 0.75f);
    EXPECT_EQ(copy->GetBounciness(), 0.5f);
    // TearDown destroys only the fixture's own material, so the copy is destroyed here.
    DestroyObjectInstance(copy);
}
