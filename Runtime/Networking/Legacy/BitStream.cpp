/*
 * Reads or writes a run of values over a kit bit stream through one set of Serialize calls, with
 * the direction fixed at construction. Without a new state, values travel in full. With one, a
 * scalar or text is compared with its copy in the saved state: a 0 bit tells the reader to use
 * that copy, a 1 bit is followed by the value, and the result is appended to the new state. The
 * saved bytes carry no tags, only a cursor walks them, so both ends must make the same calls in
 * the same order from equal saved states.
 */
#include "Runtime/Networking/Legacy/BitStream.h"

#include <cmath>
#include <cstring>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Networking/Kit/KitBitStream.h"
#include "Runtime/Networking/Kit/StringCompressor.h"
#include "Runtime/Networking/Legacy/NetworkViewID.h"

namespace
{
// The kit's stream form of each scalar type.
void WriteValue(NetKit::BitStream& stream, char value)
{
    stream.Write(static_cast<uint8_t>(value));
}
// The bit pattern travels unsigned: -2 goes out as 65534, and the matching ReadValue casts it back
// to -2.
void WriteValue(NetKit::BitStream& stream, int16_t value)
{
    stream.Write(static_cast<uint16_t>(value));
}
void WriteValue(NetKit::BitStream& stream, int32_t value)
{
    stream.Write(value);
}
void WriteValue(NetKit::BitStream& stream, float value)
{
    stream.Write(value);
}
void WriteValue(NetKit::BitStream& stream, const NetworkViewID& value)
{
    value.Write(stream);
}
// The caller's value is assigned only after the read succeeds, so a failed read leaves it as it
// was.
bool ReadValue(NetKit::BitStream& stream, char& value)
{
    uint8_t byte;
    if (!stream.Read(byte))
        return false;
    value = static_cast<char>(byte);
    return true;
}
bool ReadValue(NetKit::BitStream& stream, int16_t& value)
{
    uint16_t bits;
    if (!stream.Read(bits))
        return false;
    value = static_cast<int16_t>(bits);
    return true;
}
bool ReadValue(NetKit::BitStream& stream, int32_t& value)
{
    return stream.Read(value);
}
bool ReadValue(NetKit::BitStream& stream, float& value)
{
    return stream.Read(value);
}
bool ReadValue(NetKit::BitStream& stream, NetworkViewID& value)
{
    return value.Read(stream);
}

template<typename T>
bool IsUnchanged(const T& value, const T& old, float)
{
    return value == old;
}
// Being no template, this overload wins for floats; other types compare exactly and ignore the
// tolerance. A NaN on either side fails the <= test, so it counts as changed and is sent.
bool IsUnchanged(const float& value, const float& old, float maximumDelta)
{
    return std::fabs(value - old) <= maximumDelta;
}
}

BitStream::BitStream(NetKit::BitStream& stream, bool reading) : m_Stream(stream), m_Reading(reading)
{
}

// Both buffers are held by pointer and must outlive the stream. They must not be the same storage,
// since appending to newState can move its bytes while savedState is still being read. A null
// savedState counts as size 0, which makes every old value zero or empty.
BitStream::BitStream(NetKit::BitStream& stream, dynamic_array<uint8_t>& newState, const uint8_t* savedState, size_t savedSize,
    bool reading)
    : m_Stream(stream), m_Reading(reading), m_SavedState(savedState), m_SavedSize(savedState != nullptr ? savedSize : 0),
      m_NewState(&newState)
{
}

// Takes the next old value and moves the cursor even when too few bytes remain, in which case the
// result is zero. The position can therefore pass m_SavedSize, and testing that first keeps the
// unsigned subtraction from wrapping.
template<typename T>
T BitStream::NextSaved()
{
    T value{};
    if (m_SavedPosition <= m_SavedSize && m_SavedSize - m_SavedPosition >= sizeof(T))
        memcpy(&value, m_SavedState + m_SavedPosition, sizeof(T));
    m_SavedPosition += sizeof(T);
    return value;
}

template<typename T>
void BitStream::AppendNew(const T& value)
{
    const size_t start = m_NewState->size();
    m_NewState->resize_uninitialized(start + sizeof(T));
    memcpy(m_NewState->data() + start, &value, sizeof(T));
}

template<typename T>
void BitStream::SerializeScalar(T& value, float maximumDelta)
{
    if (m_NewState == nullptr)
    {
        if (m_Reading)
        {
            if (!ReadValue(m_Stream, value))
                m_Valid = false;
        }
        else
        {
            WriteValue(m_Stream, value);
            m_Changed = true;
        }
        return;
    }
    // Taken before the direction is known, because reader and writer must both step over the old
    // value.
    const T old = NextSaved<T>();
    if (m_Reading)
    {
        bool sent = false;
        if (!m_Stream.ReadBit(sent))
        {
            m_Valid = false;
            value = old;
        }
        else if (sent)
        {
            if (!ReadValue(m_Stream, value))
                m_Valid = false;
        }
        else
            value = old;
        // Appended after a failed read too, so that the values behind it keep their offsets in the
        // new state.
        AppendNew(value);
        return;
    }
    if (IsUnchanged(value, old, maximumDelta))
    {
        m_Stream.WriteBit(false);
        // Keeps the old value rather than the current one, so slow drift adds up until it is sent.
        // With a tolerance of 0.5 and 10.0 saved, 10.3 sends a 0 bit and 10.0 stays; a later 10.6
        // differs by 0.6 and goes out.
        AppendNew(old);
        return;
    }
    m_Stream.WriteBit(true);
    WriteValue(m_Stream, value);
    AppendNew(value);
    m_Changed = true;
}

