/*
 * Builds, transfers and compares one object with many kinds of field, so that a round trip can be
 * judged by a single equality. Make fills the fields from a seed, Transfer walks them in stored
 * order for reading and writing alike, and operator== compares them afterwards. The three go
 * together: a new field has to be added to each, or it is left at its default, not stored, or not
 * checked.
 */
#include "Runtime/Serialization/Binary/Tests/CompositeTestObject.h"

#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/Hash128Transfer.h"
#include "Runtime/Serialization/FieldTypes/MapTransfer.h"
#include "Runtime/Serialization/FieldTypes/StreamedResourceTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/FieldTypes/TypelessDataTransfer.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"
#include "Runtime/Serialization/FieldTypes/VectorTransfer.h"
#include "Runtime/Serialization/TransferInstantiation.h"

// The order of these calls is the stored layout. The owner and the three links must stay last,
// because the test for a stream that ends early cuts exactly their 52 bytes off the end.
template<class TransferFunction>
void CompositeTestObject::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_Enabled, "m_Enabled");
    transfer.Transfer(m_Small, "m_Small");
    // The bool and the int8 take two bytes, so two more of padding bring the next field to a
    // multiple of four.
    transfer.Align();
    transfer.Transfer(m_Short, "m_Short");
    transfer.Align();
    transfer.Transfer(m_Count, "m_Count");
    transfer.Transfer(m_Flags, "m_Flags");
    transfer.Transfer(m_Identifier, "m_Identifier");
    transfer.Transfer(m_Size, "m_Size");
    transfer.Transfer(m_Weight, "m_Weight");
    transfer.Transfer(m_Precise, "m_Precise");
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_Numbers, "m_Numbers");
    transfer.Transfer(m_Points, "m_Points");
    transfer.Transfer(m_Tags, "m_Tags");
    transfer.Transfer(m_Rows, "m_Rows");
    transfer.Transfer(m_Table, "m_Table");
    transfer.Transfer(m_Position, "m_Position");
    transfer.Transfer(m_Hash, "m_Hash");
    transfer.Transfer(m_Resource, "m_Resource");
    // The blob goes through the typeless helper as a count and a raw run of bytes, not as an array
    // transferred element by element.
    TransferTypelessByteArray(transfer, m_Blob, "m_Blob");
    transfer.TransferStreamingInfo("m_StreamData", m_StreamData);
    transfer.Transfer(m_Owner, "m_Owner", kTransferMetaFollowedReference);
    transfer.Transfer(m_Links, "m_Links");
}

// The body of Transfer is visible only in this source file, so the stream kinds used elsewhere
// must be instantiated here, after the definition; otherwise their users would not link.
QUELT_INSTANTIATE_STREAM_TRANSFERS(CompositeTestObject)

CompositeTestObject CompositeTestObject::Make(int seed)
{
    CompositeTestObject object;
    object.m_Enabled = seed % 2 == 1;
    object.m_Small = static_cast<int8_t>(-seed);
    // Above 0x7FFF, so a read that treated the value as signed would show.
    object.m_Short = static_cast<uint16_t>(0xA000 + seed);
    object.m_Count = -100000 * seed;
    object.m_Flags = 0xF00DF00Du ^ static_cast<uint32_t>(seed);
    // For a seed other than zero this fills the upper half of the 64 bits too. The product fits an
    // int64_t up to a seed of 127.
    object.m_Identifier = -0x0102030405060708ll * seed;
    object.m_Size = 0xFFEEDDCCBBAA9988ull - static_cast<uint64_t>(seed);
    object.m_Weight = 0.25f * static_cast<float>(seed);
    object.m_Precise = 1.0 / (seed + 3);
    object.m_Name = "composite object number ";
    // Brings the name to 25 characters, a length that is not a multiple of four and so needs
    // padding.
    object.m_Name += static_cast<char>('a' + seed % 26);
    // Even seed 0 gives 100 ints, 400 bytes, which is more than one 256-byte block.
    for (int i = 0; i < 100 + seed * 37; ++i)
        object.m_Numbers.push_back(i * 7919 - seed);
    for (int i = 0; i < 30 + seed; ++i)
        object.m_Points.push_back(Vector3f(static_cast<float>(i), -0.5f * static_cast<float>(i), static_cast<float>(seed)));
    // The lengths run 0, 3, 6, 9, 1 and so on, so the list has an empty string and strings with
    // different amounts of padding.
    for (int i = 0; i < 5 + seed; ++i)
        object.m_Tags.push_back(core::string(static_cast<size_t>(i * 3 % 11), static_cast<char>('A' + i)));
    // Row n has n values, so the first row is empty and row 3 holds 30, 31, 32.
    for (int row = 0; row < 4 + seed; ++row)
    {
        object.m_Rows.push_back(dynamic_array<float>());
        for (int column = 0; column < row; ++column)
            object.m_Rows.back().push_back(static_cast<float>(row * 10 + column));
    }
    for (int i = 0; i < 3 + seed; ++i)
    {
        core::string key("key");
        key += static_cast<char>('0' + i);
        object.m_Table[key] = i * i - seed;
    }
    object.m_Position = Vector3f(1.5f, -2.5f, static_cast<float>(seed));
    // Seed 0 gives 0x00, 0x11, 0x22 up to 0xFF, sixteen different bytes, so a misplaced one is
    // noticed. With larger seeds the last values wrap around in the cast.
    for (int i = 0; i < 16; ++i)
        object.m_Hash.hashData.bytes[i] = static_cast<uint8_t>(i * 17 + seed);
    object.m_Resource.m_Source = "resources/clip.resource";
    object.m_Resource.m_Offset = 1000 + static_cast<uint64_t>(seed);
    // Just above 32 bits: a size cut to 32 bits would come back as the bare seed.
    object.m_Resource.m_Size = 0x100000000ull + static_cast<uint64_t>(seed);
    // Seeds 0 to 3 give lengths 301 to 304, which covers the four possible remainders for the
    // padding.
    for (int i = 0; i < 301 + seed; ++i)
        object.m_Blob.push_back(static_cast<uint8_t>(i ^ seed));
    object.m_StreamData.offset = 64;
    object.m_StreamData.size = 4096 + static_cast<uint32_t>(seed);
    object.m_StreamData.path = "archive:/streamed.resS";
    object.m_Owner.m_InstanceID = 1000 + seed;
    // The count does not depend on the seed, which keeps the stored size of the links fixed at 4 +
    // 3 * 12 bytes. Seed 1 gives IDs 2010, 2011 and 2012.
    for (int i = 0; i < 3; ++i)
        object.m_Links.push_back(TestReference{2000 + seed * 10 + i});
    return object;
}

