/*
 * Takes received user packet bodies apart and lays out the items of outgoing ones. Each parse
 * entry point runs its walk twice over the same bytes: first without a visitor, to check the
 * layout and print a warning for a refusal, then with the visitor, to hand out pointers into the
 * body. The body must therefore stay unchanged until the parse returns. Writers work out the full
 * size before they store a byte, so a refused item returns 0 and leaves the buffer untouched.
 * All-cost items and reliable blocks are written as ordinary message items whose QoS header is the
 * sequence.
 */
#include "Runtime/Networking/Transport/Packets/UserPacketFormat.h"

#include <cstring>

#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Networking/Transport/Packets/WireBytes.h"

namespace
{
// Called only in the layout pass, so a refused packet prints one warning.
UserPacketParseResult UserPacketMalformed()
{
    PrintConsole("Warning: this packet is not well formed. Possible hack attack, connection will be closed. \n");
    return kUserPacketMalformed;
}

UserPacketParseResult UserPacketUnknownChannel(uint8_t channelId)
{
    PrintConsole("Warning: Received packet contains message for non-existing channel {%d}. Possible hack attack, connection will be closed.\n",
        channelId);
    return kUserPacketUnknownChannel;
}

// The length test lets an empty run carry a null pointer, which memcpy may not be given even for
// zero bytes. Returns the distance the caller's position moves.
size_t UserPacketCopy(uint8_t* out, ByteRun run)
{
    if (run.length != 0)
        memcpy(out, run.data, run.length);
    return run.length;
}
}

size_t WriteLengthField(uint8_t* out, uint16_t value)
{
    if (value < 128)
    {
        out[0] = uint8_t(value);
        return 1;
    }
    // 300 is 0x012C and travels as 0x81 0x2C. The mask would silently drop bit 15 of a larger
    // value, so the item writers bound their lengths first.
    StoreBigEndian16(out, uint16_t(0x8000u | (value & kMaxLengthFieldValue)));
    return 2;
}

// Advance by `fieldSize`, not by LengthFieldSize of the value: 0x80 0x05 is accepted and reads as
// 5 in two bytes. Both outputs stay untouched on false.
bool ReadLengthField(const uint8_t* data, size_t available, uint16_t* value, size_t* fieldSize)
{
    if (available == 0)
        return false;
    if ((data[0] & 0x80) == 0)
    {
        *value = data[0];
        *fieldSize = 1;
        return true;
    }
    if (available < 2)
        return false;
    *value = uint16_t(LoadBigEndian16(data) & kMaxLengthFieldValue);
    *fieldSize = 2;
    return true;
}

