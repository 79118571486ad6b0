// The director module's managed table on the test runtime: one table until the domain's module
// tables are rebuilt, then the same class looked up again.
#include <gtest/gtest.h>

#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"
#include "Runtime/Playables/Director/Bindings/DirectorScriptingClasses.h"

namespace
{
TEST(DirectorScriptingClassesTest, OneTableServesUntilTheModuleTablesAreRebuiltThenTheClassIsFoundAgain)
{
    ASSERT_TRUE(EnsureTestManagedRuntime());
    const DirectorScriptingClasses& first = GetDirectorScriptingClasses();
    EXPECT_EQ(&GetDirectorScriptingClasses(), &first);
    const ScriptingClassPtr director = FindScriptingClass(kDirectorModuleAssemblyName, kDirectorModuleNamespace, "PlayableDirector");
    ASSERT_NE(director, nullptr);
    EXPECT_EQ(first.playableDirector, director);

    // A domain reload clears the module tables, then fills them from the new assemblies.
    ClearCommonScriptingClasses();
    FillCommonScriptingClasses();
    EXPECT_EQ(GetDirectorScriptingClasses().playableDirector, director);
}
} // namespace