namespace
{
// The sizes are compared first because the loop indexes both arrays by the left one's size.
// Elements need only an operator==, and floats must match exactly, as a transfer moves their bits
// without rounding.
template<class T>
bool SameArrays(const dynamic_array<T>& left, const dynamic_array<T>& right)
{
    if (left.size() != right.size())
        return false;
    for (size_t i = 0; i < left.size(); ++i)
        if (!(left[i] == right[i]))
            return false;
    return true;
}

// Compares references by instance ID alone, without looking up the objects they name.
bool SameLinks(const dynamic_array<TestReference>& left, const dynamic_array<TestReference>& right)
{
    if (left.size() != right.size())
        return false;
    for (size_t i = 0; i < left.size(); ++i)
        if (left[i].m_InstanceID != right[i].m_InstanceID)
            return false;
    return true;
}

// Compares row by row through SameArrays, so rows of different lengths make the tables differ.
bool SameRows(const dynamic_array<dynamic_array<float>>& left, const dynamic_array<dynamic_array<float>>& right)
{
    if (left.size() != right.size())
        return false;
    for (size_t i = 0; i < left.size(); ++i)
        if (!SameArrays(left[i], right[i]))
            return false;
    return true;
}

bool SamePoints(const dynamic_array<Vector3f>& left, const dynamic_array<Vector3f>& right)
{
    if (left.size() != right.size())
        return false;
    for (size_t i = 0; i < left.size(); ++i)
        if (left[i].x != right[i].x || left[i].y != right[i].y || left[i].z != right[i].z)
            return false;
    return true;
}
}

// Covers each field that Transfer stores. A field left out here would still be written and read,
// but a wrong value in it would go unnoticed by the round-trip tests.
bool operator==(const CompositeTestObject& left, const CompositeTestObject& right)
{
    return left.m_Enabled == right.m_Enabled && left.m_Small == right.m_Small && left.m_Short == right.m_Short &&
        left.m_Count == right.m_Count && left.m_Flags == right.m_Flags && left.m_Identifier == right.m_Identifier &&
        left.m_Size == right.m_Size && left.m_Weight == right.m_Weight && left.m_Precise == right.m_Precise &&
        left.m_Name == right.m_Name && SameArrays(left.m_Numbers, right.m_Numbers) &&
        SamePoints(left.m_Points, right.m_Points) && left.m_Tags == right.m_Tags && SameRows(left.m_Rows, right.m_Rows) &&
        left.m_Table == right.m_Table && left.m_Position.x == right.m_Position.x &&
        left.m_Position.y == right.m_Position.y && left.m_Position.z == right.m_Position.z &&
        left.m_Hash == right.m_Hash && left.m_Resource == right.m_Resource && SameArrays(left.m_Blob, right.m_Blob) &&
        left.m_StreamData.offset == right.m_StreamData.offset && left.m_StreamData.size == right.m_StreamData.size &&
        left.m_StreamData.path == right.m_StreamData.path && left.m_Owner.m_InstanceID == right.m_Owner.m_InstanceID &&
        SameLinks(left.m_Links, right.m_Links);
}
