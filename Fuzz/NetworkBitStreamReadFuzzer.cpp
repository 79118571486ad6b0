// The legacy networking's serialization stream reads received datagrams: a run of values read from
// arbitrary bytes, with or without delta compression against an arbitrary saved state, never reads
// past the datagram or the saved state, stays invalid once a read came up short, keeps texts within
// what the string form carries and records every value's new state; and whatever it read in full,
// written again by the same stream, reads back as the same values, and the reading side keeps the
// same new state as the writing side.
//
// Input: [flags] [count] [count kind bytes] ([saved length, 16-bit little-endian] [saved bytes] when
// flags bit 0 asks for delta compression) [datagram]. A kind byte % kKindCount picks the value type.
// Run with QUELT_FUZZ_WRITE_SEEDS=<folder> the target writes its seeds there, from datagrams the
// stream's own writer produced.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzTransfers.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Networking/Kit/KitBitStream.h"
#include "Runtime/Networking/Kit/StringCompressor.h"
#include "Runtime/Networking/Legacy/BitStream.h"
#include "Runtime/Networking/Legacy/NetworkViewID.h"

namespace
{
enum ValueKind : uint8_t
{
    kBool,
    kChar,
    kShort,
    kInt,
    kFloat,
    kVector,
    kQuaternion,
    kViewID,
    kText,
    kRawBytes,
    kKindCount
};

constexpr uint8_t kFlagDelta = 1;
constexpr size_t kRawByteCount = 5;

struct Value
{
    ValueKind kind = kBool;
    bool boolean = false;
    char character = 0;
    int16_t shortValue = 0;
    int32_t intValue = 0;
    float floatValue = 0.0f;
    Vector3f vector = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf quaternion = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    NetworkViewID viewID;
    core::string text;
    uint8_t raw[kRawByteCount] = {};
};

// What each kind adds to the new state under delta compression.
size_t StateSize(const Value& value)
{
    switch (value.kind)
    {
        case kBool:
        case kChar:
            return 1;
        case kShort:
            return 2;
        case kInt:
        case kFloat:
            return 4;
        case kVector:
            return 12;
        case kQuaternion:
            return 16;
        case kViewID:
            return sizeof(NetworkViewID);
        case kText:
            return 4 + value.text.size();
        case kRawBytes:
        case kKindCount:
            break;
    }
    return 0;
}

void SerializeValue(BitStream& stream, Value& value)
{
    switch (value.kind)
    {
        case kBool: stream.Serialize(value.boolean); break;
        case kChar: stream.Serialize(value.character); break;
        case kShort: stream.Serialize(value.shortValue); break;
        case kInt: stream.Serialize(value.intValue); break;
        case kFloat: stream.Serialize(value.floatValue); break;
        case kVector: stream.Serialize(value.vector); break;
        case kQuaternion: stream.Serialize(value.quaternion); break;
        case kViewID: stream.Serialize(value.viewID); break;
        case kText: stream.Serialize(value.text); break;
        case kRawBytes: stream.Serialize(value.raw, kRawByteCount); break;
        case kKindCount: break;
    }
}

// Bit for bit, so that a NaN read equals itself; or equal as numbers, since delta compression takes
// -0 for an unchanged +0.
bool SameFloats(const float* a, const float* b, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (memcmp(&a[i], &b[i], sizeof(float)) != 0 && !(a[i] == b[i]))
            return false;
    return true;
}

bool SameValue(const Value& a, const Value& b)
{
    if (a.kind != b.kind)
        return false;
    switch (a.kind)
    {
        case kBool: return a.boolean == b.boolean;
        case kChar: return a.character == b.character;
        case kShort: return a.shortValue == b.shortValue;
        case kInt: return a.intValue == b.intValue;
        case kFloat: return SameFloats(&a.floatValue, &b.floatValue, 1);
        case kVector: return SameFloats(&a.vector.x, &b.vector.x, 3);
        case kQuaternion: return SameFloats(&a.quaternion.x, &b.quaternion.x, 4);
        case kViewID: return a.viewID == b.viewID;
        case kText: return a.text == b.text;
        case kRawBytes: return memcmp(a.raw, b.raw, kRawByteCount) == 0;
        case kKindCount: break;
    }
    return true;
}

struct ReadResult
{
    bool valid = true;
    dynamic_array<uint8_t> newState;
};

// Reads every value of `values` (kinds set) from `datagram`, checking the stream's promises as it goes.
ReadResult ReadValues(std::vector<Value>& values, const uint8_t* datagram, size_t datagramSize, bool delta,
    const uint8_t* saved, size_t savedSize)
{
    ReadResult result;
    NetKit::BitStream kitStream(datagram, datagramSize);
    BitStream stream = delta ? BitStream(kitStream, result.newState, saved, savedSize, true) : BitStream(kitStream, true);
    size_t expectedState = 0;
    bool wasValid = true;
    for (Value& value : values)
    {
        SerializeValue(stream, value);
        QUELT_FUZZ_CHECK(kitStream.GetReadOffset() <= kitStream.GetNumberOfBitsUsed(), "a read went past the datagram");
        QUELT_FUZZ_CHECK(wasValid || !stream.IsValid(), "the stream became valid again after a short read");
        wasValid = stream.IsValid();
        if (value.kind == kText)
            QUELT_FUZZ_CHECK(value.text.size() <= NetKit::StringCompressor::kMaximumLength, "a text longer than the string form carries");
        expectedState += StateSize(value);
        if (delta)
            QUELT_FUZZ_CHECK(result.newState.size() == expectedState, "the new state does not hold each value once");
    }
    result.valid = stream.IsValid();
    return result;
}

// The datagram, and in `newState` the state the sender keeps.
std::vector<uint8_t> WriteValues(std::vector<Value>& values, bool delta, const uint8_t* saved, size_t savedSize,
    dynamic_array<uint8_t>& newState)
{
    NetKit::BitStream kitStream;
    BitStream stream = delta ? BitStream(kitStream, newState, saved, savedSize, false) : BitStream(kitStream, false);
    for (Value& value : values)
        SerializeValue(stream, value);
    return std::vector<uint8_t>(kitStream.GetData(), kitStream.GetData() + kitStream.GetNumberOfBytesUsed());
}

struct Input
{
    uint8_t flags = 0;
    std::vector<uint8_t> kinds;
    std::vector<uint8_t> saved;
    const uint8_t* datagram = nullptr;
    size_t datagramSize = 0;
};

bool ParseInput(const uint8_t* data, size_t size, Input& input)
{
    if (size < 2)
        return false;
    input.flags = data[0];
    const size_t count = data[1];
    size_t offset = 2;
    if (size - offset < count)
        return false;
    input.kinds.assign(data + offset, data + offset + count);
    offset += count;
    if ((input.flags & kFlagDelta) != 0)
    {
        if (size - offset < 2)
            return false;
        const size_t savedSize = data[offset] | (size_t(data[offset + 1]) << 8);
        offset += 2;
        if (size - offset < savedSize)
            return false;
        input.saved.assign(data + offset, data + offset + savedSize);
        offset += savedSize;
    }
    input.datagram = data + offset;
    input.datagramSize = size - offset;
    return true;
}

std::vector<Value> ValuesOfKinds(const std::vector<uint8_t>& kinds)
{
    std::vector<Value> values(kinds.size());
    for (size_t i = 0; i < kinds.size(); ++i)
        values[i].kind = static_cast<ValueKind>(kinds[i] % kKindCount);
    return values;
}

// Seeds: value runs as the stream's writer sends them, plain and against saved states.
void WriteSeed(const char* folder, const char* name, bool delta, std::vector<Value> values, const dynamic_array<uint8_t>* saved)
{
    std::vector<uint8_t> seed;
    seed.push_back(delta ? kFlagDelta : 0);
    seed.push_back(static_cast<uint8_t>(values.size()));
    for (const Value& value : values)
        seed.push_back(value.kind);
    const uint8_t* savedBytes = saved != nullptr ? saved->data() : nullptr;
    const size_t savedSize = saved != nullptr ? saved->size() : 0;
    if (delta)
    {
        seed.push_back(static_cast<uint8_t>(savedSize));
        seed.push_back(static_cast<uint8_t>(savedSize >> 8));
        seed.insert(seed.end(), savedBytes, savedBytes + savedSize);
    }
    dynamic_array<uint8_t> newState;
    const std::vector<uint8_t> datagram = WriteValues(values, delta, savedBytes, savedSize, newState);
    seed.insert(seed.end(), datagram.begin(), datagram.end());
    WriteFuzzSeedFile(folder, name, seed[0], std::vector<uint8_t>(seed.begin() + 1, seed.end()));
}

void WriteSeeds(const char* folder)
{
    std::vector<Value> values(kKindCount);
    for (uint8_t kind = 0; kind < kKindCount; ++kind)
        values[kind].kind = static_cast<ValueKind>(kind);
    values[kBool].boolean = true;
    values[kChar].character = 'q';
    values[kShort].shortValue = -1234;
    values[kInt].intValue = 0x12345678;
    values[kFloat].floatValue = 2.5f;
    values[kVector].vector = Vector3f(1.0f, -2.0f, 3.5f);
    values[kQuaternion].quaternion = Quaternionf(0.0f, 0.7071f, 0.0f, 0.7071f);
    values[kViewID].viewID = NetworkViewID::MakeAllocatedID(300);
    values[kText].text = "state of a network view";
    memcpy(values[kRawBytes].raw, "\x01\x80\xff\x00\x7f", kRawByteCount);
    WriteSeed(folder, "every-kind-plain", false, values, nullptr);
    WriteSeed(folder, "every-kind-against-nothing", true, values, nullptr);

    // The same values against their own saved state (one bit each), then with some changed.
    dynamic_array<uint8_t> state;
    {
        NetKit::BitStream kitStream;
        BitStream stream(kitStream, state, nullptr, 0, false);
        for (Value& value : values)
            SerializeValue(stream, value);
    }
    WriteSeed(folder, "every-kind-unchanged", true, values, &state);
    values[kInt].intValue = -7;
    values[kText].text = "changed";
    values[kViewID].viewID = NetworkViewID::MakeSceneID(1023);
    values[kViewID].viewID.SetLevelPrefix(16);
    WriteSeed(folder, "some-changed", true, values, &state);

    // Every compact form of a view identifier, and a text at the longest length that travels.
    std::vector<Value> identifiers(4);
    for (Value& value : identifiers)
        value.kind = kViewID;
    identifiers[0].viewID = NetworkViewID::MakeAllocatedID(16383);
    identifiers[1].viewID = NetworkViewID::MakeAllocatedID(16384);
    identifiers[2].viewID = NetworkViewID::MakeSceneID(5);
    identifiers[2].viewID.SetLevelPrefix(15);
    identifiers[3].viewID = NetworkViewID::MakeSceneID(16383);
    identifiers[3].viewID.SetLevelPrefix(32767);
    WriteSeed(folder, "view-id-forms", false, identifiers, nullptr);
    std::vector<Value> longText(1);
    longText[0].kind = kText;
    longText[0].text.resize(NetKit::StringCompressor::kMaximumLength, 'x');
    WriteSeed(folder, "longest-text", false, longText, nullptr);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (const char* folder = std::getenv("QUELT_FUZZ_WRITE_SEEDS"))
    {
        WriteSeeds(folder);
        std::_Exit(0);
    }
    Input input;
    if (!ParseInput(data, size, input))
        return 0;
    const bool delta = (input.flags & kFlagDelta) != 0;
    const uint8_t* saved = input.saved.empty() ? nullptr : input.saved.data();

    std::vector<Value> values = ValuesOfKinds(input.kinds);
    const ReadResult first = ReadValues(values, input.datagram, input.datagramSize, delta, saved, input.saved.size());
    if (!first.valid)
        return 0;

    dynamic_array<uint8_t> senderState;
    const std::vector<uint8_t> written = WriteValues(values, delta, saved, input.saved.size(), senderState);
    std::vector<Value> again = ValuesOfKinds(input.kinds);
    const ReadResult second = ReadValues(again, written.data(), written.size(), delta, saved, input.saved.size());
    QUELT_FUZZ_CHECK(second.valid, "values the stream wrote do not read back in full");
    for (size_t i = 0; i < values.size(); ++i)
        QUELT_FUZZ_CHECK(SameValue(values[i], again[i]), "a value the stream wrote reads back different");
    QUELT_FUZZ_CHECK(senderState.size() == second.newState.size() &&
            (senderState.empty() || memcmp(senderState.data(), second.newState.data(), senderState.size()) == 0),
        "the receiver keeps another state than the sender");
    return 0;
}
