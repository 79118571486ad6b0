// The stored form of an input through the binary write and read: every field back, the reader's
// flag rule, the set written in ascending order with nothing after it, and -1 as unsigned.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Procedural/Inputs/SubstanceInputTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

namespace
{
// Fills the fields with values that mostly differ from one another, so that one read into the
// wrong place is noticed. The set is given out of order as 7, 3, 5 to make the sorting visible,
// and the index is -1 to show how a negative number is stored.
SubstanceInput MakeStoredInput()
{
    SubstanceInput input;
    input.name.assign("rough");
    input.label.assign("Roughness");
    input.group.assign("Surface");
    input.visibleIf.assign("input.metal > 0.5");
    input.type = 2;
    input.value.scalar[0] = 0.25f;
    input.value.scalar[3] = -1.5f;
    input.value.stringvalue.assign("abc");
    input.internalType = 1;
    input.internalIndex = -1;
    input.internalIdentifier = 77;
    input.componentLabels.push_back(core::string("U", kMemSubstance));
    input.componentLabels.push_back(core::string("V", kMemSubstance));
    input.minimum = -2.0f;
    input.maximum = 3.0f;
    input.step = 0.5f;
    input.flags = 0x14;
    for (uint32_t uid : {7u, 3u, 5u})
        input.alteredTexturesUID.push_back(uid);
    SubstanceEnumItem item;
    item.value = 9;
    item.text.assign("nine");
    input.enumValues.push_back(item);
    return input;
}

// Looks for the words as consecutive 32-bit little-endian values at any byte offset, so 77 is
// sought as the bytes 77, 0, 0, 0. On success `at` is the offset of the match.
bool ContainsWords(const std::vector<uint8_t>& bytes, std::initializer_list<uint32_t> words, size_t& at)
{
    std::vector<uint8_t> needle;
    for (uint32_t word : words)
        for (int b = 0; b < 4; ++b)
            needle.push_back(uint8_t(word >> (8 * b)));
    // The sum is compared with the size, rather than the needle's size subtracted from it, because
    // an unsigned subtraction would wrap when the stream is shorter than the needle.
    for (at = 0; at + needle.size() <= bytes.size(); ++at)
        if (std::memcmp(bytes.data() + at, needle.data(), needle.size()) == 0)
            return true;
    return false;
}
}

TEST(SubstanceInputTransfer, AnInputReadsBackWithTheReadersFlagRule)
{
    SubstanceInput input = MakeStoredInput();
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(input);
    // The set in ascending order, the enumeration count (1) right after it; -1 as 4294967295
    // followed by the identifier.
    size_t at = 0;
    // The first 3 is the set's count, followed by its members 3, 5 and 7. The 1 is the enumeration
    // count and 9 the value of its one item, so a stray word between the two fields would break
    // the match.
    EXPECT_TRUE(ContainsWords(bytes, {3, 3, 5, 7, 1, 9}, at));
    EXPECT_TRUE(ContainsWords(bytes, {0xFFFFFFFFu, 77}, at));
    // Writing sorted the set, and writing leaves the flags alone.
    EXPECT_EQ(input.flags, 0x14u);

    SubstanceInput read;
    const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(bytes, read);
    EXPECT_FALSE(result.outOfRange);
    // The reader must stop exactly at the end. Stopping short would mean that a field was written
    // but not read, even if the fields checked below were right.
    EXPECT_EQ(result.endPosition, bytes.size());
    EXPECT_EQ(std::string(read.name.c_str()), "rough");
    EXPECT_EQ(std::string(read.label.c_str()), "Roughness");
    EXPECT_EQ(std::string(read.group.c_str()), "Surface");
    EXPECT_EQ(std::string(read.visibleIf.c_str()), "input.metal > 0.5");
    EXPECT_EQ(read.type, 2);
    EXPECT_EQ(read.value.scalar[0], 0.25f);
    EXPECT_EQ(read.value.scalar[3], -1.5f);
    EXPECT_EQ(std::string(read.value.stringvalue.c_str()), "abc");
    EXPECT_EQ(read.internalType, 1);
    EXPECT_EQ(read.internalIndex, -1);
    EXPECT_EQ(read.internalIdentifier, 77u);
    ASSERT_EQ(read.componentLabels.size(), 2u);
    EXPECT_EQ(std::string(read.componentLabels[1].c_str()), "V");
    EXPECT_EQ(read.minimum, -2.0f);
    EXPECT_EQ(read.maximum, 3.0f);
    EXPECT_EQ(read.step, 0.5f);
    // 0x14 (cached, range) reads as 0x18 (pushed, range).
    EXPECT_EQ(read.flags, 0x18u);
    // The set reads back in ascending order, not in the 7, 3, 5 order in which it was filled.
    EXPECT_EQ(std::vector<uint32_t>(read.alteredTexturesUID.begin(), read.alteredTexturesUID.end()),
        (std::vector<uint32_t>{3, 5, 7}));
    ASSERT_EQ(read.enumValues.size(), 1u);
    EXPECT_EQ(read.enumValues[0].value, 9);
    EXPECT_EQ(std::string(read.enumValues[0].text.c_str()), "nine");
}

