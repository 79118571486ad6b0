#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Objects/ComponentRules/ComponentTypeRules.h"
#include "Runtime/Objects/ComponentRules/RequiredComponentPairs.h"
#include "Runtime/Objects/ComponentRules/Tests/ComponentRulesTestSupport.h"
#include "Runtime/Objects/Types/TypeRecord.h"

namespace
{
std::set<std::string> ComponentNames(const ComponentTypeList& list)
{
    std::set<std::string> names;
    for (const TypeRecord* type : list)
        names.insert(type->className);
    return names;
}

bool IsSortedWithoutDuplicates(const ComponentTypeList& list)
{
    for (size_t index = 1; index < list.size(); ++index)
    {
        if (!(list[index - 1] < list[index]))
            return false;
    }
    return true;
}
}

TEST(RequiredComponentPairTableTest, HoldsTheRowsWithSixUnregisteredClasses)
{
    size_t count = 0;
    const RequiredComponentPair* rows = GetRequiredComponentPairTable(count);
    ASSERT_EQ(count, 95u);
    size_t requireTransform = 0;
    size_t unregistered = 0;
    for (size_t row = 0; row < count; ++row)
    {
        ASSERT_NE(rows[row].component, nullptr) << row;
        ASSERT_NE(rows[row].required, nullptr) << row;
        if (std::strcmp(rows[row].required->className, "Transform") == 0)
            ++requireTransform;
        if (rows[row].component->persistentTypeID < 0)
            ++unregistered;
    }
    EXPECT_EQ(requireTransform, 62u);
    EXPECT_EQ(unregistered, 6u);
}

class ComponentTypeRulesTest : public ComponentRulesTest
{
};

TEST_F(ComponentTypeRulesTest, RequiredListsIncludeWhatAncestorsRequireOnce)
{
    struct Case
    {
        const char* type;
        std::set<std::string> required;
    };
    const Case cases[] = {
        {"HingeJoint2D", {"Transform", "Rigidbody2D"}},
        {"BoxCollider2D", {"Transform"}},
        {"AreaEffector2D", {}},
        {"TextMesh", {"Transform", "MeshRenderer"}},
        {"Canvas", {"RectTransform"}},
        {"TilemapCollider2D", {"Transform", "Tilemap"}},
        {"AudioLowPassFilter", {"AudioBehaviour"}},
        {"CharacterController", {"Transform"}}, // through Collider and its own row
        {"HingeJoint", {"Rigidbody"}}, // through Joint
    };
    for (const Case& c : cases)
    {
        const ComponentTypeList& list = GetRequiredComponentTypes(Type(c.type));
        EXPECT_EQ(ComponentNames(list), c.required) << c.type;
        EXPECT_EQ(list.size(), c.required.size()) << c.type;
        EXPECT_TRUE(IsSortedWithoutDuplicates(list)) << c.type;
    }
}

TEST_F(ComponentTypeRulesTest, QueriesBuildOnceAndKeepAnEntryForClassesWithoutRules)
{
    const ComponentTypeList& first = GetRequiredComponentTypes(Type("Animator"));
    EXPECT_TRUE(AreComponentTypeRulesBuilt());
    EXPECT_TRUE(first.empty());
    const ComponentTypeList& required = GetRequiredComponentTypes(Type("HingeJoint2D"));
    const std::set<std::string> before = ComponentNames(required);
    BuildComponentTypeRules();
    // Neither a second query nor a second build makes new lists or empties the old ones.
    EXPECT_EQ(&GetRequiredComponentTypes(Type("Animator")), &first);
    EXPECT_EQ(&GetRequiredComponentTypes(Type("HingeJoint2D")), &required);
    EXPECT_EQ(ComponentNames(required), before);
    EXPECT_TRUE(GetConflictingComponentTypes(Type("Animator")).empty());
}

