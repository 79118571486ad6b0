#pragma once
// The body of a user packet, after its header and acknowledgement block, in both protocol
// revisions: writers that lay items into a caller's buffer and parsers that take a received body
// apart, checking every length against what is left before they read. Any thread.
//
// Current revision, in packet order: all-cost items, plain and combined messages, then at most
// one reliable block (0xFF, its length, a 16-bit sequence, then its inner items up to the end).
// Older revision: blocks of channel id, a length word (bit 15: combined) counting the whole
// block, then the payload.
#include <cstddef>
#include <cstdint>

/// Leads a combined message of the current revision.
constexpr uint8_t kCombinedMessageMarker = 0xFE;
/// Leads the reliable block of the current revision.
constexpr uint8_t kReliableBlockMarker = 0xFF;
/// The largest value a length field holds.
constexpr uint16_t kMaxLengthFieldValue = 0x7FFF;

/// 1 for values below 128, else 2.
inline size_t LengthFieldSize(uint16_t value)
{
    return value < 128 ? 1 : 2;
}
/// Writes a value of at most 32767: one byte below 128, else two big-endian with bit 15 set.
size_t WriteLengthField(uint8_t* out, uint16_t value);
/// Reads a length field from at most `available` bytes (the two-byte form whenever bit 7 of the
/// first byte is set); false when it is cut off.
bool ReadLengthField(const uint8_t* data, size_t available, uint16_t* value, size_t* fieldSize);

struct ReliableBlockItem
{
    uint8_t channelId;
    bool combined;
    /// The QoS header and data, as OnMessage gets them.
    const uint8_t* data;
    uint16_t length;
};

/// Walks the items of a reliable block whose layout the parser has checked; stops at anything cut off.
class ReliableBlockItems
{
public:
    ReliableBlockItems(const uint8_t* items, size_t length) : m_Items(items), m_Length(length) {}
    bool Next(ReliableBlockItem* item);

private:
    const uint8_t* m_Items;
    size_t m_Length;
    size_t m_Position = 0;
};

/// Receives the items a parser finds. Data pointers point into the parsed body.
class UserPacketVisitor
{
public:
    virtual ~UserPacketVisitor() = default;
    /// A reliable block of the current revision, its inner items' bytes (read them with
    /// ReliableBlockItems): true accepts it (its inner items follow), false skips it whole (a
    /// duplicate, out of the window, or messages the receiver could not keep: the sender resends
    /// what was not accepted).
    virtual bool OnReliableBlock(uint16_t sequence, const uint8_t* items, size_t length) = 0;
    /// A message: its QoS header and data (for a combined one, the QoS header and the
    /// sub-messages). False stops the parse quietly (no record left to hold it).
    virtual bool OnMessage(uint8_t channelId, bool combined, const uint8_t* data, uint16_t length) = 0;
};

enum UserPacketParseResult : uint8_t
{
    kUserPacketParsed,
    /// A length that runs past the body, a cut-off field or a stray byte: error 5, the connection
    /// is closed.
    kUserPacketMalformed,
    /// A message for a channel the connection does not have: error 5, closed.
    kUserPacketUnknownChannel,
    /// The visitor stopped it.
    kUserPacketStopped,
};

/// Parses a current-revision body. Channel ids above `highestChannel` are refused. The layout is
/// checked whole before the first item is visited, so a malformed body delivers nothing. Prints
/// the protocol warning of each refusal.
UserPacketParseResult ParseUserPacketBodyRevision2(const uint8_t* body, size_t length, uint8_t highestChannel, UserPacketVisitor& visitor);
/// Parses an older-revision body.
UserPacketParseResult ParseUserPacketBodyRevision0(const uint8_t* body, size_t length, uint8_t highestChannel, UserPacketVisitor& visitor);

/// A piece of bytes a writer copies.
struct ByteRun
{
    const uint8_t* data;
    uint16_t length;
};

/// Current revision: channel id, length (QoS header plus data), QoS header, data. Each writer
/// returns the bytes written, or 0 when the item does not fit in `capacity` or its length field.
size_t WriteMessageItem(uint8_t* out, size_t capacity, uint8_t channelId, ByteRun qosHeader, ByteRun data);
/// 0xFE, channel id, length, QoS header, then each sub-message with its own length field.
size_t WriteCombinedItem(uint8_t* out, size_t capacity, uint8_t channelId, ByteRun qosHeader, const ByteRun* parts, size_t partCount);
/// Channel id, length (2 plus data), the reliable sequence, data.
size_t WriteAllCostItem(uint8_t* out, size_t capacity, uint8_t channelId, uint16_t sequence, ByteRun data);
/// 0xFF, length (2 plus the inner items), the reliable sequence, the inner items.
size_t WriteReliableBlock(uint8_t* out, size_t capacity, uint16_t sequence, ByteRun innerItems);

/// Older revision: channel id, length word of the whole block (bit 15 when combined), the
/// reliable sequence when `reliable`, the QoS header, the payload.
size_t WriteRevision0Block(uint8_t* out, size_t capacity, uint8_t channelId, bool combined, bool reliable, uint16_t sequence,
    ByteRun qosHeader, ByteRun payload);

/// Calls `part(data, length)` for each sub-message of a combined message's payload (after its
/// QoS header). The current revision gives each part a length field; the older one a byte, or two
/// big-endian bytes when the configuration allows combined messages of 256 bytes or more. False
/// when the sizes do not add up to the payload (the message is malformed); parts before the fault
/// were already visited.
template <typename PartFunction>
bool ForEachCombinedPart(const uint8_t* payload, size_t length, bool revision0, bool wideRevision0Lengths, PartFunction&& part);

#include "Runtime/Networking/Transport/Packets/UserPacketFormat.inl"