namespace
{
// One walk serves both passes: without a visitor it only checks the layout (every reliable block
// counted as accepted, so that its inner items are checked too); with one it visits the items of
// a layout already checked.
UserPacketParseResult UserPacketWalkRevision2(const uint8_t* body, size_t length, uint8_t highestChannel, UserPacketVisitor* visitor)
{
    size_t position = 0;
    // While inside an accepted block, its items end where the block does: a resend appends whole
    // blocks to a packet, so several may follow each other.
    size_t end = length;
    // Set while the items of an accepted block are walked; another block marker met then makes the
    // packet malformed, so blocks cannot nest.
    bool insideBlock = false;
    while (position < length)
    {
        // Every length is checked against `left`, so position lands exactly on the block's end and
        // cannot step over it. A block without inner items (0xFF 0x02 and a sequence) gets here on
        // the very next round, if more bytes follow.
        if (position == end)
        {
            end = length;
            insideBlock = false;
        }
        const size_t left = end - position;
        const uint8_t* item = body + position;
        // The shortest item has two bytes, a channel id and a zero length, so a single byte left
        // over cannot start one.
        if (left == 1)
            return visitor == nullptr ? UserPacketMalformed() : kUserPacketMalformed;
        uint16_t itemLength = 0;
        size_t fieldSize = 0;
        if (item[0] == kReliableBlockMarker)
        {
            // The order of the tests matters: the lengths mean something only once the field was
            // read, and a field that was read fits in `left - 1`, so the last subtraction cannot
            // wrap. The minimum of 2 covers the sequence loaded next.
            if (insideBlock || !ReadLengthField(item + 1, left - 1, &itemLength, &fieldSize) || itemLength < 2 ||
                itemLength > left - 1 - fieldSize)
                return visitor == nullptr ? UserPacketMalformed() : kUserPacketMalformed;
            const uint16_t sequence = LoadBigEndian16(item + 1 + fieldSize);
            const size_t inner = 1 + fieldSize + 2;
            if (visitor == nullptr || visitor->OnReliableBlock(sequence, item + inner, size_t(itemLength) - 2u))
            {
                // Taken from the block's start, so it must be computed before position moves on to
                // the inner items.
                end = position + 1 + fieldSize + itemLength;
                insideBlock = true;
                position += inner; // the inner items follow as ordinary items
            }
            else
            {
                position += 1 + fieldSize + itemLength;
            }
            continue;
        }
        // Bytes in front of the length field: the channel id alone, or the combined marker and the
        // channel id.
        size_t prefix = 1;
        bool combined = false;
        if (item[0] == kCombinedMessageMarker)
        {
            if (left < 3)
            {
                // This text lacks the space that UserPacketMalformed prints before the newline, so
                // calling that instead would change the log line.
                if (visitor == nullptr)
                    PrintConsole("Warning: this packet is not well formed. Possible hack attack, connection will be closed.\n");
                return kUserPacketMalformed;
            }
            prefix = 2;
            combined = true;
        }
        const uint8_t channelId = item[prefix - 1];
        // Tested before the length, so an item with both a bad channel and a bad length counts as
        // an unknown channel.
        if (channelId > highestChannel)
            return visitor == nullptr ? UserPacketUnknownChannel(channelId) : kUserPacketUnknownChannel;
        if (!ReadLengthField(item + prefix, left - prefix, &itemLength, &fieldSize) || itemLength > left - prefix - fieldSize)
            return visitor == nullptr ? UserPacketMalformed() : kUserPacketMalformed;
        // Messages visited before a stop stay delivered; only the rest of the body is left out.
        if (visitor != nullptr && !visitor->OnMessage(channelId, combined, item + prefix + fieldSize, itemLength))
            return kUserPacketStopped;
        position += prefix + fieldSize + itemLength;
    }
    return kUserPacketParsed;
}

// Revision 0 has no block marker, so OnReliableBlock is never called from here. A sequence that
// WriteRevision0Block put in reaches OnMessage as the first two data bytes.
UserPacketParseResult UserPacketWalkRevision0(const uint8_t* body, size_t length, uint8_t highestChannel, UserPacketVisitor* visitor)
{
    size_t position = 0;
    while (position < length)
    {
        const size_t left = length - position;
        const uint8_t* block = body + position;
        if (left < 3)
            return visitor == nullptr ? UserPacketMalformed() : kUserPacketMalformed;
        const uint16_t word = LoadBigEndian16(block + 1);
        const uint16_t blockLength = uint16_t(word & kMaxLengthFieldValue);
        // The length counts its own three header bytes: 02 00 05 AA BB is channel 2 with two
        // payload bytes, and 80 05 in the word would make it combined. A length of 0 would keep
        // the loop in place, and 1 or 2 would wrap the payload length below.
        if (blockLength < 3 || blockLength > left)
            return visitor == nullptr ? UserPacketMalformed() : kUserPacketMalformed;
        if (block[0] > highestChannel)
            return visitor == nullptr ? UserPacketUnknownChannel(block[0]) : kUserPacketUnknownChannel;
        if (visitor != nullptr && !visitor->OnMessage(block[0], (word & 0x8000u) != 0, block + 3, uint16_t(blockLength - 3)))
            return kUserPacketStopped;
        position += blockLength;
    }
    return kUserPacketParsed;
}
}

// False means either the end or a cut-off item; `item` is then left as it was. Channel ids are not
// checked here.
bool ReliableBlockItems::Next(ReliableBlockItem* item)
{
    if (m_Position >= m_Length)
        return false;
    const uint8_t* at = m_Items + m_Position;
    const size_t prefix = at[0] == kCombinedMessageMarker ? 2 : 1;
    uint16_t itemLength = 0;
    size_t fieldSize = 0;
    // The first test guarantees a byte after the prefix, which keeps both the read of the channel
    // id and the subtractions in range.
    if (prefix >= m_Length - m_Position || !ReadLengthField(at + prefix, m_Length - m_Position - prefix, &itemLength, &fieldSize) ||
        itemLength > m_Length - m_Position - prefix - fieldSize)
    {
        // Jumping to the end makes every later call return false too.
        m_Position = m_Length;
        return false;
    }
    item->channelId = at[prefix - 1];
    item->combined = prefix == 2;
    item->data = at + prefix + fieldSize;
    item->length = itemLength;
    m_Position += prefix + fieldSize + itemLength;
    return true;
}

// A packet that is malformed anywhere delivers nothing: the layout is checked whole first.
UserPacketParseResult ParseUserPacketBodyRevision2(const uint8_t* body, size_t length, uint8_t highestChannel, UserPacketVisitor& visitor)
{
    const UserPacketParseResult layout = UserPacketWalkRevision2(body, length, highestChannel, nullptr);
    if (layout != kUserPacketParsed)
        return layout;
    // The second walk prints nothing.
    return UserPacketWalkRevision2(body, length, highestChannel, &visitor);
}

