// The cloth and terrain physics modules' assemblies against their registrars: each declares
// exactly the names its module binds, each once (two extern overloads would share one native
// function), and nothing of the other's or of the physics module's.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Runtime/Mono/Tests/DeclaredInternalCalls.h"
#include "Runtime/Physics/Bindings/ClothBindings.h"
#include "Runtime/Physics/Bindings/TerrainColliderBindings.h"

namespace
{
std::multiset<std::string> s_ModuleBoundNames;

void CollectModuleBinding(const char* fullName, const void*)
{
    s_ModuleBoundNames.insert(fullName);
}

TEST(ClothAndTerrainAssemblyDeclarations, EachAssemblyDeclaresWhatItsModuleBindsOnce)
{
    struct Module
    {
        const char* assembly;
        void (*registrar)();
        size_t count;
    };
    for (const Module& module : {Module{"QueltEngine.ClothModule.dll", &RegisterClothBindings, 44},
             Module{"QueltEngine.TerrainPhysicsModule.dll", &RegisterTerrainPhysicsBindings, 2}})
    {
        SCOPED_TRACE(module.assembly);
        s_ModuleBoundNames.clear();
        {
            InternalCallSinkScope collecting(&CollectModuleBinding);
            module.registrar();
        }
        EXPECT_EQ(s_ModuleBoundNames.size(), module.count);
        std::string failure;
        const std::multiset<std::string> declared = DeclaredInternalCalls(module.assembly, &failure);
        ASSERT_TRUE(failure.empty()) << failure;
        for (const std::string& name : declared)
            EXPECT_EQ(s_ModuleBoundNames.count(name), 1u) << "declared but not bound once: " << name;
        for (const std::string& name : s_ModuleBoundNames)
            EXPECT_EQ(declared.count(name), 1u) << "bound but not declared once: " << name;
    }
}
} // namespace
