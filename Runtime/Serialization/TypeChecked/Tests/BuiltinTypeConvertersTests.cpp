/*
 * Stores a value as a field of one type and reads it back into a field of another, so that the
 * registered converter pair does the work. ReadConverted carries out this round trip, in either
 * byte order, for the integer, floating-point and class ID pairs. The fixture installs the test
 * type records first, because the class ID converters look classes up through them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>

#include "Runtime/Serialization/TypeChecked/BuiltinTypeConverters.h"
#include "Runtime/Serialization/TypeChecked/Tests/TestTypeRecords.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Runtime/Serialization/TypeChecked/TypeConverterRegistry.h"

namespace
{
// The type string is the same for every T, so the stored and the expected layout differ only in
// the type of m_Value.
template<class T>
struct ConvertedField
{
    T m_Value{};

    static const char* GetTypeString() { return "TestConverted"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Value, "m_Value");
    }
};

// A field that keeps a class's type record where files store its persistent class ID.
struct TypeField
{
    // Starts as a real record, so a null result shows that the converter wrote null and did not
    // merely leave the field alone.
    const TypeRecord* m_Type = &kTestShapeType;

    // Must equal the expected type name under which the class ID converters are registered. The
    // empty Transfer below means that only a converter can change m_Type.
    static const char* GetTypeString() { return "Type*"; }
    template<class TransferFunction>
    void Transfer(TransferFunction&)
    {
    }
};

// Stores `value` as a field of its type and reads it into a field of type `Expected`.
template<class Expected, class Stored>
Expected ReadConverted(Stored value, bool swapped = false)
{
    ConvertedField<Stored> before;
    before.m_Value = value;
    const StoredObject stored = StoreObject(before, swapped);
    ConvertedField<Expected> after;
    // The option has to match the order the bytes were stored in, or the values would come out
    // reversed.
    ReadTypeChecked(stored.tree, stored.bytes, after, swapped ? uint32_t(kTransferSwapByteOrder) : 0u);
    return after.m_Value;
}

class BuiltinTypeConverters : public TestTypeRecordsInstalled
{
protected:
    void SetUp() override
    {
        TestTypeRecordsInstalled::SetUp();
        RegisterBuiltinTypeConverters();
    }
};
} // namespace

TEST_F(BuiltinTypeConverters, IntegersWidenByTheirStoredSignednessAndKeepTheirLowBytes)
{
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped);
        // -2 is sign-extended to 64 bits and then cut to its low 32 bits, 0xFFFFFFFE.
        EXPECT_EQ(ReadConverted<uint32_t>(int16_t(-2), swapped), 4294967294u);
        EXPECT_EQ(ReadConverted<uint64_t>(int16_t(-2), swapped), ~uint64_t(1));
        EXPECT_EQ(ReadConverted<int32_t>(uint32_t(0x80000000u), swapped), INT32_MIN);
        // The stored type is unsigned, so the top bit is not spread: the result is 2147483648 and
        // not a negative number.
        EXPECT_EQ(ReadConverted<int64_t>(uint32_t(0x80000000u), swapped), 2147483648LL);
        // 256 is 0x100, whose low byte is 0. The bool on the next line is still true, because it
        // tests the whole value before any narrowing.
        EXPECT_EQ(ReadConverted<uint8_t>(uint64_t(256), swapped), 0);
        EXPECT_EQ(ReadConverted<bool>(uint64_t(256), swapped), true);
        EXPECT_EQ(ReadConverted<bool>(int32_t(0), swapped), false);
        // -129 is 0xFFFFFF7F in 32 bits, and its low byte 0x7F is 127.
        EXPECT_EQ(ReadConverted<int8_t>(int32_t(-129), swapped), int8_t(127));
        EXPECT_EQ(ReadConverted<int32_t>(uint16_t(0x0102), swapped), 258);
        EXPECT_EQ(ReadConverted<int32_t>(int32_t(-5), swapped), -5) << "identical pairs are registered too";
    }
}

TEST_F(BuiltinTypeConverters, AStoredBoolIsItsRawByte)
{
    ConvertedField<uint8_t> raw;
    raw.m_Value = 2;
    StoredObject stored = StoreObject(raw);
    // Relabels the stored field from "UInt8" to "bool" and leaves its byte at 2, a value that
    // storing a real bool would not give.
    stored.tree.SetTypeName(TypeTreeIterator(&stored.tree, 1), "bool");
    ConvertedField<int32_t> after;
    ReadTypeChecked(stored.tree, stored.bytes, after);
    EXPECT_EQ(after.m_Value, 2);
}

TEST_F(BuiltinTypeConverters, FloatingPointPairsWidenNarrowAndConvertInts)
{
    EXPECT_EQ(ReadConverted<float>(0.1), 0.1f);
    EXPECT_EQ(ReadConverted<double>(0.25f), 0.25);
    // 16777217 is 2^24 + 1, which a float cannot hold, so it rounds to the even neighbour
    // 16777216.
    EXPECT_EQ(ReadConverted<float>(int32_t(16777217)), 16777216.0f);
    EXPECT_EQ(FindTypeConverter("float", "int"), nullptr);
    EXPECT_EQ(FindTypeConverter("SInt64", "int"), nullptr) << "SInt64 is never a stored type";
    EXPECT_EQ(FindTypeConverter("unsigned int", "double"), nullptr);
}

TEST_F(BuiltinTypeConverters, ClassIDsBecomeTypeRecordsAndAllOnesBecomesNone)
{
    EXPECT_EQ(ReadConverted<TypeField>(int32_t(114)).m_Type, &kTestScriptType);
    EXPECT_EQ(ReadConverted<TypeField>(int32_t(-1)).m_Type, nullptr);
    // All ones is judged in the stored width: 0xFFFF means no class here, although it would widen
    // to the ordinary number 65535.
    EXPECT_EQ(ReadConverted<TypeField>(uint16_t(0xFFFF)).m_Type, nullptr);
    EXPECT_EQ(ReadConverted<TypeField>(int16_t(1002)).m_Type, &kTestCircleType);
    EXPECT_EQ(ReadConverted<TypeField>(uint32_t(1007)).m_Type, &kTestLateType) << "the locked lookup is asked second";
    // Both lookups miss, so an unknown ID replaces the field's initial record with null.
    EXPECT_EQ(ReadConverted<TypeField>(int32_t(999)).m_Type, nullptr);
}
