// The video module's managed table on the test runtime: one table, whose eight entries are the
// video assembly's invokers of those names.
#include <gtest/gtest.h>

#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"
#include "Runtime/Video/Scripting/VideoModuleScriptingClasses.h"

namespace
{
using Entry = ScriptingMethodPtr VideoModuleScriptingClasses::*;
// Pairs a field of the table, as a pointer to member, with the managed method it should hold, so
// one loop can check all the fields and name the method that fails.
struct InvokerRow
{
    Entry entry;
    const char* method;
};
const InvokerRow kInvokers[] = {
    {&VideoModuleScriptingClasses::invokeClockResyncOccurred, "InvokeClockResyncOccurredCallback_Internal"},
    {&VideoModuleScriptingClasses::invokeErrorReceived, "InvokeErrorReceivedCallback_Internal"},
    {&VideoModuleScriptingClasses::invokeFrameDropped, "InvokeFrameDroppedCallback_Internal"},
    {&VideoModuleScriptingClasses::invokeFrameReady, "InvokeFrameReadyCallback_Internal"},
    {&VideoModuleScriptingClasses::invokeLoopPointReached, "InvokeLoopPointReachedCallback_Internal"},
    {&VideoModuleScriptingClasses::invokePrepareCompleted, "InvokePrepareCompletedCallback_Internal"},
    {&VideoModuleScriptingClasses::invokeSeekCompleted, "InvokeSeekCompletedCallback_Internal"},
    {&VideoModuleScriptingClasses::invokeStarted, "InvokeStartedCallback_Internal"},
};

TEST(VideoModuleScriptingClasses, OneTableHoldsTheEightInvokersOfTheVideoAssembly)
{
    // The managed runtime has to be up before the table or any method is looked up, so a failure
    // here ends the test.
    ASSERT_TRUE(EnsureTestManagedRuntime());
    const VideoModuleScriptingClasses& first = GetVideoModuleScriptingClasses();
    // Addresses are compared, not contents: a second call must return the same table and not an
    // equal copy.
    EXPECT_EQ(&GetVideoModuleScriptingClasses(), &first);
    for (const InvokerRow& row : kInvokers)
    {
        // The method is looked up separately by name and must not be null before the comparison;
        // otherwise an empty table entry and a failed lookup would count as equal.
        const ScriptingMethodPtr found =
            FindScriptingClassMethod(kVideoModuleAssemblyName, kVideoModuleNamespace, kVideoPlayerManagedClass, row.method);
        ASSERT_NE(found, nullptr) << row.method;
        EXPECT_EQ(first.*row.entry, found) << row.method;
    }
}
} // namespace
