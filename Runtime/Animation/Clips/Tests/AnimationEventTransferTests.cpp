/*
 * Checks how a list of animation events is written to bytes and read back: the exact stored form
 * in both byte orders, reading over a list that already holds events, data from an older field
 * layout, and a count larger than the stream. Footstep builds an event, FootstepBytes spells out
 * the same event by hand, and ExpectFootstep compares what was read, so the three must change
 * together when a stored field changes. The holder structs serve as the root objects that get
 * transferred.
 */
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Clips/AnimationEventTransfer.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TransferOptions.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"

namespace
{
struct EventHolder
{
    dynamic_array<AnimationEvent> events;
    static const char* GetTypeString() { return "EventHolder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(events, "m_Events");
    }
};

// An event as an older layout stored it: no message options.
struct OlderEvent
{
    // These two fields are the whole stored event; the data string, the object reference, the
    // float and the int are absent too. The struct has to stay an aggregate, because a test builds
    // it with braces.
    float time = 0.0f;
    core::string functionName{};
    static const char* GetTypeString() { return "AnimationEvent"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(functionName, "functionName");
    }
};

} // namespace

// The specialization has to sit outside the unnamed namespace, next to the primary template, and
// before the first use of the trait for OlderEvent. That is why the namespace is closed here and
// reopened for the holder.
template<>
struct IsByteRelocatable<OlderEvent> : std::true_type
{
};

namespace
{
struct OlderEventHolder
{
    dynamic_array<OlderEvent> events;
    // Type and field names repeat those of EventHolder, and OlderEvent reports itself as
    // AnimationEvent, so the stored tree describes the same object with fewer fields per event.
    static const char* GetTypeString() { return "EventHolder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(events, "m_Events");
    }
};

AnimationEvent Footstep(float time)
{
    AnimationEvent event;
    event.time = time;
    event.functionName = "Footstep";
    event.data = "left";
    event.objectReferenceParameter = -12;
    // 0.25 is exact in binary, as are the times the tests pass in, so ExpectFootstep can compare
    // floats with plain equality.
    event.floatParameter = 0.25f;
    event.intParameter = 3;
    event.messageOptions = 1;
    return event;
}

std::vector<uint8_t> FootstepBytes(bool swapped, std::initializer_list<float> times)
{
    StoredBytes bytes(swapped);
    // The list starts with its element count as 32 bits, followed by the events back to back.
    bytes.I32(int32_t(times.size()));
    for (float time : times)
    {
        // The object reference takes 12 bytes: -12 in 32 bits, then a 64-bit zero.
        bytes.Value(time).Text("Footstep").Text("left").I32(-12).Value(int64_t(0));
        bytes.Value(0.25f).I32(3).I32(1);
    }
    return bytes.Bytes();
}

void ExpectFootstep(const AnimationEvent& event, float time)
{
    EXPECT_EQ(event.time, time);
    EXPECT_EQ(event.functionName, "Footstep");
    EXPECT_EQ(event.data, "left");
    EXPECT_EQ(event.objectReferenceParameter, -12);
    EXPECT_EQ(event.floatParameter, 0.25f);
    EXPECT_EQ(event.intParameter, 3);
    EXPECT_EQ(event.messageOptions, 1);
}
} // namespace

TEST(AnimationEventTransfer, StoredFormMatchesItsFieldListInBothByteOrders)
{
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped);
        EventHolder source;
        source.events.push_back(Footstep(0.5f));
        source.events.push_back(Footstep(2.0f));
        // The expected bytes come from the hand-written layout and not from the writer, so a
        // mistake shared by writer and reader still shows up.
        const std::vector<uint8_t> expected = FootstepBytes(swapped, {0.5f, 2.0f});
        EXPECT_EQ(swapped ? WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(source)
                          : WriteStoredBytes<BinaryStreamWriteTransfer>(source),
            expected);
        EventHolder read;
        const StoredReadResult result = swapped ? ReadStoredBytes<SwappedBinaryStreamReadTransfer>(expected, read)
                                                : ReadStoredBytes<BinaryStreamReadTransfer>(expected, read);
        EXPECT_FALSE(result.outOfRange);
        ASSERT_EQ(read.events.size(), 2u);
        ExpectFootstep(read.events[0], 0.5f);
        ExpectFootstep(read.events[1], 2.0f);
    }
}

TEST(AnimationEventTransfer, ReadingReplacesTheWholeList)
{
    // Three stored events read into a list of five leave exactly the three, in every read kind.
    for (bool typeChecked : {false, true})
    {
        SCOPED_TRACE(typeChecked);
        EventHolder stored;
        for (float time : {0.0f, 1.0f, 2.0f})
            stored.events.push_back(Footstep(time));
        EventHolder read;
        // The surplus events carry time 9, a value the stored ones never have, so a leftover is
        // caught by its time as well as by the size.
        for (int i = 0; i < 5; ++i)
            read.events.push_back(Footstep(9.0f));
        if (typeChecked)
        {
            StoredObject object = StoreObject(stored);
            ReadTypeChecked(object.tree, object.bytes, read);
        }
        else
        {
            ReadStoredBytes<BinaryStreamReadTransfer>(WriteStoredBytes<BinaryStreamWriteTransfer>(stored), read);
        }
        ASSERT_EQ(read.events.size(), 3u);
        for (size_t i = 0; i < 3; ++i)
        {
            // The stored times 0, 1 and 2 equal their indices, which makes this an order check
            // too.
            ExpectFootstep(read.events[i], float(i));
        }
    }
}

TEST(AnimationEventTransfer, FieldsAnOlderLayoutLacksStartEmpty)
{
    OlderEventHolder older;
    older.events.push_back(OlderEvent{1.5f, core::string("Land")});
    StoredObject stored = StoreObject(older);
    EventHolder read;
    ReadTypeChecked(stored.tree, stored.bytes, read);
    ASSERT_EQ(read.events.size(), 1u);
    const AnimationEvent& event = read.events[0];
    EXPECT_EQ(event.time, 1.5f);
    EXPECT_EQ(event.functionName, "Land");
    EXPECT_TRUE(event.data.empty());
    EXPECT_EQ(event.objectReferenceParameter, 0);
    EXPECT_EQ(event.floatParameter, 0.0f);
    EXPECT_EQ(event.intParameter, 0);
    EXPECT_EQ(event.messageOptions, 0);
}

TEST(AnimationEventTransfer, EventCountsBeyondTheStreamAreCorruption)
{
    // An event takes at least 40 bytes: two cannot come from the 60 bytes of one event and a half.
    StoredBytes bytes(false);
    // The count promises two events, but just 15 zero words, 60 bytes, follow it.
    bytes.I32(2);
    for (int i = 0; i < 15; ++i)
        bytes.I32(0);
    EventHolder read;
    const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(bytes.Bytes(), read);
    EXPECT_TRUE(result.outOfRange);
    EXPECT_TRUE(read.events.empty()) << "no events are sized to a count the stream cannot hold";
}
