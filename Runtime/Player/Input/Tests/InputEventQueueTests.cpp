#include <gtest/gtest.h>

#include <memory>

#include "Runtime/Player/Input/InputEventQueue.h"

namespace
{
InputEvent MakeQueueTestEvent(InputEventType type, int32_t displayIndex, int32_t clickCount = 0)
{
    InputEvent event(displayIndex);
    event.type = type;
    event.clickCount = clickCount;
    return event;
}
} // namespace

TEST(InputEventQueue, UnfilledRecordsAndWindowEntriesAreNotQueued)
{
    struct Row
    {
        int64_t type;
        bool queued;
    };
    const Row rows[] = {
        {0, true}, {4, true}, {7, true}, {11, false}, {12, true}, {14, true}, {16, false}, {17, true}, {21, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(::testing::Message() << "type " << row.type);
        InputEventQueue queue;
        queue.QueueEvent(MakeQueueTestEvent(static_cast<InputEventType>(row.type), 0));
        EXPECT_EQ(queue.GetEventCount(), row.queued ? 1 : 0);
    }
}

TEST(InputEventQueue, PoppingAnEmptyQueueLeavesTheDestinationAlone)
{
    InputEventQueue queue;
    InputEvent destination("Keep", true);
    destination.clickCount = 7;
    EXPECT_FALSE(queue.PopEvent(destination));
    EXPECT_STREQ(destination.commandName, "Keep");
    EXPECT_EQ(destination.clickCount, 7);
}

TEST(InputEventQueue, RecordsComeOutInTheOrderQueuedAcrossManyAllocationSteps)
{
    InputEventQueue queue;
    constexpr int kCount = 5000;
    for (int i = 0; i < kCount; ++i)
        queue.QueueEvent(MakeQueueTestEvent(InputEventType::KeyDown, 0, i));
    EXPECT_EQ(queue.GetEventCount(), kCount);
    InputEvent popped;
    for (int i = 0; i < kCount; ++i)
    {
        ASSERT_TRUE(queue.PopEvent(popped));
        ASSERT_EQ(popped.clickCount, i);
    }
    EXPECT_FALSE(queue.PopEvent(popped));
    EXPECT_EQ(queue.GetEventCount(), 0);
}

TEST(InputEventQueue, RemovingByPositionKeepsTheOthersInOrder)
{
    InputEventQueue queue;
    for (int i = 0; i < 5; ++i)
        queue.QueueEvent(MakeQueueTestEvent(InputEventType::MouseDown, 0, i));
    queue.RemoveEvent(3);
    queue.RemoveEvent(4);  // outside the queue now: ignored
    queue.RemoveEvent(-1); // ignored
    ASSERT_EQ(queue.GetEventCount(), 4);
    const int expected[] = {0, 1, 2, 4};
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_NE(queue.GetEvent(i), nullptr);
        EXPECT_EQ(queue.GetEvent(i)->clickCount, expected[i]);
    }
    EXPECT_EQ(queue.GetEvent(4), nullptr);
    EXPECT_EQ(queue.GetEvent(-1), nullptr);
}

TEST(InputEventQueue, FindsTheNewestRecordOfADisplay)
{
    InputEventQueue queue;
    queue.QueueEvent(MakeQueueTestEvent(InputEventType::MouseDown, 0, 1));
    queue.QueueEvent(MakeQueueTestEvent(InputEventType::MouseDown, 1, 2));
    queue.QueueEvent(MakeQueueTestEvent(InputEventType::MouseUp, 0, 3));
    queue.QueueEvent(MakeQueueTestEvent(InputEventType::KeyDown, 2, 4));

    struct Row
    {
        int display;
        int expectedClickCount; // -1: none
    };
    const Row rows[] = {{0, 3}, {1, 2}, {2, 4}, {3, -1}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(::testing::Message() << "display " << row.display);
        const InputEvent* found = queue.FindLastEventForDisplay(row.display);
        if (row.expectedClickCount < 0)
        {
            EXPECT_EQ(found, nullptr);
            continue;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->clickCount, row.expectedClickCount);
    }
}

TEST(InputEventQueue, APoppedRecordOwnsItsCommandNameBeyondTheQueue)
{
    InputEvent popped;
    {
        auto queue = std::make_unique<InputEventQueue>();
        InputEvent command("Duplicate", true);
        queue->QueueEvent(command);
        command.SetCommandName("Changed");
        queue->QueueEvent(InputEvent("Left behind", false));
        ASSERT_TRUE(queue->PopEvent(popped));
        // The queue dies with a record still in it.
    }
    EXPECT_STREQ(popped.commandName, "Duplicate");
}

TEST(InputEventQueue, EndFrameEmptiesTheGlobalQueue)
{
    InputEventQueue* queue = GetInputEventQueue();
    ASSERT_NE(queue, nullptr);
    queue->QueueEvent(MakeQueueTestEvent(InputEventType::KeyDown, 0));
    queue->QueueEvent(InputEvent("Named", true));
    EXPECT_EQ(queue->GetEventCount(), 2);
    queue->EndFrame();
    EXPECT_EQ(queue->GetEventCount(), 0);
    InputEvent popped;
    EXPECT_FALSE(queue->PopEvent(popped));
}