// A bool is its own single bit with no flag before it, since a flag would cost as much as the
// value. The saved copy, one byte, serves only to decide m_Changed.
void BitStream::Serialize(bool& value)
{
    if (m_Reading)
    {
        bool bit = value;
        if (m_Stream.ReadBit(bit))
            value = bit;
        else
            m_Valid = false;
        if (m_NewState != nullptr)
        {
            // The result is dropped; the call only moves the cursor past this bool's byte.
            NextSaved<uint8_t>();
            AppendNew<uint8_t>(value ? 1 : 0);
        }
        return;
    }
    m_Stream.WriteBit(value);
    if (m_NewState == nullptr)
    {
        m_Changed = true;
        return;
    }
    const uint8_t old = NextSaved<uint8_t>();
    if (old != (value ? 1 : 0))
        m_Changed = true;
    AppendNew<uint8_t>(value ? 1 : 0);
}

void BitStream::Serialize(char& value)
{
    SerializeScalar(value, 0.0f);
}

void BitStream::Serialize(int16_t& value)
{
    SerializeScalar(value, 0.0f);
}

void BitStream::Serialize(int32_t& value)
{
    SerializeScalar(value, 0.0f);
}

void BitStream::Serialize(float& value, float maximumDelta)
{
    SerializeScalar(value, maximumDelta);
}

void BitStream::Serialize(Vector3f& value, float maximumDelta)
{
    float values[3] = {value.x, value.y, value.z};
    const float deltas[3] = {maximumDelta, maximumDelta, maximumDelta};
    Serialize(values, deltas, 3);
    value = Vector3f(values[0], values[1], values[2]);
}

// Components are compared as plain numbers, so a flip from q to -q, though the same rotation, is
// sent when it exceeds the tolerance.
void BitStream::Serialize(Quaternionf& value, float maximumDelta)
{
    float values[4] = {value.x, value.y, value.z, value.w};
    const float deltas[4] = {maximumDelta, maximumDelta, maximumDelta, maximumDelta};
    Serialize(values, deltas, 4);
    value = Quaternionf(values[0], values[1], values[2], values[3]);
}

void BitStream::Serialize(float* values, const float* maximumDeltas, size_t count)
{
    // Only delta writing is batched. The reader takes the same bits through SerializeScalar, so
    // WriteDeltaFloats must keep its order of flag, then value.
    if (!m_Reading && m_NewState != nullptr)
    {
        WriteDeltaFloats(values, maximumDeltas, count);
        return;
    }
    for (size_t i = 0; i < count; ++i)
        SerializeScalar(values[i], maximumDeltas[i]);
}

// Makes the comparison of WriteDeltaFloats without moving the cursor or writing. It answers false
// when the saved state cannot cover all the values: three floats need 12 bytes left.
bool BitStream::WouldSendNothing(const float* values, const float* maximumDeltas, size_t count) const
{
    if (m_Reading || m_NewState == nullptr || m_SavedPosition > m_SavedSize ||
        m_SavedSize - m_SavedPosition < count * sizeof(float))
        return false;
    const uint8_t* saved = m_SavedState + m_SavedPosition;
    for (size_t i = 0; i < count; ++i)
    {
        float old;
        memcpy(&old, saved + i * sizeof(float), sizeof(float));
        if (!IsUnchanged(values[i], old, maximumDeltas[i]))
            return false;
    }
    return true;
}

