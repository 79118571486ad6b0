#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Objects/ComponentRules/ComponentTypeRules.h"
#include "Runtime/Objects/ComponentRules/RequiredComponentPairs.h"
#include "Runtime/Objects/ComponentRules/Tests/ComponentRulesTestSupport.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

namespace
{
// The set removes the dependence on address order, but it also hides duplicates, so callers check
// the size or the ordering of the list as well.
std::set<std::string> ComponentNames(const ComponentTypeList& list)
{
    std::set<std::string> names;
    for (const TypeRecord* type : list)
        names.insert(type->className);
    return names;
}

// Uses a strict comparison of neighbours, so two equal records fail just as a wrong order does.
// Lists with no entry or one entry pass.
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
        // Stops the test on a null pointer, since the lines below read through both. A misspelt
        // name in the pair table shows up here.
        ASSERT_NE(rows[row].component, nullptr) << row;
        ASSERT_NE(rows[row].required, nullptr) << row;
        if (std::strcmp(rows[row].required->className, "Transform") == 0)
            ++requireTransform;
        if (rows[row].component->persistentTypeID < 0)
            ++unregistered;
    }
    // The other 33 rows divide into 13 for Rigidbody2D, 7 for Rigidbody, 6 for AudioBehaviour, 2
    // each for Camera and Tilemap, and 1 each for SkinnedMeshRenderer, MeshRenderer and
    // RectTransform.
    EXPECT_EQ(requireTransform, 62u);
    EXPECT_EQ(unregistered, 6u);
}

// The table's order is fixed: rows at known places, the five unregistered classes requiring a
// Rigidbody right after the joints' row and the sixth just after the cloth's rows.
TEST(RequiredComponentPairTableTest, KeepsItsRowsInTheFixedOrder)
{
    size_t count = 0;
    const RequiredComponentPair* rows = GetRequiredComponentPairTable(count);
    ASSERT_EQ(count, 95u);
    struct Placed
    {
        size_t row;
        const char* component;
        const char* required;
    };
    // Positions count from zero, while the failure messages print the position plus one: an error
    // for "row 23" concerns the entry with 22 here. A row inserted in the middle of the table
    // shifts every later position.
    const Placed placed[] = {{0, "SpriteRenderer", "Transform"}, {1, "SpriteRenderer", "Transform"}, {3, "FlareLayer", "Camera"},
        {6, "GUILayer", "Camera"}, {7, "Camera", "Transform"}, {12, "Renderer", "Transform"}, {15, "MeshRenderer", "Transform"},
        {18, "ParticleSystemRenderer", "Transform"}, {19, "ParticleSystemRenderer", "Transform"}, {22, "Joint", "Rigidbody"},
        {28, "ConstantForce", "Rigidbody"}, {37, "Cloth", "SkinnedMeshRenderer"}, {41, "Canvas", "RectTransform"},
        {46, "AudioLowPassFilter", "AudioBehaviour"}, {62, "CompositeCollider2D", "Rigidbody2D"},
        {63, "CompositeCollider2D", "Transform"}, {87, "ConstantForce2D", "Rigidbody2D"}, {90, "TilemapRenderer", "Tilemap"},
        {94, "VideoPlayer", "Transform"}};
    for (const Placed& p : placed)
    {
        EXPECT_STREQ(rows[p.row].component->className, p.component) << "row " << p.row + 1;
        EXPECT_STREQ(rows[p.row].required->className, p.required) << "row " << p.row + 1;
    }
    const std::set<size_t> unregisteredRows = {23, 24, 25, 26, 27, 38};
    // Compares in both directions, so it also fails when a class outside these six positions has a
    // negative persistentTypeID.
    for (size_t row = 0; row < count; ++row)
        EXPECT_EQ(rows[row].component->persistentTypeID < 0, unregisteredRows.count(row) != 0) << "row " << row + 1;
    for (size_t row : {23, 24, 25, 26, 27})
        EXPECT_STREQ(rows[row].required->className, "Rigidbody") << "row " << row + 1;
    EXPECT_STREQ(rows[38].required->className, "Transform");
}

// Adds nothing to the base fixture; it gives these tests a suite name of their own.
class ComponentTypeRulesTest : public ComponentRulesTest
{
};

// A row that stands twice adds its requirement once; a class listed itself and through its base
// requires the class once; a base's row reaches classes without a row of their own.
TEST_F(ComponentTypeRulesTest, DuplicateAndInheritedRowsAddARequirementOnce)
{
    struct Case
    {
        const char* type;
        std::set<std::string> required;
    };
    // WheelJoint2D has rows of its own for both classes, and the rows of Joint2D name the same two
    // again; the list must still end with two entries.
    const Case cases[] = {
        {"SpriteRenderer", {"Transform"}},
        {"ParticleSystemRenderer", {"Transform"}},
        {"MeshRenderer", {"Transform"}},
        {"Renderer", {"Transform"}},
        {"SkinnedMeshRenderer", {"Transform"}},
        {"WheelJoint2D", {"Transform", "Rigidbody2D"}},
        {"CircleCollider2D", {"Transform"}},
    };
    for (const Case& c : cases)
    {
        const ComponentTypeList& list = GetRequiredComponentTypes(Type(c.type));
        EXPECT_EQ(ComponentNames(list), c.required) << c.type;
        // The set comparison above would pass with a repeated record, so the size is what proves
        // that each requirement was added once.
        EXPECT_EQ(list.size(), c.required.size()) << c.type;
    }
}

