// The physics module's assembly against its registrars (the wheel family's, which the vehicles
// module runs, among them): every method the compiled assembly declares
// as an internal call is bound, every bound name is declared there, and no name is declared twice
// (two extern overloads would share one native function).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Runtime/Mono/Tests/DeclaredInternalCalls.h"
#include "Runtime/Physics/Bindings/PhysicsInternalCalls.h"
#include "Runtime/Physics/Bindings/WheelColliderBindings.h"

namespace
{
std::multiset<std::string> s_BoundNames;

void CollectName(const char* fullName, const void*)
{
    s_BoundNames.insert(fullName);
}

TEST(PhysicsAssemblyDeclarations, EveryExternIsBoundEveryBoundNameDeclaredAndNoNameTwice)
{
    s_BoundNames.clear();
    {
        InternalCallSinkScope collecting(&CollectName);
        RegisterPhysicsInternalCalls();
        RegisterWheelColliderBindings();
    }
    std::string failure;
    const std::multiset<std::string> declared = DeclaredInternalCalls("QueltEngine.PhysicsModule.dll", &failure);
    ASSERT_TRUE(failure.empty()) << failure;
    ASSERT_FALSE(declared.empty());
    for (const std::string& name : declared)
    {
        EXPECT_EQ(s_BoundNames.count(name), 1u) << "declared but not bound once: " << name;
        EXPECT_EQ(declared.count(name), 1u) << "declared by more than one extern: " << name;
    }
    for (const std::string& name : s_BoundNames)
        EXPECT_EQ(declared.count(name), 1u) << "bound but not declared: " << name;
    EXPECT_EQ(declared.count("QueltEngine.Physics::INTERNAL_get_gravity"), 1u);
    EXPECT_EQ(declared.count("QueltEngine.WheelCollider::GetGroundHit"), 1u);
}
} // namespace
