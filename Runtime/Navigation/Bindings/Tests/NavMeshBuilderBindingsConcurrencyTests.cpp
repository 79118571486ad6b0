// The asynchronous build call on the builder thread: the script's AsyncOperation holds the build
// operation, the operation holds the script's object (whose completion event runs once), and the
// frame's builder step applies the result to the data; only the counted source records are built.
#include <gtest/gtest.h>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Threads/Tests/PollUntil.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Navigation/Bindings/Tests/NavMeshBuilderBindingsTest.h"
#include "Runtime/Navigation/Building/Runtime/NavMeshBuildQueue.h"

namespace
{
class NavMeshBuilderBindingsConcurrency : public NavMeshBuilderBindingsTest
{
};

TEST_F(NavMeshBuilderBindingsConcurrency, AnAsynchronousBuildIsAppliedByTheFrameAndItsHandleReleasesIt)
{
    ScriptingObjectPtr wrapper = NewScriptData();
    ScriptingObjectPtr exception = nullptr;
    LogCapture log;
    ScriptingObjectPtr handle = RunBuildScript("UpdateWithCountedFloorAsync", wrapper, &exception);
    ASSERT_EQ(exception, nullptr);
    ASSERT_NE(handle, nullptr);
    auto* operation = static_cast<NavBuild::NavMeshBuildOperation*>(static_cast<AsyncOperation*>(GetWrapperNativePointer(handle)));
    ASSERT_NE(operation, nullptr);
    EXPECT_EQ(operation->GetTarget(), NativeData(wrapper));
    ASSERT_EQ(Manager().GetBuildQueue().GetPendingOperations().size(), 1u);

    // The builder thread builds; each frame's builder step applies what has finished.
    EXPECT_TRUE(PollUntil([&] {
        Manager().GetBuildQueue().Update();
        return operation->IsDone();
    }));
    EXPECT_TRUE(log.Messages().empty()) << "no record past the count reached the builder";
    EXPECT_EQ(*static_cast<int32_t*>(UnboxScriptingObject(CallTestScript("NavigationBuildScripts", "CompletedBuilds", nullptr))), 1)
        << "the script's completion event ran once";
    ExpectOnlyTheCountedFloor(*NativeData(wrapper));

    // What the handle's finalizer does: it hands back the operation's last reference.
    ScriptingMethodPtr destroy = FindScriptingClassMethod(kCoreModuleAssemblyName, "QueltEngine", "AsyncOperation", "InternalDestroy");
    ASSERT_NE(destroy, nullptr);
    ManagedMethodCall call;
    call.InitForTarget(handle, destroy);
    call.Invoke(&exception);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(GetWrapperNativePointer(handle), nullptr);
}
} // namespace
