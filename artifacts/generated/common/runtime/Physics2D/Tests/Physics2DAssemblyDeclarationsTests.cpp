// The 2D physics module's assembly against its registrar: every internal call the compiled
// assembly declares is bound, every bound name is declared there once, the registrar is the one
// the module's script-binding hook holds, and its name table runs class by class in its order.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/Physics2D/Physics2DBindingFunctions.h"
#include "Runtime/2D/Physics/Module/Physics2DModule.h"
#include "Runtime/Mono/Tests/DeclaredInternalCalls.h"

namespace
{
// Both tests run the registrar under a sink that records the names it is handed in this shared
// vector, then judge the recording. The first test compares it as a set with the externs read from
// the compiled assembly. The second compares its order and its count per class with a fixed table.
// The vector outlives a test, so each test clears it before registering.
std::vector<std::string> s_Physics2DBoundNames;

// The sink has no parameter for a context, so the names go to the file-level vector. A null
// function fails the test but its name is still recorded, which keeps the later counts meaningful.
void CollectPhysics2DName(const char* fullName, const void* function)
{
    s_Physics2DBoundNames.push_back(fullName);
    EXPECT_NE(function, nullptr) << fullName;
}

TEST(Physics2DAssemblyDeclarations, EveryExternIsBoundOnceAndTheHookHoldsTheRegistrar)
{
    EXPECT_EQ(GetPhysics2DScriptBindingsHook(), &RegisterPhysics2DBindings);
    s_Physics2DBoundNames.clear();
    {
        InternalCallSinkScope collecting(&CollectPhysics2DName);
        RegisterPhysics2DBindings();
    }
    // Fatal on purpose: front() on an empty vector is undefined.
    ASSERT_FALSE(s_Physics2DBoundNames.empty());
    EXPECT_EQ(s_Physics2DBoundNames.front(), "QueltEngine.Physics2D::get_velocityIterations");

    std::string failure;
    // A multiset keeps repeated declarations, so count(name) can exceed 1 and expose two externs
    // with one name.
    const std::multiset<std::string> declared = DeclaredInternalCalls("QueltEngine.Physics2DModule.dll", &failure);
    ASSERT_TRUE(failure.empty()) << failure;
    const std::set<std::string> bound(s_Physics2DBoundNames.begin(), s_Physics2DBoundNames.end());
    EXPECT_EQ(bound.size(), s_Physics2DBoundNames.size()) << "a name bound twice";
    // Both loops are needed: this one finds externs without a binding, the next finds bindings
    // without an extern.
    for (const std::string& name : declared)
    {
        EXPECT_EQ(bound.count(name), 1u) << "declared but not bound: " << name;
        EXPECT_EQ(declared.count(name), 1u) << "declared by more than one extern: " << name;
    }
    for (const std::string& name : bound)
        EXPECT_EQ(declared.count(name), 1u) << "bound but not declared: " << name;
}

TEST(Physics2DAssemblyDeclarations, TheNameTableRunsClassByClassWithEachClassesCount)
{
    s_Physics2DBoundNames.clear();
    {
        InternalCallSinkScope collecting(&CollectPhysics2DName);
        RegisterPhysics2DBindings();
    }
    // Runs of one class, in table order.
    std::vector<std::pair<std::string, int>> runs;
    for (const std::string& name : s_Physics2DBoundNames)
    {
        const std::string klass = name.substr(0, name.find("::"));
        // A run starts whenever the class differs from the one before it, so a class whose names
        // are split in the table gives two entries and fails the comparison.
        if (runs.empty() || runs.back().first != klass)
            runs.emplace_back(klass, 0);
        ++runs.back().second;
    }
    const std::vector<std::pair<std::string, int>> expected = {{"Physics2D", 112}, {"Rigidbody2D", 71}, {"Collider2D", 27},
        {"CircleCollider2D", 2}, {"BoxCollider2D", 6}, {"EdgeCollider2D", 7}, {"CapsuleCollider2D", 4},
        {"CompositeCollider2D", 13}, {"PolygonCollider2D", 10}, {"Collision2D", 1}, {"Joint2D", 11}, {"AnchoredJoint2D", 6},
        {"SpringJoint2D", 8}, {"DistanceJoint2D", 6}, {"FrictionJoint2D", 4}, {"HingeJoint2D", 13}, {"RelativeJoint2D", 13},
        {"SliderJoint2D", 17}, {"TargetJoint2D", 12}, {"FixedJoint2D", 5}, {"WheelJoint2D", 11}, {"PhysicsMaterial2D", 5},
        {"ConstantForce2D", 6}, {"Effector2D", 7}, {"AreaEffector2D", 14}, {"BuoyancyEffector2D", 14},
        {"PointEffector2D", 16}, {"PlatformEffector2D", 14}, {"SurfaceEffector2D", 12}};
    std::vector<std::pair<std::string, int>> wanted;
    for (const auto& [klass, count] : expected)
        wanted.emplace_back("QueltEngine." + klass, count);
    EXPECT_EQ(runs, wanted);
    // The counts in the expected table add up to 447, so a changed count must be changed here too.
    EXPECT_EQ(s_Physics2DBoundNames.size(), 447u);
}
} // namespace