TEST_F(ComponentTypeRulesTest, ConflictsAreInheritedAndNotMirrored)
{
    struct Case
    {
        const char* type;
        std::set<std::string> conflicts;
    };
    const Case cases[] = {
        {"AreaEffector2D", {"Rigidbody", "Collider", "Effector2D"}},
        {"ConstantForce2D", {"Rigidbody", "Collider", "Joint"}},
        {"CircleCollider2D", {"Rigidbody", "Collider", "Joint", "ConstantForce"}},
        {"HingeJoint", {"Rigidbody2D", "Collider2D", "Joint2D"}},
        {"SpriteRenderer", {"MeshFilter", "MeshRenderer", "TilemapRenderer"}},
        {"TilemapRenderer", {"MeshFilter", "MeshRenderer", "SpriteRenderer"}},
        {"MeshFilter", {"TextMesh", "SpriteRenderer", "TilemapRenderer"}},
        // Nothing names a conflict for a rigid body's own kind towards effectors.
        {"Rigidbody", {"Rigidbody2D", "Collider2D", "Joint2D"}},
        {"Camera", {}},
    };
    for (const Case& c : cases)
    {
        const ComponentTypeList& list = GetConflictingComponentTypes(Type(c.type));
        EXPECT_EQ(ComponentNames(list), c.conflicts) << c.type;
        EXPECT_TRUE(IsSortedWithoutDuplicates(list)) << c.type;
    }
}

TEST_F(ComponentTypeRulesTest, MultipleComponentsAreAllowedOnlyForListedClassesThemselves)
{
    struct Case
    {
        const char* type;
        bool allowed;
    };
    const Case cases[] = {
        {"BoxCollider", true}, {"MeshCollider", true}, {"MonoBehaviour", true}, {"AudioSource", true},
        {"HingeJoint2D", true}, {"CapsuleCollider2D", true}, {"MeshRenderer", false}, {"Rigidbody", false},
        {"Transform", false},
        // Derived from Collider and Joint2D, which are not listed themselves.
        {"CharacterController", false}, {"TerrainCollider", false}, {"Joint2D", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsMultipleComponentAllowed(Type(c.type)), c.allowed) << c.type;
}

TEST_F(ComponentTypeRulesTest, CanAddComponentFollowsConflictsAndMultiplicity)
{
    struct Case
    {
        std::initializer_list<const char*> present;
        const char* added;
        bool allowed;
    };
    const Case cases[] = {
        {{"Transform", "BoxCollider"}, "BoxCollider", true},
        {{"Transform", "BoxCollider"}, "MeshCollider", true},
        {{"Transform", "MeshRenderer"}, "MeshRenderer", false},
        {{"Transform", "Rigidbody"}, "Rigidbody2D", false},
        {{"Transform", "Rigidbody"}, "CircleCollider2D", false},
        {{"Transform", "Rigidbody"}, "HingeJoint2D", false},
        {{"Transform", "Rigidbody"}, "ConstantForce2D", false},
        {{"Transform", "CircleCollider2D"}, "Rigidbody", false},
        {{"Transform", "CircleCollider2D"}, "BoxCollider", false},
        {{"Transform", "CircleCollider2D"}, "HingeJoint", false},
        {{"Transform", "CircleCollider2D"}, "ConstantForce", false},
        {{"Transform", "AreaEffector2D"}, "PointEffector2D", false},
        {{"Transform", "Rigidbody"}, "AreaEffector2D", false},
        {{"Transform", "BoxCollider"}, "SurfaceEffector2D", false},
        // Only the conflict list of the class being added counts.
        {{"Transform", "AreaEffector2D"}, "Rigidbody", true},
        {{"Transform", "AreaEffector2D"}, "BoxCollider", true},
        {{"Transform", "SpriteRenderer"}, "MeshFilter", false},
        {{"Transform", "SpriteRenderer"}, "MeshRenderer", false},
        {{"Transform", "SpriteRenderer"}, "TilemapRenderer", false},
        {{"Transform", "MeshFilter"}, "SpriteRenderer", false},
        {{"Transform", "TilemapRenderer"}, "SpriteRenderer", false},
        {{"Transform", "Camera"}, "Transform", false},
        {{}, "Transform", true},
    };
    for (const Case& c : cases)
    {
        GameObject* gameObject = MakeWith("Node", c.present);
        EXPECT_EQ(gameObject->CanAddComponent(&Type(c.added)), c.allowed) << c.added;
    }
    EXPECT_FALSE(MakeWith("Node", {})->CanAddComponent(nullptr));
}

TEST_F(ComponentTypeRulesTest, FindConflictingComponentAnswersTheFirstComponentInListOrder)
{
    GameObject* gameObject = MakeWith("Node", {"Transform", "BoxCollider", "Rigidbody"});
    EXPECT_EQ(FindConflictingComponent(*gameObject, Type("Rigidbody2D")), gameObject->GetComponentPtrAtIndex(1));
    EXPECT_EQ(FindConflictingComponent(*gameObject, Type("Camera")), nullptr);
    EXPECT_EQ(FindConflictingComponent(*gameObject, Type("AudioSource")), nullptr);
}
