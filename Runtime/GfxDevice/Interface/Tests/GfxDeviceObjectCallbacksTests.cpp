// The device-object lists: entries run in registration order, removal takes the first entry of a
// function without user data, a full list refuses with the lists' message, and destroying the
// main device runs the release list while the device is still current (the recreate list not);
// the three lifecycle lists that modules append to are run by none of that.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceLifecycleCallbacks.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceObjectCallbacks.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"

namespace
{
// The callbacks are plain function pointers and cannot capture a test's locals, so they append to
// this one shared log. As a function-local static it is built on first use.
std::vector<std::string>& DeviceObjectsHeard()
{
    static std::vector<std::string> s_Heard;
    return s_Heard;
}

void DeviceObjectsHearA() { DeviceObjectsHeard().push_back("a"); }
void DeviceObjectsHearB() { DeviceObjectsHeard().push_back("b"); }
void DeviceObjectsHearC() { DeviceObjectsHeard().push_back("c"); }
// The user data must point at a null-terminated string that is still alive when the list runs,
// because it is cast back and copied here without a check.
void DeviceObjectsHearTagged(const void* userData) { DeviceObjectsHeard().push_back(static_cast<const char*>(userData)); }

// The device that was current when the release list ran. It is set to null before a run, or a
// pointer from an earlier run would still be in it.
GfxDevice* s_DeviceObjectsReleaseDevice = nullptr;
void NoteDeviceObjectsReleaseDevice() { s_DeviceObjectsReleaseDevice = GetGfxDevice(); }

struct DeviceObjectListCase
{
    const char* name;
    // The list is fetched through a function when a test runs, so the table holds nothing but
    // addresses and touches no list while statics are initialised.
    CallbackArray<>& (*list)();
    void (*run)();
};

const DeviceObjectListCase kDeviceObjectLists[] = {
    {"recreate", &GetRecreateDeviceObjectsCallbacks, &RecreateDeviceObjects},
    {"release", &GetReleaseDeviceObjectsCallbacks, &ReleaseDeviceObjects},
};

class GfxDeviceObjectCallbacksTest : public ::testing::Test
{
protected:
    void SetUp() override { DeviceObjectsHeard().clear(); }
    void TearDown() override
    {
        DeviceObjectsHeard().clear();
        SetGfxDevice(nullptr);
        SetExecutingGfxDevice(nullptr);
    }
};
} // namespace

TEST_F(GfxDeviceObjectCallbacksTest, EntriesRunInOrderAndRemovalTakesTheFirstPlainEntry)
{
    static const char kTagged[] = "tagged";
    for (const DeviceObjectListCase& c : kDeviceObjectLists)
    {
        SCOPED_TRACE(c.name);
        CallbackArray<>& list = c.list();
        // The list is shared with the rest of the program and may already hold entries, so the end
        // of the pass compares with the count found here, not with zero.
        const int before = list.GetCount();
        list.Register(&DeviceObjectsHearA);
        list.Register(&DeviceObjectsHearTagged, kTagged);
        list.Register(&DeviceObjectsHearB);
        list.Register(&DeviceObjectsHearA);
        list.Register(&DeviceObjectsHearC);
        // On the second pass the log still holds what the first list's last run wrote, so it has
        // to be emptied before this run.
        DeviceObjectsHeard().clear();
        c.run();
        EXPECT_EQ(DeviceObjectsHeard(), (std::vector<std::string>{"a", "tagged", "b", "a", "c"}));

        // The first "a" goes; the later entries move up.
        list.Unregister(&DeviceObjectsHearA);
        DeviceObjectsHeard().clear();
        c.run();
        EXPECT_EQ(DeviceObjectsHeard(), (std::vector<std::string>{"tagged", "b", "a", "c"}));

        // An entry with user data is removed by the same pair of function and pointer it was
        // registered with.
        list.Unregister(&DeviceObjectsHearTagged, kTagged);
        list.Unregister(&DeviceObjectsHearA);
        list.Unregister(&DeviceObjectsHearB);
        list.Unregister(&DeviceObjectsHearC);
        EXPECT_EQ(list.GetCount(), before);
    }
    DeviceObjectsHeard().clear();
    ReleaseDeviceObjects();
    EXPECT_TRUE(DeviceObjectsHeard().empty()) << "the two lists are apart";
}

