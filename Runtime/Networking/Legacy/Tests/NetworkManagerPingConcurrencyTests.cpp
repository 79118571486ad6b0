// The network manager's ping queue: one measurement at a time on the ping thread, in the order
// they were registered, while the main thread runs the manager's update and polls the pings.
#include <gtest/gtest.h>

#include "Runtime/Core/Threads/Tests/PollUntil.h"
#include "Runtime/Networking/Legacy/NetworkManager.h"
#include "Runtime/Networking/Legacy/Ping.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"

namespace
{
NetworkManager* MakeManager()
{
    EnsureAllClassesRegistered();
    return static_cast<NetworkManager*>(CreateObjectOfType(NetworkManager::GetClassTypeRecord()));
}
}

TEST(NetworkManagerPingConcurrency, RegisteredPingsRunOneAtATimeInTheirOrder)
{
    NetworkManager* manager = MakeManager();
    // The middle one is refused before any program runs, so it ends quickly between the others.
    Ping* pings[] = {new Ping("127.0.0.1"), new Ping("--help"), new Ping("127.0.0.1")};
    for (Ping* ping : pings)
        manager->RegisterPing(ping);
    EXPECT_EQ(manager->GetQueuedPingCount(), 2u) << "the first started at once";
    bool inOrder = true;
    EXPECT_TRUE(PollUntil([&] {
        manager->NetworkUpdate();
        const bool done[] = {pings[0]->GetIsDone(), pings[1]->GetIsDone(), pings[2]->GetIsDone()};
        inOrder = inOrder && (!done[1] || done[0]) && (!done[2] || done[1]);
        return done[0] && done[1] && done[2];
    }));
    EXPECT_TRUE(inOrder) << "a ping finished before one registered earlier";
    EXPECT_GE(pings[0]->GetTime(), 0);
    EXPECT_EQ(pings[1]->GetTime(), -1);
    EXPECT_GE(pings[2]->GetTime(), 0);
    EXPECT_EQ(manager->GetQueuedPingCount(), 0u);
    DestroyObjectInstance(manager);
    for (Ping* ping : pings)
        ping->Release();
}

TEST(NetworkManagerPingConcurrency, AManagerThatGoesReleasesItsQueueAndWaitsForTheRunningPing)
{
    NetworkManager* manager = MakeManager();
    Ping* running = new Ping("127.0.0.1");
    Ping* queued = new Ping("127.0.0.1");
    manager->RegisterPing(running);
    manager->RegisterPing(queued);
    DestroyObjectInstance(manager);
    EXPECT_TRUE(running->GetIsDone()) << "the ping thread was waited for";
    EXPECT_FALSE(queued->GetIsDone()) << "a queued ping never starts";
    EXPECT_EQ(queued->GetTime(), -1);
    // The scripts' references are the last: the sanitizer's leak check sees any other left.
    running->Release();
    queued->Release();
}