UserPacketParseResult ParseUserPacketBodyRevision0(const uint8_t* body, size_t length, uint8_t highestChannel, UserPacketVisitor& visitor)
{
    const UserPacketParseResult layout = UserPacketWalkRevision0(body, length, highestChannel, nullptr);
    if (layout != kUserPacketParsed)
        return layout;
    return UserPacketWalkRevision0(body, length, highestChannel, &visitor);
}

size_t WriteMessageItem(uint8_t* out, size_t capacity, uint8_t channelId, ByteRun qosHeader, ByteRun data)
{
    // Summed as size_t, since two 16-bit lengths can exceed 65535 and would wrap to a small value
    // that passes the check.
    const size_t inner = size_t(qosHeader.length) + data.length;
    if (inner > kMaxLengthFieldValue)
        return 0;
    // A 2-byte header and 200 data bytes give an inner length of 202, a two-byte length field and
    // 205 bytes in all.
    const size_t size = 1 + LengthFieldSize(uint16_t(inner)) + inner;
    if (out == nullptr || size > capacity)
        return 0;
    size_t position = 0;
    out[position++] = channelId;
    position += WriteLengthField(out + position, uint16_t(inner));
    position += UserPacketCopy(out + position, qosHeader);
    position += UserPacketCopy(out + position, data);
    return position;
}

size_t WriteCombinedItem(uint8_t* out, size_t capacity, uint8_t channelId, ByteRun qosHeader, const ByteRun* parts, size_t partCount)
{
    size_t inner = qosHeader.length;
    for (size_t i = 0; i < partCount; ++i)
    {
        if (parts[i].length > kMaxLengthFieldValue)
            return 0;
        // The item's length includes each part's own length field: a 2-byte header with parts of 5
        // and 200 bytes gives 2 + 6 + 202 = 210, and 214 bytes in all.
        inner += LengthFieldSize(parts[i].length) + parts[i].length;
    }
    if (inner > kMaxLengthFieldValue)
        return 0;
    const size_t size = 2 + LengthFieldSize(uint16_t(inner)) + inner;
    if (out == nullptr || size > capacity)
        return 0;
    size_t position = 0;
    out[position++] = kCombinedMessageMarker;
    out[position++] = channelId;
    position += WriteLengthField(out + position, uint16_t(inner));
    position += UserPacketCopy(out + position, qosHeader);
    for (size_t i = 0; i < partCount; ++i)
    {
        position += WriteLengthField(out + position, parts[i].length);
        position += UserPacketCopy(out + position, parts[i]);
    }
    return position;
}

namespace
{
// An all-cost item and a reliable block share one layout: a lead byte (the channel id, or the
// block marker), the length of the sequence and data, the sequence, the data.
size_t UserPacketWriteSequenced(uint8_t* out, size_t capacity, uint8_t lead, uint16_t sequence, ByteRun data)
{
    uint8_t sequenceBytes[2];
    StoreBigEndian16(sequenceBytes, sequence);
    // The sequence takes two bytes of the length field's range, so at most 32765 data bytes fit.
    return WriteMessageItem(out, capacity, lead, {sequenceBytes, 2}, data);
}
}

// The parser has no case of its own for this item: it arrives at OnMessage as a plain message
// whose data starts with the sequence.
size_t WriteAllCostItem(uint8_t* out, size_t capacity, uint8_t channelId, uint16_t sequence, ByteRun data)
{
    return UserPacketWriteSequenced(out, capacity, channelId, sequence, data);
}

size_t WriteReliableBlock(uint8_t* out, size_t capacity, uint16_t sequence, ByteRun innerItems)
{
    return UserPacketWriteSequenced(out, capacity, kReliableBlockMarker, sequence, innerItems);
}

size_t WriteRevision0Block(uint8_t* out, size_t capacity, uint8_t channelId, bool combined, bool reliable, uint16_t sequence,
    ByteRun qosHeader, ByteRun payload)
{
    const size_t size = 3 + (reliable ? 2 : 0) + size_t(qosHeader.length) + payload.length;
    if (out == nullptr || size > capacity || size > kMaxLengthFieldValue)
        return 0;
    out[0] = channelId;
    // Size is at most 0x7FFF here, so bit 15 is free for the flag: a combined, reliable block with
    // no QoS header and 4 payload bytes has size 9 and the word 0x8009.
    StoreBigEndian16(out + 1, uint16_t(size | (combined ? 0x8000u : 0)));
    size_t position = 3;
    if (reliable)
    {
        StoreBigEndian16(out + position, sequence);
        position += 2;
    }
    position += UserPacketCopy(out + position, qosHeader);
    position += UserPacketCopy(out + position, payload);
    return position;
}
