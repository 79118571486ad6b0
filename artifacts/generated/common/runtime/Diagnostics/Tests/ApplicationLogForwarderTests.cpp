// The log forwarder's place in the log list: asked for twice it stands there once, removed when
// absent nothing moves, and a full list refuses it with the list's message.
#include <gtest/gtest.h>

#include "artifacts/generated/common/runtime/Diagnostics/ApplicationLogForwarder.h"
#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"

namespace
{
// Does nothing when called; it exists to take up slots in the log list.
void FillerLogCallback(const LogEntry&, LogType, bool) {}

class ApplicationLogForwarderTest : public testing::Test
{
protected:
    void TearDown() override
    {
        // The callback registry outlives a single test, so a forwarder left on the list would be
        // called for the entries of later tests and upset their counts.
        SetApplicationLogForwarderDefined(false);
        EXPECT_FALSE(List().Contains(&ForwardLogToManagedCallback));
    }

    static CallbackArray<const LogEntry&, LogType, bool>& List() { return GetCallbackRegistry().logMessage; }
};

TEST_F(ApplicationLogForwarderTest, AskingTwiceLeavesOneForwarderAndRemovingAnAbsentOneChangesNothing)
{
    // Other code may already have callbacks on the list, so the test compares with this count
    // instead of expecting 0 and 1.
    const int before = List().GetCount();
    SetApplicationLogForwarderDefined(false);
    EXPECT_EQ(List().GetCount(), before);
    SetApplicationLogForwarderDefined(true);
    SetApplicationLogForwarderDefined(true);
    EXPECT_EQ(List().GetCount(), before + 1);
    EXPECT_TRUE(List().Contains(&ForwardLogToManagedCallback));
    SetApplicationLogForwarderDefined(false);
    EXPECT_EQ(List().GetCount(), before);
}

TEST_F(ApplicationLogForwarderTest, AFullListRefusesTheForwarderWithItsMessage)
{
    LogCapture capture;
    int filled = 0;
    // Fills from whatever count the list has now, and counts the fillers so that the same number
    // can be taken off again.
    while (List().GetCount() < CallbackArray<const LogEntry&, LogType, bool>::kMaxCallback)
    {
        List().Register(&FillerLogCallback);
        ++filled;
    }
    SetApplicationLogForwarderDefined(true);
    // Read while the list is still full, then checked after the fillers are gone.
    const bool added = List().Contains(&ForwardLogToManagedCallback);
    for (int i = 0; i < filled; ++i)
        List().Unregister(&FillerLogCallback);
    EXPECT_FALSE(added);
    EXPECT_TRUE(capture.Contains("Callback registration failed. Increase kMaxCallback."));
}
} // namespace
