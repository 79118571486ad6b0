#include <gtest/gtest.h>

#include "Runtime/Core/Threads/Tests/PollUntil.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Networking/Legacy/Ping.h"

namespace
{
void* RunPingOnThread(void* userData)
{
    RunPing(*static_cast<Ping*>(userData));
    return nullptr;
}
}

// The ping thread writes the result while the main thread polls it, and whichever reference goes
// last deletes the ping.
TEST(PingConcurrency, TheMainThreadPollsWhileThePingThreadMeasures)
{
    Ping* ping = new Ping("127.0.0.1");
    ping->Retain();
    Thread thread;
    thread.SetName("QueltPingTest");
    ASSERT_TRUE(thread.Run(&RunPingOnThread, ping));
    EXPECT_TRUE(PollUntil([&] { return ping->GetIsDone(); }));
    EXPECT_GE(ping->GetTime(), 0);
    EXPECT_STREQ(ping->GetIP().c_str(), "127.0.0.1");
    thread.WaitForExit();
    ping->Release();
}

TEST(PingConcurrency, TheScriptReferenceMayGoWhileThePingRuns)
{
    Ping* ping = new Ping("--help");
    ping->Retain();
    Thread thread;
    thread.SetName("QueltPingTest");
    ASSERT_TRUE(thread.Run(&RunPingOnThread, ping));
    // The worker's reference keeps it alive; its release at the end deletes it (the leak check of
    // the sanitizer run sees any ping left behind).
    ping->Release();
    thread.WaitForExit();
}