// Every view sends this each frame: the flag and value bits gather in one word and reach the kit
// stream 32 at a time, and the new state grows once, rather than a stream call and a resize per value.
void BitStream::WriteDeltaFloats(const float* values, const float* maximumDeltas, size_t count)
{
    const size_t start = m_NewState->size();
    m_NewState->resize_uninitialized(start + count * sizeof(float));
    // Stays valid through the loop because the new state is not resized again.
    uint8_t* kept = m_NewState->data() + start;
    uint64_t pending = 0;
    uint32_t pendingBits = 0;
    // Appends bits at the low end, oldest highest. At most 31 bits wait between calls, so adding
    // 32 gives 63 and fits the word. For three floats where only the first changed, 1 + 32 bits
    // write one full word and leave 1 bit; two 0 flags make it 3, which go out as the tail.
    auto push = [&](uint32_t bits, uint32_t bitCount) {
        pending = (pending << bitCount) | bits;
        pendingBits += bitCount;
        if (pendingBits >= 32)
        {
            pendingBits -= 32;
            m_Stream.Write(static_cast<uint32_t>(pending >> pendingBits));
            pending &= (uint64_t(1) << pendingBits) - 1;
        }
    };
    for (size_t i = 0; i < count; ++i)
    {
        const float old = NextSaved<float>();
        const float value = values[i];
        if (IsUnchanged(value, old, maximumDeltas[i]))
        {
            push(0, 1);
            memcpy(kept + i * sizeof(float), &old, sizeof(float));
            continue;
        }
        uint32_t bits;
        memcpy(&bits, &value, sizeof(bits));
        push(1, 1);
        push(bits, 32);
        memcpy(kept + i * sizeof(float), &value, sizeof(float));
        m_Changed = true;
    }
    while (pendingBits >= 8)
    {
        pendingBits -= 8;
        m_Stream.Write(static_cast<uint8_t>(pending >> pendingBits));
    }
    if (pendingBits > 0)
    {
        // The waiting bits, 1 to 7 of them, are the lowest in this byte; those above may be bits
        // already written, so only pendingBits of them count.
        const uint8_t tail = static_cast<uint8_t>(pending);
        m_Stream.WriteBits(&tail, pendingBits, true);
    }
}

void BitStream::Serialize(NetworkViewID& value)
{
    if (m_NewState == nullptr)
    {
        if (m_Reading)
        {
            if (!value.Read(m_Stream))
                m_Valid = false;
        }
        else
        {
            value.Write(m_Stream);
            m_Changed = true;
        }
        return;
    }
    // The saved form is the three fields in order, as the identifier lies in memory.
    static_assert(sizeof(NetworkViewID) == 12, "a saved view identifier is 12 bytes");
    // Compared with == and saved as raw bytes, while the stream carries the form of the
    // identifier's own Write and Read.
    SerializeScalar(value, 0.0f);
}

// Saved text is a 4-byte length and then the characters without a terminator, so "abc" takes 7
// bytes. With nothing saved the length reads as 0 and the cursor is already past the end, which
// gives an empty text.
void BitStream::ReadSavedText(core::string& text)
{
    const uint32_t length = NextSaved<uint32_t>();
    const size_t start = m_SavedPosition;
    m_SavedPosition += length;
    if (start <= m_SavedSize && length <= m_SavedSize - start)
        text.assign(reinterpret_cast<const char*>(m_SavedState + start), length);
    else
        text.clear();
}

void BitStream::AppendNewText(const core::string& text)
{
    AppendNew(static_cast<uint32_t>(text.size()));
    const size_t start = m_NewState->size();
    m_NewState->resize_uninitialized(start + text.size());
    if (!text.empty())
        memcpy(m_NewState->data() + start, text.c_str(), text.size());
}

void BitStream::Serialize(core::string& value)
{
    if (m_NewState == nullptr)
    {
        if (m_Reading)
        {
            // Text that cannot be decoded becomes empty here, and m_Valid is not touched.
            if (!NetKit::StringCompressor::DecodeString(value, m_Stream))
                value.clear();
        }
        else
        {
            NetKit::StringCompressor::EncodeString(value.c_str(), value.size(), m_Stream);
            m_Changed = true;
        }
        return;
    }
    core::string old;
    ReadSavedText(old);
    if (m_Reading)
    {
        bool sent = false;
        // Decoding into a separate string keeps a failed decode from leaving partial text in
        // value; the old text is used instead.
        core::string decoded;
        if (m_Stream.ReadBit(sent) && sent && NetKit::StringCompressor::DecodeString(decoded, m_Stream))
            value = decoded;
        else
            value = old;
        AppendNewText(value);
        return;
    }
    // What arrives is the text cut as the compressor cuts it, so that is what both sides keep.
    core::string sentText(value.c_str(), value.size() < NetKit::StringCompressor::kMaximumLength
            ? value.size() : NetKit::StringCompressor::kMaximumLength);
    // Because the cut text is compared, a change only beyond kMaximumLength costs one 0 bit and
    // leaves m_Changed alone.
    if (sentText.size() == old.size() && memcmp(sentText.c_str(), old.c_str(), old.size()) == 0)
    {
        m_Stream.WriteBit(false);
        AppendNewText(old);
        return;
    }
    m_Stream.WriteBit(true);
    NetKit::StringCompressor::EncodeString(sentText.c_str(), sentText.size(), m_Stream);
    AppendNewText(sentText);
    m_Changed = true;
}

// Raw bytes bypass the saved and new states in both modes and always travel in full. The count is
// not sent, so both ends must pass the same one.
void BitStream::Serialize(void* bytes, size_t count)
{
    if (m_Reading)
    {
        if (!m_Stream.ReadBytes(bytes, count))
            m_Valid = false;
        return;
    }
    m_Stream.WriteBytes(bytes, count);
    m_Changed = true;
}