// The six rows of classes this player never registers match no class: only the joints and the
// constant force require a Rigidbody, and no registered class carries their records' names.
TEST_F(ComponentTypeRulesTest, TheRowsOfUnregisteredClassesMatchNoClass)
{
    size_t count = 0;
    const RequiredComponentPair* rows = GetRequiredComponentPairTable(count);
    TypeRegistry& registry = *GetTypeRegistry();
    for (size_t row = 0; row < count; ++row)
    {
        if (rows[row].component->persistentTypeID >= 0)
            continue;
        // The undefined runtime index is what makes the build drop these rows, so this checks the
        // cause and the rest of the test checks the effect.
        EXPECT_EQ(rows[row].component->runtimeTypeIndex, kUndefinedRuntimeTypeIndex) << rows[row].component->className;
        EXPECT_EQ(registry.FindTypeByName(rows[row].component->className), nullptr) << rows[row].component->className;
    }
    const TypeRecord& rigidbody = Type("Rigidbody");
    const TypeRecord& joint = Type("Joint");
    const TypeRecord& constantForce = Type("ConstantForce");
    for (uint32_t index = 0; index < registry.GetRuntimeTypeCount(); ++index)
    {
        const TypeRecord* type = registry.GetTypeByRuntimeIndex(index);
        // Classes that do not require a Rigidbody are passed over. The loop thus shows that no
        // class outside the two families requires one, not that every member of them does.
        if (type == nullptr || !ComponentTypeListContains(GetRequiredComponentTypes(*type), rigidbody))
            continue;
        EXPECT_TRUE(type->IsDerivedFrom(joint) || type->IsDerivedFrom(constantForce)) << type->className << " requires a Rigidbody";
    }
}

TEST_F(ComponentTypeRulesTest, RequiredListsIncludeWhatAncestorsRequireOnce)
{
    struct Case
    {
        const char* type;
        std::set<std::string> required;
    };
    // Only direct and inherited rows count. HingeJoint lists Rigidbody but not the Transform that
    // Rigidbody itself requires, and Canvas lists RectTransform alone. AreaEffector2D has no row,
    // neither its own nor an inherited one, so its list is empty.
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
    // Keeps the reference, not a copy, because the test compares addresses later. The queries in
    // between may add entries to the same map and must not move this one.
    const ComponentTypeList& first = GetRequiredComponentTypes(Type("Animator"));
    EXPECT_TRUE(AreComponentTypeRulesBuilt());
    EXPECT_TRUE(first.empty());
    const ComponentTypeList& required = GetRequiredComponentTypes(Type("HingeJoint2D"));
    const std::set<std::string> before = ComponentNames(required);
    // The rules are already built, so this call has to return before it reaches the code that
    // clears the containers.
    BuildComponentTypeRules();
    // Neither a second query nor a second build makes new lists or empties the old ones.
    EXPECT_EQ(&GetRequiredComponentTypes(Type("Animator")), &first);
    EXPECT_EQ(&GetRequiredComponentTypes(Type("HingeJoint2D")), &required);
    EXPECT_EQ(ComponentNames(required), before);
    // Conflicts live in a separate table, so this checks that a class without rules gets an empty
    // entry there too.
    EXPECT_TRUE(GetConflictingComponentTypes(Type("Animator")).empty());
}

TEST_F(ComponentTypeRulesTest, ConflictsAreInheritedAndNotMirrored)
{
    struct Case
    {
        const char* type;
        std::set<std::string> conflicts;
    };
    // MeshFilter collects its three conflicts from three separate registrations. ConstantForce2D
    // lacks the ConstantForce entry that CircleCollider2D has, because the shorter list registered
    // for PhysicsUpdateBehaviour2D is the one that reaches it.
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
        // Also stands in for a size check: a class entered twice would break the strict ordering.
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
    // The false cases include classes whose relatives are listed: HingeJoint2D may be repeated,
    // yet its base Joint2D may not, since the rule passes neither up nor down.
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
    // A second BoxCollider passes because the class is in the multiple list and its conflicts name
    // only 2D physics classes. A second MeshRenderer fails on multiplicity alone. PointEffector2D
    // fails beside AreaEffector2D through the conflict that Effector2D has with itself, which both
    // inherit.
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
        // Each case gets a new GameObject. MakeWith checks no rule, so the starting set is exactly
        // what the case lists.
        GameObject* gameObject = MakeWith("Node", c.present);
        EXPECT_EQ(gameObject->CanAddComponent(&Type(c.added)), c.allowed) << c.added;
    }
    // A null type is refused before any component is looked at, even on an empty GameObject.
    EXPECT_FALSE(MakeWith("Node", {})->CanAddComponent(nullptr));
}

TEST_F(ComponentTypeRulesTest, FindConflictingComponentAnswersTheFirstComponentInListOrder)
{
    GameObject* gameObject = MakeWith("Node", {"Transform", "BoxCollider", "Rigidbody"});
    // Both BoxCollider at index 1 and Rigidbody at index 2 conflict with Rigidbody2D. The earlier
    // one must be returned, whichever of the two classes comes first in the address-ordered
    // conflict list.
    EXPECT_EQ(FindConflictingComponent(*gameObject, Type("Rigidbody2D")), gameObject->GetComponentPtrAtIndex(1));
    // Camera has an empty conflict list, so the search ends before it visits the components.
    EXPECT_EQ(FindConflictingComponent(*gameObject, Type("Camera")), nullptr);
    EXPECT_EQ(FindConflictingComponent(*gameObject, Type("AudioSource")), nullptr);
}
