// The queue of objects handed to the main thread: the main thread disposes at once and other
// threads queue, a drain runs the entries in the order they came, and what a disposal queues
// waits for the next drain.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "Runtime/Core/Threads/MainThreadDisposals.h"

namespace
{
std::string g_MainThreadDisposalsLog;

void MainThreadDisposalsNote(void* object)
{
    g_MainThreadDisposalsLog += *static_cast<const char*>(object);
}

char g_MainThreadDisposalsLater = 'z';

void MainThreadDisposalsNoteAndQueueAnother(void* object)
{
    MainThreadDisposalsNote(object);
    QueueMainThreadDisposal(&MainThreadDisposalsNote, &g_MainThreadDisposalsLater);
}

class MainThreadDisposals : public testing::Test
{
protected:
    void SetUp() override
    {
        DisposeQueuedOnMainThread();
        g_MainThreadDisposalsLog.clear();
    }
    void TearDown() override { DisposeQueuedOnMainThread(); }
};

// Queues from another thread: the thread sanitizer runs it too.
class MainThreadDisposalsConcurrency : public MainThreadDisposals
{
};
} // namespace

TEST_F(MainThreadDisposalsConcurrency, TheMainThreadDisposesAtOnceAndOtherThreadsQueueInOrder)
{
    char first = 'a';
    char second = 'b';
    char immediate = 'm';
    std::thread other([&] {
        DisposeOnMainThread(&MainThreadDisposalsNote, &first);
        DisposeOnMainThread(&MainThreadDisposalsNote, &second);
        DisposeOnMainThread(&MainThreadDisposalsNote, nullptr);
    });
    other.join();
    EXPECT_EQ(g_MainThreadDisposalsLog, "");
    EXPECT_EQ(GetQueuedMainThreadDisposalCount(&MainThreadDisposalsNote), 2u) << "null is never queued";
    EXPECT_EQ(GetQueuedMainThreadDisposalCount(&MainThreadDisposalsNoteAndQueueAnother), 0u);

    DisposeOnMainThread(&MainThreadDisposalsNote, &immediate);
    EXPECT_EQ(g_MainThreadDisposalsLog, "m");
    DisposeQueuedOnMainThread();
    EXPECT_EQ(g_MainThreadDisposalsLog, "mab");
    EXPECT_EQ(GetQueuedMainThreadDisposalCount(&MainThreadDisposalsNote), 0u);
}

TEST_F(MainThreadDisposals, WhatADisposalQueuesWaitsForTheNextDrain)
{
    char first = 'a';
    QueueMainThreadDisposal(&MainThreadDisposalsNoteAndQueueAnother, &first);
    DisposeQueuedOnMainThread();
    EXPECT_EQ(g_MainThreadDisposalsLog, "a");
    EXPECT_EQ(GetQueuedMainThreadDisposalCount(&MainThreadDisposalsNote), 1u);
    DisposeQueuedOnMainThread();
    EXPECT_EQ(g_MainThreadDisposalsLog, "az");
}
