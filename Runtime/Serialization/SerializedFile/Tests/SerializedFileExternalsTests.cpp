/*
 * Fills an empty SerializedFile with one external reference more than a block holds, so that the
 * last one opens a second block. Records read back through GetExternal must keep their index,
 * contents and address, because callers may hold on to the returned reference while more are
 * added.
 */
#include <gtest/gtest.h>

#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"

namespace
{
SerializedFile* NewEmptySerializedFile()
{
    // The file is built by placement new in memory from AllocateMemory, so the test ends it with
    // Release() rather than delete.
    void* memory = AllocateMemory(sizeof(SerializedFile), alignof(SerializedFile), kMemSerialization,
        kAllocateOptionNone, __FILE__, __LINE__);
    return new (memory) SerializedFile(kMemSerialization);
}
} // namespace

TEST(SerializedFileExternals, AddedReferencesKeepTheirOrderAndAddressesAcrossBlocks)
{
    SerializedFile* file = NewEmptySerializedFile();
    ExternalReference reference;
    reference.type = 3;
    reference.guid.data[2] = 14;
    reference.path = "first";
    file->AddExternalReference(reference);
    const ExternalReference* first = &file->GetExternal(0);
    // Index 0 is already taken, so the loop adds indices 1 to kExternalsPerBlock, and the last of
    // them lies just past the first block.
    for (int i = 1; i <= static_cast<int>(SerializedFile::kExternalsPerBlock); ++i)
    {
        reference.path = ("file" + std::to_string(i)).c_str();
        reference.type = i;
        file->AddExternalReference(reference);
    }

    ASSERT_EQ(file->GetExternalCount(), SerializedFile::kExternalsPerBlock + 1);
    // The first record did not move when the second block was added.
    EXPECT_EQ(&file->GetExternal(0), first);
    EXPECT_STREQ(first->path.c_str(), "first");
    EXPECT_EQ(first->type, 3);
    EXPECT_EQ(first->guid.data[2], 14u);
    const ExternalReference& last = file->GetExternal(SerializedFile::kExternalsPerBlock);
    EXPECT_STREQ(last.path.c_str(), ("file" + std::to_string(SerializedFile::kExternalsPerBlock)).c_str());
    file->Release();
}
