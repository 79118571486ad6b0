/*
 * Drives the legacy BitStream through writes and matching reads and checks what arrives, how many
 * bits it cost and what state each side keeps. A plain stream wraps only the kit stream; a
 * delta-compressed one also takes a saved state to compare with and a new state to fill. Reads
 * must follow the order of the writes, with the same saved state and maximum deltas, since the
 * wire holds nothing to tell values apart. The last test holds the batched float run to the output
 * of single calls.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Networking/Kit/KitBitStream.h"
#include "Runtime/Networking/Legacy/BitStream.h"
#include "Runtime/Networking/Legacy/NetworkViewID.h"

namespace
{
// A delta-compressed write against a saved state and its matching read on the other side.
struct DeltaPair
{
    NetKit::BitStream wire;
    dynamic_array<uint8_t> sentState{kMemNetwork};
    dynamic_array<uint8_t> receivedState{kMemNetwork};
    // What both sides compare against. Writer and reader each fill a new state of their own, so a
    // test can check that the two come out alike.
    dynamic_array<uint8_t> saved{kMemNetwork};
};

// Lays a value out as the raw bytes a state holds for it: 4 for a float, 1 for a uint8_t. This
// does not suit a text, whose state starts with a count.
template<typename T>
dynamic_array<uint8_t> SavedStateOf(const T& value)
{
    dynamic_array<uint8_t> state(kMemNetwork);
    state.resize_uninitialized(sizeof(T));
    memcpy(state.data(), &value, sizeof(T));
    return state;
}
}

TEST(BitStream, PlainValuesRoundTripInOrder)
{
    NetKit::BitStream wire;
    {
        BitStream writer(wire, false);
        EXPECT_TRUE(writer.IsWriting());
        bool flag = true;
        char letter = 'q';
        int16_t small = -1234;
        int32_t number = -123456789;
        float real = 3.25f;
        Vector3f vector(1.0f, -2.0f, 3.5f);
        Quaternionf rotation(0.0f, 0.0f, 0.70710677f, 0.70710677f);
        NetworkViewID view = NetworkViewID::MakeSceneID(12);
        view.SetLevelPrefix(3);
        core::string text("state");
        char run[3] = {'a', 'b', 'c'};
        writer.Serialize(flag);
        writer.Serialize(letter);
        writer.Serialize(small);
        writer.Serialize(number);
        writer.Serialize(real);
        writer.Serialize(vector);
        writer.Serialize(rotation);
        writer.Serialize(view);
        writer.Serialize(text);
        writer.Serialize(run, sizeof(run));
        EXPECT_TRUE(writer.HasChanged());
    }
    BitStream reader(wire, true);
    bool flag = false;
    char letter = 0;
    int16_t small = 0;
    int32_t number = 0;
    float real = 0.0f;
    Vector3f vector;
    Quaternionf rotation;
    NetworkViewID view;
    core::string text;
    char run[3] = {};
    reader.Serialize(flag);
    reader.Serialize(letter);
    reader.Serialize(small);
    reader.Serialize(number);
    reader.Serialize(real);
    reader.Serialize(vector);
    reader.Serialize(rotation);
    reader.Serialize(view);
    reader.Serialize(text);
    reader.Serialize(run, sizeof(run));
    EXPECT_TRUE(reader.IsValid());
    EXPECT_TRUE(flag);
    EXPECT_EQ(letter, 'q');
    EXPECT_EQ(small, -1234);
    EXPECT_EQ(number, -123456789);
    EXPECT_EQ(real, 3.25f);
    EXPECT_EQ(vector.y, -2.0f);
    EXPECT_EQ(vector.z, 3.5f);
    EXPECT_EQ(rotation.w, 0.70710677f);
    EXPECT_STREQ(view.ToString().c_str(), "SceneID: 12 Level Prefix: 3");
    EXPECT_STREQ(text.c_str(), "state");
    EXPECT_EQ(std::string(run, 3), "abc");
    // Zero unread bits shows that the reads took exactly as many bits as the writes made.
    EXPECT_EQ(wire.GetNumberOfUnreadBits(), 0u);
}

TEST(BitStream, ReadsPastTheEndClearValidAndKeepTheVariable)
{
    NetKit::BitStream wire;
    BitStream reader(wire, true);
    int32_t number = 17;
    bool flag = true;
    NetworkViewID view = NetworkViewID::MakeAllocatedID(9);
    char run[2] = {'x', 'y'};
    core::string text("kept");
    // The text is read first, while the stream is still valid: after the failed integer read
    // below, it could no longer show that a text leaves the flag alone.
    reader.Serialize(text);
    EXPECT_TRUE(reader.IsValid()) << "texts never clear valid";
    EXPECT_STREQ(text.c_str(), "") << "a plain text that cannot be read is empty";
    reader.Serialize(number);
    EXPECT_FALSE(reader.IsValid());
    EXPECT_EQ(number, 17);
    reader.Serialize(flag);
    EXPECT_TRUE(flag);
    reader.Serialize(run, 2);
    EXPECT_EQ(run[0], 'x');
    // Unlike the values above, the identifier does not keep what it held before the failed read.
    reader.Serialize(view);
    EXPECT_EQ(view, NetworkViewID::Unassigned()) << "a failed compact read leaves the unassigned identifier";
}

TEST(BitStream, UnchangedValuesAgainstTheSavedStateCostOneBit)
{
    // An empty saved state compares every value against zero.
    struct Row
    {
        int32_t value;
        uint32_t bits;
        bool changed;
    };
    // Against zero, 0 costs the change bit alone; 5 costs that bit and the 32 bits of the value,
    // 33 in all.
    const Row rows[] = {{0, 1, false}, {5, 33, true}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.value);
        DeltaPair pair;
        int32_t value = row.value;
        BitStream writer(pair.wire, pair.sentState, nullptr, 0, false);
        writer.Serialize(value);
        EXPECT_EQ(pair.wire.GetNumberOfBitsUsed(), row.bits);
        EXPECT_EQ(writer.HasChanged(), row.changed);
        // The new state takes 4 bytes in both rows: an unchanged value is stored too, so the next
        // comparison finds a full state.
        ASSERT_EQ(pair.sentState.size(), 4u);

        BitStream reader(pair.wire, pair.receivedState, nullptr, 0, true);
        // Starts at -1 so that the 0 of the first row has to be put there by the read, though no
        // value bits were sent for it.
        int32_t back = -1;
        reader.Serialize(back);
        EXPECT_TRUE(reader.IsValid());
        EXPECT_EQ(back, row.value);
        ASSERT_EQ(pair.receivedState.size(), 4u);
        EXPECT_EQ(memcmp(pair.receivedState.data(), pair.sentState.data(), 4), 0);
    }

    // An unchanged view identifier and an unchanged vector against a saved state.
    DeltaPair pair;
    NetworkViewID view = NetworkViewID::MakeAllocatedID(77);
    pair.saved = SavedStateOf(view);
    BitStream writer(pair.wire, pair.sentState, pair.saved.data(), pair.saved.size(), false);
    writer.Serialize(view);
    EXPECT_EQ(pair.wire.GetNumberOfBitsUsed(), 1u);
    EXPECT_FALSE(writer.HasChanged());
    NetworkViewID other = NetworkViewID::MakeAllocatedID(78);
    BitStream second(pair.wire, pair.sentState, pair.saved.data(), pair.saved.size(), false);
    second.Serialize(other);
    // The second writer adds to the same wire: 1 bit from the unchanged identifier, then a change
    // bit and 16 bits for the compact form of 78.
    EXPECT_EQ(pair.wire.GetNumberOfBitsUsed(), 1u + 1u + 16u);
}

TEST(BitStream, FloatsWithinTheMaximumDeltaKeepTheOldValueOnBothSides)
{
    float saved = 1.0f;
    DeltaPair first;
    first.saved = SavedStateOf(saved);
    float value = 1.05f;
    BitStream writer(first.wire, first.sentState, first.saved.data(), first.saved.size(), false);
    writer.Serialize(value, 0.1f);
    EXPECT_EQ(first.wire.GetNumberOfBitsUsed(), 1u);
    EXPECT_FALSE(writer.HasChanged());
    // 1.05 is within 0.1 of the saved 1.0, so it is not sent. Keeping 1.0 ties later comparisons
    // to the value the other side has; otherwise a value creeping up by 0.05 a step would drift
    // away without being sent.
    float kept = 0.0f;
    memcpy(&kept, first.sentState.data(), 4);
    EXPECT_EQ(kept, 1.0f) << "the old value is what is saved";

    DeltaPair second;
    second.saved = SavedStateOf(kept);
    // Now 0.2 away from the kept 1.0 and so beyond the delta: the full value goes out, 1 + 32
    // bits.
    value = 1.2f;
    BitStream again(second.wire, second.sentState, second.saved.data(), second.saved.size(), false);
    again.Serialize(value, 0.1f);
    EXPECT_EQ(second.wire.GetNumberOfBitsUsed(), 33u);
    EXPECT_TRUE(again.HasChanged());
    BitStream reader(second.wire, second.receivedState, second.saved.data(), second.saved.size(), true);
    float back = 0.0f;
    reader.Serialize(back, 0.1f);
    EXPECT_EQ(back, 1.2f);
}

TEST(BitStream, BooleansCarryNoChangeBit)
{
    struct Row
    {
        uint8_t saved;
        bool value;
        bool changed;
    };
    // The value is itself one bit, so it is sent in every row and the change is found by
    // comparison alone: the third row goes from 1 to 0, costs 1 bit and counts as a change.
    const Row rows[] = {{0, true, true}, {1, true, false}, {1, false, true}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.saved) + " " + std::to_string(row.value));
        DeltaPair pair;
        pair.saved = SavedStateOf(row.saved);
        bool value = row.value;
        BitStream writer(pair.wire, pair.sentState, pair.saved.data(), pair.saved.size(), false);
        writer.Serialize(value);
        EXPECT_EQ(pair.wire.GetNumberOfBitsUsed(), 1u);
        EXPECT_EQ(writer.HasChanged(), row.changed);
        ASSERT_EQ(pair.sentState.size(), 1u);
        EXPECT_EQ(pair.sentState[0], row.value ? 1 : 0);
        BitStream reader(pair.wire, pair.receivedState, pair.saved.data(), pair.saved.size(), true);
        bool back = !row.value;
        reader.Serialize(back);
        EXPECT_EQ(back, row.value);
    }
}

TEST(BitStream, TextsUnderDeltaCompressionAreStoredOnceAndCut)
{
    DeltaPair pair;
    core::string text("changed");
    BitStream writer(pair.wire, pair.sentState, nullptr, 0, false);
    writer.Serialize(text);
    EXPECT_TRUE(writer.HasChanged());
    // A text is kept as a 4-byte count and its characters, here 4 + 7 = 11 bytes.
    ASSERT_EQ(pair.sentState.size(), 4u + 7u) << "the text is stored exactly once";
    BitStream reader(pair.wire, pair.receivedState, nullptr, 0, true);
    core::string back;
    reader.Serialize(back);
    EXPECT_STREQ(back.c_str(), "changed");
    ASSERT_EQ(pair.receivedState.size(), pair.sentState.size());
    EXPECT_EQ(memcmp(pair.receivedState.data(), pair.sentState.data(), pair.sentState.size()), 0);

    // Sent again against that state: one bit, and the state holds the text once more.
    NetKit::BitStream wire;
    dynamic_array<uint8_t> next(kMemNetwork);
    BitStream unchanged(wire, next, pair.sentState.data(), pair.sentState.size(), false);
    unchanged.Serialize(text);
    EXPECT_EQ(wire.GetNumberOfBitsUsed(), 1u);
    EXPECT_FALSE(unchanged.HasChanged());
    EXPECT_EQ(next.size(), pair.sentState.size());

    NetKit::BitStream longWire;
    // 5000 characters go in and 4095 arrive: an overlong text is cut, not refused.
    core::string longText(std::string(5000, 'z'));
    BitStream plain(longWire, false);
    plain.Serialize(longText);
    BitStream plainReader(longWire, true);
    core::string arrived;
    plainReader.Serialize(arrived);
    EXPECT_EQ(arrived.size(), 4095u);
}

TEST(BitStream, ASavedTextLongerThanTheSavedStateReadsAsEmpty)
{
    // A saved count beyond the state's end is not read past it.
    dynamic_array<uint8_t> saved(kMemNetwork);
    // Claims 1000 characters in a state of 6 bytes, of which 4 are the count and 2 are text.
    const uint32_t count = 1000;
    saved.resize_uninitialized(6);
    memcpy(saved.data(), &count, 4);
    saved[4] = 'a';
    saved[5] = 'b';
    NetKit::BitStream wire;
    dynamic_array<uint8_t> next(kMemNetwork);
    BitStream writer(wire, next, saved.data(), saved.size(), false);
    core::string empty;
    // The empty text is the probe: it can cost a single bit only if the saved text was taken as
    // empty, not as "ab".
    writer.Serialize(empty);
    EXPECT_EQ(wire.GetNumberOfBitsUsed(), 1u) << "an empty text equals the empty saved text";
}

// The run of floats gathers its bits before they reach the stream: it must give the very bits and
// kept state of one Serialize per value, wherever the run starts and whichever values changed.
TEST(BitStream, ARunOfFloatsWritesWhatOneValueAtATimeWrites)
{
    struct Case
    {
        const char* name;
        // Bits put on the wire before the run, so that it can start in the middle of a byte.
        uint32_t leadingBits;
        // Bit i set means value i differs from its saved one by more than its delta: 0x1555 marks
        // the even places 0 to 12, 0x1000 only the last of the 13.
        uint32_t changedMask;
        // How many of the 13 values the saved state holds; with 4, the other nine have no saved
        // value, and both ways of writing must treat that alike.
        size_t savedValues;
    };
    const Case cases[] = {
        {"nothing changed, byte aligned", 0, 0x0000, 13},
        {"everything changed, byte aligned", 0, 0x1FFF, 13},
        {"one changed after three bits", 3, 0x0002, 13},
        {"alternate values after seven bits", 7, 0x1555, 13},
        {"the last value only after five bits", 5, 0x1000, 13},
        {"a saved state shorter than the run", 1, 0x0081, 4},
        {"no saved state", 6, 0x0000, 0},
    };
    float deltas[13];
    float saved[13];
    for (int i = 0; i < 13; ++i)
    {
        // Every third value allows no difference at all, the others 1e-4, so both kinds of
        // comparison occur within one run.
        deltas[i] = i % 3 == 0 ? 0.0f : 1e-4f;
        saved[i] = 0.5f * float(i) - 2.0f;
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        float values[13];
        // An unchanged value is moved by half its delta. Where the delta is not 0 it thus differs
        // from the saved value, and the kept state shows whether the old or the new one was
        // stored.
        for (int i = 0; i < 13; ++i)
            // Changed values with busy low bits, so that a misplaced bit anywhere shows.
            values[i] = (c.changedMask >> i) & 1 ? saved[i] + 0.1f + float(i) / 7.0f : saved[i] + deltas[i] * 0.5f;
        dynamic_array<uint8_t> savedState(kMemNetwork);
        savedState.resize_uninitialized(c.savedValues * sizeof(float));
        if (c.savedValues != 0)
            memcpy(savedState.data(), saved, c.savedValues * sizeof(float));

        NetKit::BitStream oneWire;
        NetKit::BitStream runWire;
        for (uint32_t bit = 0; bit < c.leadingBits; ++bit)
        {
            // Both wires get the same leading pattern, so they can be compared whole from their
            // first byte.
            oneWire.WriteBit(bit % 2 == 0);
            runWire.WriteBit(bit % 2 == 0);
        }
        dynamic_array<uint8_t> oneState(kMemNetwork);
        dynamic_array<uint8_t> runState(kMemNetwork);
        BitStream one(oneWire, oneState, savedState.data(), savedState.size(), false);
        for (int i = 0; i < 13; ++i)
        {
            float value = values[i];
            one.Serialize(value, deltas[i]);
        }
        float runValues[13];
        memcpy(runValues, values, sizeof(values));
        BitStream run(runWire, runState, savedState.data(), savedState.size(), false);
        run.Serialize(runValues, deltas, 13);

        ASSERT_EQ(runWire.GetNumberOfBitsUsed(), oneWire.GetNumberOfBitsUsed());
        EXPECT_EQ(memcmp(runWire.GetData(), oneWire.GetData(), runWire.GetNumberOfBytesUsed()), 0);
        ASSERT_EQ(runState.size(), oneState.size());
        EXPECT_EQ(memcmp(runState.data(), oneState.data(), runState.size()), 0);
        EXPECT_EQ(run.HasChanged(), one.HasChanged());

        // And the far side reads the run back value by value.
        runWire.SetReadOffset(c.leadingBits);
        dynamic_array<uint8_t> readState(kMemNetwork);
        BitStream reader(runWire, readState, savedState.data(), savedState.size(), true);
        float back[13] = {};
        reader.Serialize(back, deltas, 13);
        EXPECT_TRUE(reader.IsValid());
        // States are compared, not the inputs: a value within its delta is read back as the saved
        // one, so `back` need not equal `values`.
        EXPECT_EQ(memcmp(readState.data(), runState.data(), runState.size()), 0);
    }
}