TEST(SubstanceInputTransfer, AShortenedInputIsRefused)
{
    SubstanceInput input = MakeStoredInput();
    std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(input);
    // Losing a single byte from the end is enough to be refused. The cut of 8 removes more of the
    // tail, and the half cut ends the stream well before the last fields.
    for (size_t cut : {size_t(1), size_t(8), bytes.size() / 2})
    {
        std::vector<uint8_t> shorter(bytes.begin(), bytes.end() - std::ptrdiff_t(cut));
        // A fresh input for each cut, so nothing read from a longer stream carries over.
        SubstanceInput read;
        EXPECT_TRUE(ReadStoredBytes<BinaryStreamReadTransfer>(shorter, read).outOfRange) << cut;
    }
}

TEST(SubstanceInputTransfer, TheInputIsDescribedFieldByFieldInOrder)
{
    SubstanceInput input = MakeStoredInput();
    TypeTree tree;
    TypeTreeBuildTransfer transfer;
    // The tree is built by running the input's own transfer over a live instance, so it describes
    // the fields in the order in which that transfer visits them.
    transfer.Init(&tree, 0, &input, sizeof(input));
    transfer.TransferRoot(input, "SubstanceInput");
    core::string text;
    TypeTreeIterator::DumpText(tree.Root(), text, 0);
    const std::string dump(text.c_str());
    // The leading tabs give the depth in the dump: one for the input's own fields, two for those
    // of its value, four for the members of an enumeration item. The index appears as unsigned
    // although the input holds -1.
    const char* fields[] = {"\tname Type:string", "\tlabel Type:string", "\tgroup Type:string", "\tvisibleIf Type:string",
        "\ttype Type:int", "\tvalue Type:SubstanceValue", "\t\tscalar[0] Type:float", "\t\ttexture Type:PPtr<Texture2D>",
        "\t\tstringvalue Type:string", "\tinternalType Type:int", "\tinternalIndex Type:unsigned int",
        "\tinternalIdentifier Type:unsigned int", "\tcomponentLabels Type:vector", "\tminimum Type:float",
        "\tmaximum Type:float", "\tstep Type:float", "\tflags Type:unsigned int", "\talteredTexturesUID Type:set",
        "\tenumValues Type:vector", "\t\t\t\tvalue Type:int", "\t\t\t\ttext Type:string"};
    // The search for each field starts where the previous one was found, so a field that exists
    // but comes earlier than expected fails. Lines not listed may stand in between.
    size_t at = 0;
    for (const char* field : fields)
    {
        const size_t found = dump.find(field, at);
        // Stops at the first missing field, since `npos` can't serve as the start of the next
        // search, and prints the whole dump to show what was there instead.
        ASSERT_NE(found, std::string::npos) << field << "\n" << dump;
        at = found;
    }
}
