// The video module's assembly against its registrars: every extern the compiled assembly declares
// is bound once, every bound name is declared, and no name is declared by two externs.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/Tests/DeclaredInternalCalls.h"
#include "Runtime/Video/Scripting/VideoBindings.h"

TEST(VideoAssemblyDeclarations, EveryExternIsBoundEveryBoundNameDeclaredAndNoNameTwice)
{
    std::multiset<std::string> bound;
    for (const CapturedRegistration& registration : CaptureRegistrations(&RegisterVideoScriptBindings))
    {
        EXPECT_NE(registration.function, nullptr) << registration.name;
        bound.insert(registration.name);
    }
    std::string failure;
    const std::multiset<std::string> declared = DeclaredInternalCalls(kVideoModuleAssemblyName, &failure);
    ASSERT_TRUE(failure.empty()) << failure;
    ASSERT_FALSE(declared.empty());
    for (const std::string& name : declared)
    {
        EXPECT_EQ(bound.count(name), 1u) << "declared but not bound once: " << name;
        EXPECT_EQ(declared.count(name), 1u) << "declared by more than one extern: " << name;
    }
    for (const std::string& name : bound)
        EXPECT_EQ(declared.count(name), 1u) << "bound but not declared: " << name;
}
