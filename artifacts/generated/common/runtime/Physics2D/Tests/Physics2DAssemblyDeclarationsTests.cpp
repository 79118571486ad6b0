// The 2D physics module's assembly against its registrar: every internal call the compiled
// assembly declares is bound, every bound name is declared there once, and the registrar is the
// one the module's script-binding hook holds.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/Physics2D/Physics2DBindingFunctions.h"
#include "Runtime/2D/Physics/Module/Physics2DModule.h"
#include "Runtime/Mono/Tests/DeclaredInternalCalls.h"

namespace
{
std::vector<std::string> s_Physics2DBoundNames;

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
    ASSERT_FALSE(s_Physics2DBoundNames.empty());
    EXPECT_EQ(s_Physics2DBoundNames.front(), "QueltEngine.Physics2D::get_velocityIterations");

    std::string failure;
    const std::multiset<std::string> declared = DeclaredInternalCalls("QueltEngine.Physics2DModule.dll", &failure);
    ASSERT_TRUE(failure.empty()) << failure;
    const std::set<std::string> bound(s_Physics2DBoundNames.begin(), s_Physics2DBoundNames.end());
    EXPECT_EQ(bound.size(), s_Physics2DBoundNames.size()) << "a name bound twice";
    for (const std::string& name : declared)
    {
        EXPECT_EQ(bound.count(name), 1u) << "declared but not bound: " << name;
        EXPECT_EQ(declared.count(name), 1u) << "declared by more than one extern: " << name;
    }
    for (const std::string& name : bound)
        EXPECT_EQ(declared.count(name), 1u) << "bound but not declared: " << name;
}
} // namespace
