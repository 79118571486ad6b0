/*
 * Packs a network view identifier into 16 or 32 bits of a bit stream and reads it back, and also
 * builds and prints identifiers. FormOf picks the smallest form whose fields hold the numbers; the
 * fit test, the bit count and Write all go by its answer, so they agree. Read makes no such
 * choice: the leading bits tell it which form follows. The field widths therefore stand in FormOf,
 * Write and Read and must change together.
 */
#include "Runtime/Networking/Legacy/NetworkViewID.h"

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Networking/Kit/KitBitStream.h"

namespace
{
// A field of the compact form: its whole low bytes first (each most significant bit first), then
// its remaining high bits.
void WriteCompactField(NetKit::BitStream& stream, uint32_t value, uint32_t bits)
{
    // With 10 bits, 1000 (0x3E8) goes out as the byte 0xE8, then the two bits 11.
    uint32_t written = 0;
    for (; written + 8 <= bits; written += 8)
        stream.Write(static_cast<uint8_t>(value >> written));
    const uint32_t rest = bits - written;
    if (rest != 0)
    {
        // The mask drops whatever lies above the field. The bits sit at the low end of the byte,
        // where ReadCompactField looks for them.
        const uint8_t high = static_cast<uint8_t>((value >> written) & ((1u << rest) - 1u));
        stream.WriteBits(&high, rest);
    }
}

// The caller checked that the bits remain.
uint32_t ReadCompactField(NetKit::BitStream& stream, uint32_t bits)
{
    uint32_t value = 0;
    uint32_t read = 0;
    for (; read + 8 <= bits; read += 8)
    {
        uint8_t byte = 0;
        stream.Read(byte);
        value |= static_cast<uint32_t>(byte) << read;
    }
    const uint32_t rest = bits - read;
    if (rest != 0)
    {
        uint8_t high = 0;
        stream.ReadBits(&high, rest);
        value |= static_cast<uint32_t>(high) << read;
    }
    return value;
}

enum CompactForm
{
    kNoForm,
    kShortScene,
    kLongScene,
    kShortAllocated,
    kLongAllocated,
};

CompactForm FormOf(const NetworkViewID& identifier)
{
    // Anything but kAllocated takes a scene form. The limits are the field widths: 10 and 4 bits
    // in the short form, 14 and 15 in the long one, so number 1024 with prefix 3 already needs the
    // long form.
    if (identifier.type != NetworkViewID::kAllocated)
    {
        if (identifier.id <= 1023 && identifier.levelPrefix <= 15)
            return kShortScene;
        if (identifier.id <= 16383 && identifier.levelPrefix <= 32767)
            return kLongScene;
        return kNoForm;
    }
    // The level prefix of an allocated identifier is neither tested nor written, so Read gives it
    // back as 0. The limits are 14 and 29 bits.
    if (identifier.id <= 16383)
        return kShortAllocated;
    if (identifier.id <= 536870911)
        return kLongAllocated;
    return kNoForm;
}
}

NetworkViewID NetworkViewID::MakeSceneID(uint32_t number)
{
    NetworkViewID identifier;
    identifier.type = kScene;
    identifier.id = number;
    return identifier;
}

NetworkViewID NetworkViewID::MakeAllocatedID(uint32_t number)
{
    NetworkViewID identifier;
    identifier.id = number;
    return identifier;
}

core::string NetworkViewID::ToString() const
{
    char text[128];
    if (type == kScene)
        FormatToBufferVariadic(text, sizeof(text), "SceneID: %u Level Prefix: %u", id, levelPrefix);
    else
        FormatToBufferVariadic(text, sizeof(text), "AllocatedID: %u", id);
    return core::string(text);
}

bool NetworkViewID::CanWriteCompact() const
{
    return FormOf(*this) != kNoForm;
}

uint32_t NetworkViewID::CompactBitCount() const
{
    // Two leading bits plus 4 + 10 or 14, or three leading bits plus 15 + 14 or 29.
    switch (FormOf(*this))
    {
        case kShortScene:
        case kShortAllocated:
            return 16;
        case kLongScene:
        case kLongAllocated:
            return 32;
        case kNoForm:
            break;
    }
    return 0;
}

void NetworkViewID::Write(NetKit::BitStream& stream) const
{
    // The first bit tells long from short and the last leading bit allocated from scene. A long
    // form has a reserved bit between them, written as 0.
    switch (FormOf(*this))
    {
        case kShortScene:
            stream.WriteBit(false);
            stream.WriteBit(false);
            WriteCompactField(stream, levelPrefix, 4);
            WriteCompactField(stream, id, 10);
            break;
        case kLongScene:
            stream.WriteBit(true);
            stream.WriteBit(false);
            stream.WriteBit(false);
            WriteCompactField(stream, levelPrefix, 15);
            WriteCompactField(stream, id, 14);
            break;
        case kShortAllocated:
            stream.WriteBit(false);
            stream.WriteBit(true);
            WriteCompactField(stream, id, 14);
            break;
        case kLongAllocated:
            stream.WriteBit(true);
            stream.WriteBit(false);
            stream.WriteBit(true);
            WriteCompactField(stream, id, 29);
            break;
        case kNoForm:
            break;
    }
}

bool NetworkViewID::Read(NetKit::BitStream& stream)
{
    *this = NetworkViewID();
    if (stream.GetNumberOfUnreadBits() < 16)
        return false;
    bool bit = false;
    stream.ReadBit(bit);
    bool isLong = false;
    if (bit)
    {
        bool reserved = false;
        stream.ReadBit(reserved);
        // Two bits are gone by now, so 30 more make up the 32 of a long form. The type is not set
        // before this test, which keeps the identifier all zero when the message is too short.
        if (stream.GetNumberOfUnreadBits() < (reserved ? 62u : 30u))
            return false;
        if (reserved)
        {
            // The reserved wide form carries nothing this side knows how to read.
            bool allocated = false;
            stream.ReadBit(allocated);
            type = allocated ? kAllocated : kScene;
            return true;
        }
        isLong = true;
    }
    bool allocated = false;
    stream.ReadBit(allocated);
    type = allocated ? kAllocated : kScene;
    if (allocated)
        id = ReadCompactField(stream, isLong ? 29 : 14);
    else
    {
        levelPrefix = ReadCompactField(stream, isLong ? 15 : 4);
        id = ReadCompactField(stream, isLong ? 14 : 10);
    }
    return true;
}
