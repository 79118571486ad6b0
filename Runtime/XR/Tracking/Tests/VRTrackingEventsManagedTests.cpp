// Tracking events on the real managed runtime: they reach the handlers a script subscribes to,
// and the managed method they call lives only as long as the scripting class tables.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/MonoManagerTestScope.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/XR/Tracking/Tests/VRTrackingTestSupport.h"
#include "Runtime/XR/Tracking/VRInputTracking.h"
#include "Runtime/XR/Tracking/VRTrackingEvents.h"

namespace
{
// Counts the method searches of QueltEngine.XR.InputTracking while it lives: the runtime table's
// method iterator is swapped for one that notes them and then asks the runtime.
class InputTrackingMethodSearchCounter
{
public:
    InputTrackingMethodSearchCounter() : m_Saved(ManagedRuntimeApiDetail::g_Table.mono_class_get_methods)
    {
        s_Runtime = m_Saved;
        s_Searches = 0;
        ManagedRuntimeApiDetail::g_Table.mono_class_get_methods = &Next;
    }
    ~InputTrackingMethodSearchCounter() { ManagedRuntimeApiDetail::g_Table.mono_class_get_methods = m_Saved; }
    InputTrackingMethodSearchCounter(const InputTrackingMethodSearchCounter&) = delete;
    InputTrackingMethodSearchCounter& operator=(const InputTrackingMethodSearchCounter&) = delete;

    /// Searches begun since the last call, reset.
    int Take()
    {
        const int searches = s_Searches;
        s_Searches = 0;
        return searches;
    }

private:
    using MethodIterator = decltype(ManagedRuntimeApi::mono_class_get_methods);

    static ScriptingMethodPtr Next(ScriptingClassPtr klass, void** iterator)
    {
        // A search starts with an empty iterator.
        if (*iterator == nullptr && std::strcmp(GetScriptingClassName(klass), "InputTracking") == 0 &&
            std::strcmp(GetScriptingClassNamespace(klass), "QueltEngine.XR") == 0)
            ++s_Searches;
        return s_Runtime(klass, iterator);
    }

    static inline MethodIterator s_Runtime = nullptr;
    static inline int s_Searches = 0;
    MethodIterator m_Saved;
};

class VRTrackingEventsManagedTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetUpObjectModelForTest().Build();
        m_Scripts = std::make_unique<MonoManagerTestScope>();
        ASSERT_TRUE(m_Scripts->Start());
        m_WasEnabled = GetVRTrackingEventsEnabled();
        SetVRTrackingEventsEnabled(true);
        CallTestScript("TrackingEventLog", "Listen", nullptr);
    }
    void TearDown() override
    {
        SetVRTrackingEventsEnabled(m_WasEnabled);
        m_Scripts.reset();
        TearDownObjectModelForTest();
    }

    // One frame of a tracking object that lives only for it, reporting `node`.
    void RaiseEventsOfANewTrackingObject(const QueltVRTrackedObjectInfo& node)
    {
        VRInputTracking tracking(&m_Device.block);
        m_Device.nodes = {node};
        tracking.UpdateNodes();
    }

    static std::string TakeScriptLog()
    {
        return ScriptingObjectToUTF8IfString(CallTestScript("TrackingEventLog", "Take", nullptr)).c_str();
    }

    ScriptedTrackingDevice m_Device;
    std::unique_ptr<MonoManagerTestScope> m_Scripts;
    bool m_WasEnabled = false;
};
} // namespace

// The method is looked up once and kept while the tables stand; clearing and filling them again
// while no tracking object exists (as a domain reload does) makes the next event look it up anew.
TEST_F(VRTrackingEventsManagedTest, EventsReachScriptsThroughAMethodLookedUpAgainOnceTheClassTablesAreCleared)
{
    InputTrackingMethodSearchCounter searches;
    // A clear before the first event leaves whatever an earlier test cached behind.
    ClearCommonScriptingClasses();
    FillCommonScriptingClasses();

    RaiseEventsOfANewTrackingObject(VRTestNode(kQueltVRNodeHead, 11, true));
    EXPECT_EQ(TakeScriptLog(), "added Head 11 tracked\nacquired Head 11 tracked\n");
    EXPECT_EQ(searches.Take(), 1);
    const int cleanups = GetScriptingClassesCleanupCount();

    RaiseEventsOfANewTrackingObject(VRTestNode(kQueltVRNodeLeftHand, 12, false));
    EXPECT_EQ(TakeScriptLog(), "added LeftHand 12 untracked\n");
    EXPECT_EQ(searches.Take(), 0);

    ClearCommonScriptingClasses();
    FillCommonScriptingClasses();
    RaiseEventsOfANewTrackingObject(VRTestNode(kQueltVRNodeRightHand, 13, true));
    EXPECT_EQ(TakeScriptLog(), "added RightHand 13 tracked\nacquired RightHand 13 tracked\n");
    EXPECT_EQ(searches.Take(), 1);
    // The lookup registers its stale mark once, however often it runs.
    EXPECT_EQ(GetScriptingClassesCleanupCount(), cleanups);
}
