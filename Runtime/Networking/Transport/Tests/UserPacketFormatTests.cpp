/*
 * Checks the byte layout that the user packet writers and parsers share, by writing items into
 * stack buffers, parsing them back through a recording visitor and comparing what arrives.
 * Hand-written bodies cover what the writers would not produce: cut-off lengths, nested blocks and
 * missing channels. The parsers call the visitor, whose return values steer them: refusing a block
 * skips its messages, and refusing to go on stops the parse. Combined items arrive whole and are
 * split in a second step by ForEachCombinedPart. Both the current layout and the older revision 0
 * layout are exercised.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Networking/Transport/Packets/UserPacketFormat.h"

namespace
{
using Bytes = std::vector<uint8_t>;

// One delivered item. The bytes are copied out of the packet buffer, so the tests can compare them
// without depending on the parser's pointers.
struct SeenMessage
{
    uint8_t channelId;
    bool combined;
    Bytes data;
};

// Records what the parser reports and answers with preset values: acceptBlocks for a reliable
// block, stopAfter for the number of messages taken before asking the parser to stop.
class RecordingVisitor : public UserPacketVisitor
{
public:
    // Walks the block's items before answering, which shows that the channels inside a block can
    // be read even when the block is then refused. The sequence and channels are therefore
    // recorded for refused blocks too.
    bool OnReliableBlock(uint16_t sequence, const uint8_t* items, size_t length) override
    {
        blocks.push_back(sequence);
        std::vector<uint8_t> channels;
        ReliableBlockItems walk(items, length);
        ReliableBlockItem item;
        while (walk.Next(&item))
            channels.push_back(item.channelId);
        blockChannels.push_back(channels);
        return acceptBlocks;
    }
    bool OnMessage(uint8_t channelId, bool combined, const uint8_t* data, uint16_t length) override
    {
        messages.push_back({channelId, combined, Bytes(data, data + length)});
        // The message is stored before the count is compared, so stopAfter = 1 records the first
        // message and then returns false. The message that triggers the stop still counts as
        // delivered.
        return messages.size() < stopAfter;
    }

    std::vector<uint16_t> blocks;
    std::vector<std::vector<uint8_t>> blockChannels;
    std::vector<SeenMessage> messages;
    bool acceptBlocks = true;
    // The largest size_t is a count no test reaches, so by default the visitor does not stop the
    // parse.
    size_t stopAfter = SIZE_MAX;
};

// The run points into the vector, which must stay alive and unresized while the run is used. The
// size is narrowed to 16 bits, so inputs must stay below 65536 bytes.
ByteRun AsByteRun(const Bytes& bytes)
{
    return {bytes.data(), uint16_t(bytes.size())};
}

// Gives a repeatable pattern that differs by seed, so swapped or shifted payloads fail the
// comparison. Values wrap at 256; Filled(3, 4) is 4, 11, 18.
Bytes Filled(size_t size, uint8_t seed)
{
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(seed + i * 7);
    return bytes;
}
}

TEST(TransportUserPacketFormat, LengthFieldsTakeOneByteBelow128AndTwoWithTheFlagAbove)
{
    struct Row
    {
        uint16_t value;
        Bytes bytes;
    };
    // The values sit on the edges of the encoding. 127 is the last to fit one byte. 300 is 0x012C,
    // so the high byte 0x01 gains bit 7 and becomes 0x81, followed by 0x2C. 32767 uses all 15
    // value bits and is the largest a flagged pair can hold.
    const Row rows[] = {{0, {0}}, {127, {0x7F}}, {128, {0x80, 0x80}}, {300, {0x81, 0x2C}}, {32767, {0xFF, 0xFF}}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.value);
        uint8_t out[2];
        ASSERT_EQ(WriteLengthField(out, row.value), row.bytes.size());
        EXPECT_EQ(Bytes(out, out + row.bytes.size()), row.bytes);
        EXPECT_EQ(LengthFieldSize(row.value), row.bytes.size());
        uint16_t value = 0;
        size_t size = 0;
        ASSERT_TRUE(ReadLengthField(row.bytes.data(), row.bytes.size(), &value, &size));
        EXPECT_EQ(value, row.value);
        EXPECT_EQ(size, row.bytes.size());
    }
    // The writer would encode 5 in one byte, but the reader must also take the longer form: with
    // bit 7 masked off, 0x80 0x05 gives 0 * 256 + 5.
    const uint8_t twoByteSmall[2] = {0x80, 0x05};
    uint16_t value = 0;
    size_t size = 0;
    ASSERT_TRUE(ReadLengthField(twoByteSmall, 2, &value, &size)) << "bit 7 means two bytes, whatever the value";
    EXPECT_EQ(value, 5);
    EXPECT_EQ(size, 2u);
    // The flag promises a second byte, so one available byte is a failure and not a short value.
    // With zero bytes available, even the first must not be read.
    EXPECT_FALSE(ReadLengthField(twoByteSmall, 1, &value, &size));
    EXPECT_FALSE(ReadLengthField(twoByteSmall, 0, &value, &size));
}

TEST(TransportUserPacketFormat, ACurrentRevisionPacketSplitsBackIntoItsItems)
{
    const Bytes allCost = Filled(10, 1);
    const Bytes plain127 = Filled(127, 2);
    const Bytes plain128 = Filled(128, 3);
    const Bytes partA = Filled(3, 4);
    const Bytes partB = Filled(200, 5);
    const Bytes partC = Filled(1, 6);
    const Bytes reliableA = Filled(20, 7);
    const Bytes reliableB = Filled(5, 8);
    const uint8_t sequenceByte[1] = {0x42};

    // Items are appended back to back: each writer gets the space still left and returns the bytes
    // it wrote. A writer that refused would return 0 and leave its item out, which the message
    // count below would catch.
    uint8_t packet[2000];
    size_t used = 0;
    used += WriteAllCostItem(packet + used, sizeof(packet) - used, 4, 0x1234, AsByteRun(allCost));
    const size_t plainStart = used;
    used += WriteMessageItem(packet + used, sizeof(packet) - used, 0, {nullptr, 0}, AsByteRun(plain127));
    EXPECT_EQ(packet[plainStart + 1], 127) << "127 data bytes: one length byte";
    const size_t secondStart = used;
    used += WriteMessageItem(packet + used, sizeof(packet) - used, 0, {nullptr, 0}, AsByteRun(plain128));
    // 128 is the first length needing two bytes: 0x80 is the flag with a zero high part, and the
    // second 0x80 is the low byte, 128.
    EXPECT_EQ(packet[secondStart + 1], 0x80);
    EXPECT_EQ(packet[secondStart + 2], 0x80);
    const ByteRun parts[3] = {AsByteRun(partA), AsByteRun(partB), AsByteRun(partC)};
    used += WriteCombinedItem(packet + used, sizeof(packet) - used, 2, {sequenceByte, 1}, parts, 3);
    // The reliable messages are first written as ordinary items into their own buffer, 22 + 7 = 29
    // bytes, and then wrapped, because the block's header carries the length of everything inside
    // it.
    uint8_t inner[64];
    size_t innerUsed = WriteMessageItem(inner, sizeof(inner), 1, {nullptr, 0}, AsByteRun(reliableA));
    innerUsed += WriteMessageItem(inner + innerUsed, sizeof(inner) - innerUsed, 3, {nullptr, 0}, AsByteRun(reliableB));
    used += WriteReliableBlock(packet + used, sizeof(packet) - used, 0xBEEF, {inner, uint16_t(innerUsed)});

    RecordingVisitor visitor;
    // The third argument is the highest channel accepted, not a count: channel 4 is used by the
    // all-cost item and passes with a limit of 4.
    ASSERT_EQ(ParseUserPacketBodyRevision2(packet, used, 4, visitor), kUserPacketParsed);
    EXPECT_EQ(visitor.blocks, (std::vector<uint16_t>{0xBEEF})) << "one sequence number for both reliable messages";
    EXPECT_EQ(visitor.blockChannels, (std::vector<std::vector<uint8_t>>{{1, 3}})) << "the receiver sees a block's messages before accepting it";
    // Six deliveries: the all-cost item, two plain messages, the combined item as one, and the two
    // reliable messages unwrapped from their block.
    ASSERT_EQ(visitor.messages.size(), 6u);
    // The sequence 0x1234 travels high byte first and is handed over as part of the data, so the
    // receiver has to strip it.
    Bytes allCostWire = {0x12, 0x34};
    allCostWire.insert(allCostWire.end(), allCost.begin(), allCost.end());
    EXPECT_EQ(visitor.messages[0].data, allCostWire) << "the all-cost sequence leads its data";
    EXPECT_EQ(visitor.messages[1].data, plain127);
    EXPECT_EQ(visitor.messages[2].data, plain128);
    EXPECT_TRUE(visitor.messages[3].combined);
    EXPECT_EQ(visitor.messages[3].channelId, 2);
    EXPECT_EQ(visitor.messages[4].data, reliableA);
    EXPECT_EQ(visitor.messages[5].channelId, 3);

    const SeenMessage& combined = visitor.messages[3];
    EXPECT_EQ(combined.data[0], 0x42) << "one sequence byte for the whole combined item";
    std::vector<Bytes> split;
    // The parser leaves the sequence byte in front of the parts, so splitting starts one byte in.
    // What remains is 1 + 3, 2 + 200 and 1 + 1 bytes, 208 in all, the 200-byte part needing a
    // two-byte length.
    EXPECT_TRUE(ForEachCombinedPart(combined.data.data() + 1, combined.data.size() - 1, false, false,
        [&](const uint8_t* data, uint16_t length) { split.emplace_back(data, data + length); }));
    EXPECT_EQ(split, (std::vector<Bytes>{partA, partB, partC}));
}

// Contrasts the visitor's two refusals: turning down a block still ends in kUserPacketParsed,
// while returning false from OnMessage ends in kUserPacketStopped.
TEST(TransportUserPacketFormat, ARefusedReliableBlockIsSkippedWhole)
{
    uint8_t inner[16];
    const Bytes data = Filled(4, 9);
    const size_t innerUsed = WriteMessageItem(inner, sizeof(inner), 0, {nullptr, 0}, AsByteRun(data));
    uint8_t packet[32];
    const size_t used = WriteReliableBlock(packet, sizeof(packet), 7, {inner, uint16_t(innerUsed)});
    RecordingVisitor visitor;
    visitor.acceptBlocks = false;
    EXPECT_EQ(ParseUserPacketBodyRevision2(packet, used, 0, visitor), kUserPacketParsed);
    EXPECT_EQ(visitor.blocks.size(), 1u);
    EXPECT_TRUE(visitor.messages.empty()) << "a duplicate block's messages are not delivered twice";

    RecordingVisitor stopping;
    stopping.stopAfter = 1;
    // Two identical plain messages without a block. Only the first may arrive, since the visitor's
    // false has to take effect before the second.
    uint8_t two[32];
    size_t twoUsed = WriteMessageItem(two, sizeof(two), 0, {nullptr, 0}, AsByteRun(data));
    twoUsed += WriteMessageItem(two + twoUsed, sizeof(two) - twoUsed, 0, {nullptr, 0}, AsByteRun(data));
    EXPECT_EQ(ParseUserPacketBodyRevision2(two, twoUsed, 0, stopping), kUserPacketStopped);
    EXPECT_EQ(stopping.messages.size(), 1u);
}

TEST(TransportUserPacketFormat, MalformedCurrentRevisionBodiesAreRefusedWithTheirWarnings)
{
    struct Row
    {
        const char* name;
        Bytes body;
        UserPacketParseResult result;
        const char* warning;
    };
    const char* malformed = "Warning: this packet is not well formed. Possible hack attack, connection will be closed. \n";
    // Block lengths count the two sequence bytes. In {0xFF, 2, 0, 1, 0, 1, 5} the block is just
    // sequence 1, and 0, 1, 5 is a plain message after it. In the row with length 4, the inner
    // item {0, 3} claims three bytes that exist in the body but lie beyond the block, so it is
    // refused: the block's end is the limit, not the body's.
    const Row rows[] = {
        {"a stray last byte", {0, 1, 9, 0}, kUserPacketMalformed, malformed},
        {"a length past the end", {0, 5, 1, 2}, kUserPacketMalformed, malformed},
        {"a two-byte length cut off", {0, 0x80}, kUserPacketMalformed, malformed},
        {"a block without its sequence", {0xFF, 1, 0}, kUserPacketMalformed, malformed},
        {"a block longer than the body", {0xFF, 9, 0, 1, 0, 1, 5}, kUserPacketMalformed, malformed},
        {"a block followed by a message", {0xFF, 2, 0, 1, 0, 1, 5}, kUserPacketParsed, nullptr},
        {"two blocks back to back, as a resend leaves them", {0xFF, 4, 0, 1, 0, 0, 0xFF, 4, 0, 2, 1, 0}, kUserPacketParsed, nullptr},
        {"a block inside a block", {0xFF, 6, 0, 1, 0xFF, 2, 0, 2}, kUserPacketMalformed, malformed},
        {"a block that ends inside its inner item", {0xFF, 4, 0, 1, 0, 3, 5, 5, 5}, kUserPacketMalformed, malformed},
        {"a combined marker with one byte behind it", {0xFE, 0}, kUserPacketMalformed,
            "Warning: this packet is not well formed. Possible hack attack, connection will be closed.\n"},
        {"a combined item for a missing channel", {0xFE, 3, 1, 0}, kUserPacketUnknownChannel,
            "Warning: Received packet contains message for non-existing channel {3}. Possible hack attack, connection will be closed.\n"},
        {"a message for a missing channel", {7, 0}, kUserPacketUnknownChannel, "non-existing channel {7}"},
        {"a good message before a bad length", {0, 1, 9, 1, 7, 0}, kUserPacketMalformed, malformed},
        {"a good message before a missing channel", {0, 1, 9, 5, 0}, kUserPacketUnknownChannel, "non-existing channel {5}"},
        {"an empty body", {}, kUserPacketParsed, nullptr},
        {"an empty message", {1, 0}, kUserPacketParsed, nullptr},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        RecordingVisitor visitor;
        ConsoleCapture console;
        EXPECT_EQ(ParseUserPacketBodyRevision2(row.body.data(), row.body.size(), 2, visitor), row.result);
        if (row.result != kUserPacketParsed)
        {
            // The rows that begin with a good message prove that the whole body is checked before
            // the first OnMessage; a parser that delivered as it went would already have handed
            // over the 9.
            EXPECT_TRUE(visitor.messages.empty()) << "a malformed packet delivers nothing";
        }
        if (row.warning != nullptr)
        {
            // A substring search, because some rows give only the part of the warning that names
            // the channel.
            EXPECT_NE(console.Text().find(row.warning), std::string::npos) << console.Text();
        }
        else
            EXPECT_TRUE(console.Text().empty());
    }
}

// The older layout has a three-byte header, channel and 16-bit length word, and that length
// includes the header itself. The first block is 3 + 2 sequence + 3 QoS + 6 data = 14 bytes.
TEST(TransportUserPacketFormat, OlderRevisionBlocksCountTheirWholeLength)
{
    const Bytes payload = Filled(6, 3);
    const uint8_t qos[3] = {9, 0, 1};
    uint8_t packet[64];
    size_t used = WriteRevision0Block(packet, sizeof(packet), 1, false, true, 0x0102, {qos, 3}, AsByteRun(payload));
    ASSERT_EQ(used, 3u + 2 + 3 + 6);
    EXPECT_EQ(packet[1], 0);
    EXPECT_EQ(packet[2], 14);
    const Bytes parts = {2, 'a', 'b', 1, 'c'};
    used += WriteRevision0Block(packet + used, sizeof(packet) - used, 0, true, false, 0, {nullptr, 0}, AsByteRun(parts));
    // The second block starts at offset 14. Its length is 3 + 5 = 8, which leaves the high byte
    // clear apart from the combined flag.
    EXPECT_EQ(packet[14 + 1], 0x80) << "bit 15 marks a combined block";

    RecordingVisitor visitor;
    ASSERT_EQ(ParseUserPacketBodyRevision0(packet, used, 1, visitor), kUserPacketParsed);
    ASSERT_EQ(visitor.messages.size(), 2u);
    // The 14 bytes less the three-byte header; the parser does not separate the sequence and QoS
    // bytes from the data.
    EXPECT_EQ(visitor.messages[0].data.size(), 11u) << "sequence, QoS header and data";
    EXPECT_TRUE(visitor.messages[1].combined);
    std::vector<Bytes> split;
    EXPECT_TRUE(ForEachCombinedPart(visitor.messages[1].data.data(), visitor.messages[1].data.size(), true, false,
        [&](const uint8_t* data, uint16_t length) { split.emplace_back(data, data + length); }));
    EXPECT_EQ(split, (std::vector<Bytes>{{'a', 'b'}, {'c'}}));

    struct Row
    {
        const char* name;
        Bytes body;
        UserPacketParseResult result;
    };
    // A length word below 3 cannot even cover its own header, so 2 is refused, whereas 3 is an
    // empty block, used here to reach the channel check. In the last row the first block is
    // complete, yet nothing is delivered because the second claims 9 bytes with 3 left.
    const Row rows[] = {
        {"length word 2", {0, 0, 2, 0}, kUserPacketMalformed},
        {"exactly the bytes left", {0, 0, 4, 0xAA}, kUserPacketParsed},
        {"one byte more than left", {0, 0, 5, 0xAA}, kUserPacketMalformed},
        {"two bytes left", {0, 0}, kUserPacketMalformed},
        {"a missing channel", {5, 0, 3}, kUserPacketUnknownChannel},
        {"a good block before a bad one", {0, 0, 4, 0xAA, 0, 0, 9}, kUserPacketMalformed},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        RecordingVisitor rowVisitor;
        ConsoleCapture console;
        EXPECT_EQ(ParseUserPacketBodyRevision0(row.body.data(), row.body.size(), 1, rowVisitor), row.result);
        if (row.result != kUserPacketParsed)
        {
            EXPECT_TRUE(rowVisitor.messages.empty());
        }
    }
}

TEST(TransportUserPacketFormat, CombinedPartsMustAddUpToThePayload)
{
    struct Row
    {
        const char* name;
        Bytes payload;
        bool revision0;
        bool wide;
        bool valid;
        size_t parts;
    };
    // {2, 1, 2, 0} is a two-byte part and then an empty part, which still counts, hence 2. Unlike
    // the packet parsers, the splitter reports parts as it goes: {1, 9, 0x80} hands over the 9
    // before the cut-off length makes it return false. Wide lengths take two bytes, so {0, 2, 1,
    // 2} is one part of two bytes.
    const Row rows[] = {
        {"exact", {2, 1, 2, 0}, false, false, true, 2},
        {"a part past the end", {3, 1, 2}, false, false, false, 0},
        {"a cut-off two-byte length", {1, 9, 0x80}, false, false, false, 1},
        {"older revision wide lengths", {0, 2, 1, 2}, true, true, true, 1},
        {"older revision wide length cut off", {0}, true, true, false, 0},
        {"empty", {}, false, false, true, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        size_t parts = 0;
        EXPECT_EQ(ForEachCombinedPart(row.payload.data(), row.payload.size(), row.revision0, row.wide, [&](const uint8_t*, uint16_t) { ++parts; }),
            row.valid);
        EXPECT_EQ(parts, row.parts);
    }
}

// Ten data bytes need 1 + 1 + 10 = 12 as a plain message, so 11 is refused and 12 fits exactly.
// The other forms carry more overhead, for example 3 + 10 = 13 for a revision 0 block, and must
// return 0 for the same 12 bytes.
TEST(TransportUserPacketFormat, WritersRefuseWhatDoesNotFit)
{
    const Bytes data = Filled(10, 1);
    uint8_t out[12];
    EXPECT_EQ(WriteMessageItem(out, 11, 0, {nullptr, 0}, AsByteRun(data)), 0u);
    EXPECT_EQ(WriteMessageItem(out, 12, 0, {nullptr, 0}, AsByteRun(data)), 12u);
    EXPECT_EQ(WriteAllCostItem(out, 12, 0, 1, AsByteRun(data)), 0u);
    EXPECT_EQ(WriteReliableBlock(out, 12, 1, AsByteRun(data)), 0u);
    EXPECT_EQ(WriteRevision0Block(out, 12, 0, false, false, 0, {nullptr, 0}, AsByteRun(data)), 0u);
    const ByteRun parts[1] = {AsByteRun(data)};
    EXPECT_EQ(WriteCombinedItem(out, 12, 0, {nullptr, 0}, parts, 1), 0u);
}
