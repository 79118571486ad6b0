/*
 * Covers the stored form of a clip's binding table in two ways. The first test writes a table,
 * checks its layout and reads it back in either byte order. The second stores holders in the
 * version 1 layout with their type tree and reads them type-checked into the current table, so the
 * class has to be converted on the way. Old and new holders give the same type strings and field
 * names, which lets the reader pair their fields.
 */
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Clips/AnimationClipBindingConstantTransfer.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"

namespace
{
struct BindingHolder
{
    AnimationClipBindingConstant table;
    static const char* GetTypeString() { return "BindingHolder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(table, "m_ClipBindingConstant");
    }
};

// A binding as version 1 stored it: the class as "classID", or no class at all.
template<bool kWithClass>
struct VersionOneBinding
{
    uint32_t path = 0;
    uint32_t attribute = 0;
    // Without kWithClass this member stays out of the transfer, yet it remains in the struct so
    // that both variants are initialised with the same three values.
    StoredClassID classID;
    static const char* GetTypeString() { return "GenericBinding"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(path, "path");
        transfer.Transfer(attribute, "attribute");
        if constexpr (kWithClass)
            transfer.Transfer(classID, "classID");
        // One zero byte serves for both flags: the two fields are written in turn from the same
        // variable, then Align pads the 2 bytes to 4.
        uint8_t flags = 0;
        transfer.Transfer(flags, "customType");
        transfer.Transfer(flags, "isPPtrCurve");
        transfer.Align();
    }
};

template<bool kWithClass>
struct VersionOneTable
{
    dynamic_array<VersionOneBinding<kWithClass>> bindings;
    static const char* GetTypeString() { return "AnimationClipBindingConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(bindings, "genericBindings");
    }
};

template<bool kWithClass>
struct VersionOneHolder
{
    VersionOneTable<kWithClass> table;
    static const char* GetTypeString() { return "BindingHolder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(table, "m_ClipBindingConstant");
    }
};
} // namespace

// Stands outside the unnamed namespace because a specialisation has to be declared in a namespace
// that encloses the primary template, and before the tests instantiate the arrays of bindings.
template<bool kWithClass>
struct IsByteRelocatable<VersionOneBinding<kWithClass>> : std::true_type
{
};

TEST(AnimationClipBindingConstantTransfer, BindingsTake28BytesAndComeBackInBothByteOrders)
{
    BindingHolder source;
    // The two bindings differ in each field, so a field that is shifted or mixed up shows as a
    // wrong value.
    source.table.genericBindings.push_back(GenericBinding{0x11223344u, 2, -8, 4, 0, 0});
    source.table.genericBindings.push_back(GenericBinding{0x55667788u, 0xABCDEF01u, 0, 23, 20, 1});
    source.table.pptrCurveMapping.push_back(-42);
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(source);
    // Count, two bindings of 28, count, one reference of 12.
    EXPECT_EQ(bytes.size(), 4u + 2 * 28 + 4 + 12);
    // The first binding fills bytes 4 to 31, after the 4-byte count. Its fields take 26 (4 + 4 +
    // 12 + 4 + 1 + 1), which leaves bytes 30 and 31 as padding.
    EXPECT_EQ(bytes[4 + 28 - 2], 0) << "the last two bytes of a binding are padding";
    EXPECT_EQ(bytes[4 + 28 - 1], 0);
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped);
        BindingHolder read;
        // Stale entries make sure that reading replaces the mapping: it must end with the one
        // stored entry, not with three.
        read.table.pptrCurveMapping.push_back(1);
        read.table.pptrCurveMapping.push_back(2);
        if (swapped)
            ReadStoredBytes<SwappedBinaryStreamReadTransfer>(WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(source), read);
        else
            ReadStoredBytes<BinaryStreamReadTransfer>(bytes, read);
        ASSERT_EQ(read.table.genericBindings.size(), 2u);
        const GenericBinding& second = read.table.genericBindings[1];
        EXPECT_EQ(second.path, 0x55667788u);
        EXPECT_EQ(second.attribute, 0xABCDEF01u);
        EXPECT_EQ(second.typeID, 23);
        EXPECT_EQ(second.customType, 20);
        EXPECT_EQ(second.isPPtrCurve, 1);
        EXPECT_EQ(read.table.genericBindings[0].script, -8);
        ASSERT_EQ(read.table.pptrCurveMapping.size(), 1u);
        EXPECT_EQ(read.table.pptrCurveMapping[0], -42);
    }
    // An empty mapping is a count of 0 and reads back empty.
    BindingHolder empty;
    const std::vector<uint8_t> emptyBytes = WriteStoredBytes<BinaryStreamWriteTransfer>(empty);
    EXPECT_EQ(emptyBytes, std::vector<uint8_t>(8, 0));
    BindingHolder emptyRead;
    emptyRead.table.pptrCurveMapping.push_back(3);
    ReadStoredBytes<BinaryStreamReadTransfer>(emptyBytes, emptyRead);
    EXPECT_TRUE(emptyRead.table.pptrCurveMapping.empty());
}

TEST(AnimationClipBindingConstantTransfer, VersionOneClassIDsBecomeTypeIDs)
{
    // The rows depend on the registered classes: ID 4 keeps its value because Transform is
    // registered, while 987654 becomes -1.
    EnsureAllClassesRegistered();
    struct Case
    {
        const char* name;
        int32_t classID;
        int32_t typeID;
    };
    const Case cases[] = {
        {"Transform", 4, 4},
        {"an unregistered class", 987654, -1},
        {"none", -1, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VersionOneHolder<true> old;
        old.table.bindings.push_back(VersionOneBinding<true>{7, 1, StoredClassID{c.classID}});
        StoredObject stored = StoreObject(old);
        BindingHolder read;
        ReadTypeChecked(stored.tree, stored.bytes, read);
        ASSERT_EQ(read.table.genericBindings.size(), 1u);
        EXPECT_EQ(read.table.genericBindings[0].path, 7u);
        EXPECT_EQ(read.table.genericBindings[0].typeID, c.typeID);
    }
    VersionOneHolder<false> classless;
    classless.table.bindings.push_back(VersionOneBinding<false>{7, 1, StoredClassID{}});
    StoredObject stored = StoreObject(classless);
    BindingHolder read;
    // Puts a binding with type ID 4 in the target beforehand, so the -1 below has to come from the
    // read.
    read.table.genericBindings.push_back(GenericBinding{0, 0, 0, 4, 0, 0});
    ReadTypeChecked(stored.tree, stored.bytes, read);
    ASSERT_EQ(read.table.genericBindings.size(), 1u);
    EXPECT_EQ(read.table.genericBindings[0].typeID, -1) << "a version-1 binding without its class names none";
}