TEST_F(GfxDeviceObjectCallbacksTest, AFullListRefusesTheEntryWithTheListsMessage)
{
    for (const DeviceObjectListCase& c : kDeviceObjectLists)
    {
        SCOPED_TRACE(c.name);
        CallbackArray<>& list = c.list();
        const int before = list.GetCount();
        // Counts the test's own entries, so that the loop at the end takes out exactly those and
        // leaves entries that were there before. The same function may fill many places in the
        // list.
        int added = 0;
        while (list.GetCount() < CallbackArray<>::kMaxCallback)
        {
            ASSERT_TRUE(list.Register(&DeviceObjectsHearA));
            ++added;
        }
        // Capturing starts after the filling, so the expected single message can come from nothing
        // but the refused registration.
        LogCapture log;
        EXPECT_FALSE(list.Register(&DeviceObjectsHearB));
        EXPECT_EQ(log.Messages(), (std::vector<std::string>{"Callback registration failed. Increase kMaxCallback."}));
        EXPECT_FALSE(list.Contains(&DeviceObjectsHearB));
        for (int i = 0; i < added; ++i)
            list.Unregister(&DeviceObjectsHearA);
        EXPECT_EQ(list.GetCount(), before);
    }
}

TEST_F(GfxDeviceObjectCallbacksTest, DestroyingTheMainDeviceReleasesWhileItIsStillCurrent)
{
    // The trace is declared outside the device because the deletion is recorded in it and read
    // afterwards. The device is on the heap since DestroyMainGfxDevice deletes it.
    GfxCallTrace trace;
    GfxDevice* device = new TracingGfxDevice(kGfxRendererOpenGLCore, &trace);
    SetGfxDevice(device);
    SetExecutingGfxDevice(device);
    s_DeviceObjectsReleaseDevice = nullptr;
    GetReleaseDeviceObjectsCallbacks().Register(&NoteDeviceObjectsReleaseDevice);
    GetRecreateDeviceObjectsCallbacks().Register(&DeviceObjectsHearA);
    DestroyMainGfxDevice();
    GetReleaseDeviceObjectsCallbacks().Unregister(&NoteDeviceObjectsReleaseDevice);
    GetRecreateDeviceObjectsCallbacks().Unregister(&DeviceObjectsHearA);
    // This compares addresses; the device is already deleted here and must not be dereferenced.
    EXPECT_EQ(s_DeviceObjectsReleaseDevice, device);
    EXPECT_EQ(trace.CountCalls(1), 1) << "then deleted";
    EXPECT_TRUE(DeviceObjectsHeard().empty()) << "nothing is recreated at shutdown";

    s_DeviceObjectsReleaseDevice = nullptr;
    GetReleaseDeviceObjectsCallbacks().Register(&NoteDeviceObjectsReleaseDevice);
    DestroyMainGfxDevice();
    GetReleaseDeviceObjectsCallbacks().Unregister(&NoteDeviceObjectsReleaseDevice);
    EXPECT_EQ(s_DeviceObjectsReleaseDevice, nullptr) << "without a device there is nothing to release";
}

TEST_F(GfxDeviceObjectCallbacksTest, TheLifecycleListsAreRunByNoDeviceEvent)
{
    CallbackArray<>* const lists[] = {&GetGfxDeviceCreatedCallbacks(), &GetGfxDeviceShutdownCallbacks(),
        &GetGfxDeviceBatchDataReleaseCallbacks()};
    // The same entry goes into all three lists, so a run of any one of them by the events below
    // would leave a "c" in the log.
    for (CallbackArray<>* list : lists)
        ASSERT_TRUE(list->Register(&DeviceObjectsHearC));
    GfxCallTrace trace;
    GfxDevice* device = new TracingGfxDevice(kGfxRendererOpenGLCore, &trace);
    SetGfxDevice(device);
    SetExecutingGfxDevice(device);
    ReleaseDeviceObjects();
    RecreateDeviceObjects();
    DestroyMainGfxDevice();
    for (CallbackArray<>* list : lists)
    {
        // The entry must still be registered: the device events neither ran nor emptied the list.
        // Removing it keeps it from running in later tests.
        EXPECT_TRUE(list->Contains(&DeviceObjectsHearC));
        list->Unregister(&DeviceObjectsHearC);
    }
    EXPECT_TRUE(DeviceObjectsHeard().empty());
}
