/*
 * Checks the smolv codec from both ends: modules are encoded and decoded back, and the results are
 * compared with the source words, with reference files and with a SPIR-V validator. The refusal
 * tests start from a good module or stream, or build a tiny one by hand, change a header word, a
 * length or an instruction, and expect a false or zero answer. Streams are bytes with a 24-byte
 * header whose last word states the decoded size, while modules are 32-bit words with a five-word
 * header. Helpers in the unnamed namespace move between the two forms, so sizes are multiplied or
 * divided by 4 wherever they cross.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/vulkan/Programs/SmolV.h"
#include "Runtime/GfxDevice/vulkan/Programs/SmolVOpcodes.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/SpirvTestModules.h"
#include "Tests/TestPaths.h"

namespace
{
// A refused module is recorded as a test failure but does not stop the caller, which then goes on
// with whatever the stream holds.
std::vector<uint8_t> EncodeModule(const std::vector<uint32_t>& words, uint32_t flags = 0)
{
    std::vector<uint8_t> stream;
    EXPECT_TRUE(smolv::Encode(words.data(), words.size() * 4, stream, flags));
    return stream;
}

// Takes the output size from the stream's own header. A size of 0 means the header was refused,
// and the short circuit then skips Decode. Failure gives an empty vector, so comparing the result
// with a real module fails even when the caller passes no ok pointer.
std::vector<uint32_t> DecodeStream(const std::vector<uint8_t>& stream, bool* ok = nullptr)
{
    const size_t size = smolv::GetDecodedBufferSize(stream.data(), stream.size());
    std::vector<uint32_t> words(size / 4);
    const bool decoded = size != 0 && smolv::Decode(stream.data(), stream.size(), words.data(), size);
    if (ok != nullptr)
        *ok = decoded;
    return decoded ? words : std::vector<uint32_t>();
}

// Overwrites one 32-bit header word in place, without a bounds check: the stream must hold at
// least 4 * index + 4 bytes. Index 5 lands on bytes 20 to 23, the decoded size.
void SetHeaderWord(std::vector<uint8_t>& stream, int index, uint32_t value)
{
    std::memcpy(stream.data() + 4 * index, &value, 4);
}

// This set has to match what kEncodeFlagStripDebugInfo drops, because the stripped streams are
// compared with modules filtered through it.
bool IsDebugOpcode(uint32_t opcode)
{
    // Sources, source extensions, names, member names and lines; continued sources, strings and
    // module-processed notes stay.
    return (opcode >= 3 && opcode <= 6) || opcode == 8;
}

// The shader compiler's reference data: its opcode table and streams it wrote.
std::string ReadSmolData(const std::string& fileName)
{
    // Binary mode keeps the bytes unconverted. A file that cannot be opened reads as an empty
    // string, which the callers assert against.
    std::ifstream file(TestSourcePath("Runtime/GfxDevice/vulkan/Programs/Tests/Data/smolv/" + fileName), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Builds the expected result of stripping without using the codec. The first word of an
// instruction has its length in words in the high half and its opcode in the low half: (4 << 16) |
// 59 is opcode 59 and moves the walk on by 4. The input needs its five header words and no zero
// length, which would keep the loop in place for ever.
std::vector<uint32_t> WithoutDebugInstructions(const std::vector<uint32_t>& words)
{
    std::vector<uint32_t> kept(words.begin(), words.begin() + 5);
    for (size_t at = 5; at < words.size(); at += words[at] >> 16)
        if (!IsDebugOpcode(words[at] & 0xFFFF))
            kept.insert(kept.end(), words.begin() + at, words.begin() + at + (words[at] >> 16));
    return kept;
}

// A module of the header and one VectorShuffle selecting components 0-3 of two vectors.
std::vector<uint32_t> ShuffleModule(uint32_t lastComponent)
{
    // The instruction is nine words long: its opcode word, result type 1, result 5, vectors 3 and
    // 4, then four components. The ids are declared nowhere, so the module suits the codec but not
    // the validator.
    return {0x07230203, 0x00010000, 0, 10, 0, (9u << 16) | 79, 1, 5, 3, 4, 0, 1, 2, lastComponent};
}
} // namespace

TEST(SmolV, EveryTestShaderRoundTripsByteForByteAndStripsToAValidModule)
{
    for (const std::string& name : TestShaderNames())
        for (bool debug : {false, true})
        {
            SCOPED_TRACE(name + (debug ? " with debug information" : ""));
            const std::vector<uint32_t> spirv = LoadTestShaderModule(name, debug);
            // Stops here because the filter below copies five header words without checking that
            // they exist.
            ASSERT_FALSE(spirv.empty());
            const std::vector<uint8_t> stream = EncodeModule(spirv);
            EXPECT_LT(stream.size(), spirv.size() * 4);
            EXPECT_EQ(smolv::GetDecodedBufferSize(stream.data(), stream.size()), spirv.size() * 4);
            EXPECT_EQ(DecodeStream(stream), spirv);

            const std::vector<uint8_t> stripped = EncodeModule(spirv, smolv::kEncodeFlagStripDebugInfo);
            const std::vector<uint32_t> expected = WithoutDebugInstructions(spirv);
            // The header of a stripped stream must state the size after stripping, since callers
            // allocate from it.
            EXPECT_EQ(smolv::GetDecodedBufferSize(stripped.data(), stripped.size()), expected.size() * 4);
            const std::vector<uint32_t> strippedModule = DecodeStream(stripped);
            EXPECT_EQ(strippedModule, expected);
            // Only a module built with debug information is sure to lose something. This also
            // shows that the comparison above was not between two unstripped modules.
            if (debug)
            {
                EXPECT_LT(expected.size(), spirv.size());
            }
            EXPECT_EQ(ValidateSpirv(strippedModule), "");
        }
}

TEST(SmolV, TheOpcodeTableEqualsTheShaderCompilersRowForRow)
{
    std::istringstream table(ReadSmolData("opcodes.tsv"));
    std::string line;
    // The first line holds the column titles and is read only to skip it.
    ASSERT_TRUE(std::getline(table, line)) << "no opcode table";
    int rows = 0;
    while (std::getline(table, line))
    {
        std::istringstream fields(line);
        int opcode, hasResult, hasType, delta, varRest, isDebug;
        std::string name;
        ASSERT_TRUE(fields >> opcode >> name >> hasResult >> hasType >> delta >> varRest >> isDebug) << line;
        // Requires the rows to run from 0 without gaps, so a row can be matched by its index. The
        // next assertion keeps that index inside the table before it is used.
        ASSERT_EQ(opcode, rows);
        ASSERT_LT(opcode, kSmolVOpcodeCount);
        const SmolVOpcodeData& row = kSmolVOpcodes[opcode];
        EXPECT_EQ(row.name, name) << opcode;
        EXPECT_EQ(int(row.hasResult), hasResult) << name;
        EXPECT_EQ(int(row.hasType), hasType) << name;
        EXPECT_EQ(int(row.deltaFromResult), delta) << name;
        EXPECT_EQ(int(row.varRest), varRest) << name;
        EXPECT_EQ(int(row.isDebug), isDebug) << name;
        ++rows;
    }
    // Catches a reference table that ends early, which the checks on single rows would pass.
    EXPECT_EQ(rows, kSmolVOpcodeCount);
}

TEST(SmolV, StreamsOfTheShaderCompilerDecodeAndEncodeByteForByte)
{
    // One row ties three files together: the module to encode, the stream it must give under the
    // flags, and the module that stream decodes to. In the stripped rows the last differs from the
    // first, as the removed instructions do not come back.
    struct VectorCase
    {
        const char* spirv;
        const char* stream;
        const char* decoded;
        uint32_t flags;
    };
    const VectorCase cases[] = {
        {"lit.vert.spv", "lit.vert.smolv", "lit.vert.spv", 0},
        {"lit.frag.spv", "lit.frag.smolv", "lit.frag.spv", 0},
        {"lit.vert.spv", "lit.vert.stripped.smolv", "lit.vert.stripped.spv", smolv::kEncodeFlagStripDebugInfo},
        {"lit.frag.spv", "lit.frag.stripped.smolv", "lit.frag.stripped.spv", smolv::kEncodeFlagStripDebugInfo},
    };
    for (const VectorCase& row : cases)
    {
        SCOPED_TRACE(row.stream);
        const std::string spirv = ReadSmolData(row.spirv);
        const std::string stream = ReadSmolData(row.stream);
        const std::string decoded = ReadSmolData(row.decoded);
        ASSERT_FALSE(spirv.empty() || stream.empty() || decoded.empty());

        const size_t size = smolv::GetDecodedBufferSize(stream.data(), stream.size());
        EXPECT_EQ(size, decoded.size());
        std::string output(decoded.size(), '\0');
        EXPECT_TRUE(smolv::Decode(stream.data(), stream.size(), output.data(), output.size()));
        // Compared inside EXPECT_TRUE so that a mismatch prints the message and not the binary
        // contents.
        EXPECT_TRUE(output == decoded) << "the decoded module differs from the compiler's";

        // Copied into words because the bytes of a string need not be aligned for 32-bit reads.
        std::vector<uint32_t> words(spirv.size() / 4);
        std::memcpy(words.data(), spirv.data(), words.size() * 4);
        std::vector<uint8_t> encoded;
        EXPECT_TRUE(smolv::Encode(words.data(), words.size() * 4, encoded, row.flags));
        // Stricter than a round trip: the encoder must make the same choices as the reference, not
        // merely write something that decodes.
        EXPECT_TRUE(std::string(encoded.begin(), encoded.end()) == stream) << "the stream differs from the compiler's";
        EXPECT_EQ(ValidateSpirv(reinterpret_cast<const uint32_t*>(output.data()), output.size() / 4), "");
    }
}

TEST(SmolV, AShuffleOfTheFirstFourComponentsIsCompact)
{
    // Components 0, 1, 2, 3 are the one pattern the short form stands for, so they need not be
    // stored. Ending in 7 breaks the pattern and forces the general form.
    const std::vector<uint32_t> compact = ShuffleModule(3);
    const std::vector<uint32_t> wide = ShuffleModule(7);
    const std::vector<uint8_t> compactStream = EncodeModule(compact);
    const std::vector<uint8_t> wideStream = EncodeModule(wide);
    // The first byte after the header holds the low opcode bits: 13 for the compact form.
    ASSERT_GT(compactStream.size(), 24u);
    EXPECT_EQ(compactStream[24] & 0xF, 13);
    EXPECT_NE(wideStream[24] & 0xF, 13);
    EXPECT_LT(compactStream.size(), wideStream.size());
    EXPECT_EQ(DecodeStream(compactStream), compact);
    EXPECT_EQ(DecodeStream(wideStream), wide);
}

TEST(SmolV, HeadersOutsideTheAcceptedFormOrCapsGiveNoSize)
{
    const std::vector<uint8_t> good = EncodeModule(LoadTestShaderModule("SmallBlock.frag"));
    struct HeaderCase
    {
        const char* name;
        int word;
        uint32_t value;
    };
    // Each value is meant to break one rule. 0x07230203 is the magic of plain SPIR-V, so an
    // unencoded module is not taken for a stream. 402 leaves a remainder of 2 when divided by 4.
    // The stream's size times 64 plus 4 is still a multiple of 4, so it passes the alignment rule
    // and exceeds the ratio by a single word.
    const HeaderCase cases[] = {
        {"SPIR-V 1.2", 1, 0x00010200},
        {"wrong magic", 0, 0x07230203},
        {"decoded size not a multiple of 4", 5, 402},
        {"decoded size over 64 MiB", 5, (64u << 20) + 4},
        {"decoded size over 64 times the stream", 5, uint32_t(good.size() * 64 + 4)},
        {"decoded size 4 GiB less 4", 5, 0xFFFFFFFCu},
    };
    for (const HeaderCase& row : cases)
    {
        SCOPED_TRACE(row.name);
        std::vector<uint8_t> stream = good;
        SetHeaderWord(stream, row.word, row.value);
        EXPECT_EQ(smolv::GetDecodedBufferSize(stream.data(), stream.size()), 0u);
        std::vector<uint32_t> output(1 << 16);
        // Decode must refuse these headers by itself, as a caller may not have asked for the size
        // first.
        EXPECT_FALSE(smolv::Decode(stream.data(), stream.size(), output.data(), output.size() * 4));
    }
    EXPECT_EQ(smolv::GetDecodedBufferSize(nullptr, 100), 0u);
    // One byte short of the 24-byte header.
    EXPECT_EQ(smolv::GetDecodedBufferSize(good.data(), 23), 0u);
}

TEST(SmolV, DecodingNeverWritesPastTheStatedSizeOrTheOutput)
{
    const std::vector<uint32_t> spirv = LoadTestShaderModule("Shapes.vert");
    const std::vector<uint8_t> stream = EncodeModule(spirv);
    const size_t size = spirv.size() * 4;
    constexpr uint32_t kGuard = 0xDEADBEEF;

    // An output one word smaller than the decoded size.
    std::vector<uint32_t> output(spirv.size(), kGuard);
    // The vector really has the full size and only the stated size is smaller, so a stray write
    // would land on the guard word and be seen.
    EXPECT_FALSE(smolv::Decode(stream.data(), stream.size(), output.data(), size - 4));
    EXPECT_EQ(output.back(), kGuard);

    // A header that understates the size: the decoder stops at the stated size.
    std::vector<uint8_t> understated = stream;
    // Takes 16 words off the stated size. For a module of 400 words the header then promises 384,
    // and words 384 to 403 of the roomy output must keep the guard.
    SetHeaderWord(understated, 5, uint32_t(size - 64));
    std::vector<uint32_t> roomy(spirv.size() + 4, kGuard);
    EXPECT_FALSE(smolv::Decode(understated.data(), understated.size(), roomy.data(), roomy.size() * 4));
    for (size_t i = spirv.size() - 16; i < roomy.size(); ++i)
        EXPECT_EQ(roomy[i], kGuard) << i;

    // A header that overstates it: fewer words come out than promised.
    std::vector<uint8_t> overstated = stream;
    SetHeaderWord(overstated, 5, uint32_t(size + 4));
    // The output has room for the extra word, so the refusal comes from the unmet promise and not
    // from lack of space.
    EXPECT_FALSE(smolv::Decode(overstated.data(), overstated.size(), roomy.data(), roomy.size() * 4));
}

TEST(SmolV, CutOrCorruptStreamsAreRefused)
{
    const std::vector<uint8_t> good = EncodeModule(LoadTestShaderModule("Shapes.vert", true));
    const size_t size = smolv::GetDecodedBufferSize(good.data(), good.size());
    // The 16 spare words rule out a small output as the cause of a refusal.
    std::vector<uint32_t> output(size / 4 + 16);
    // The cuts leave the header whole, from one byte of instructions up to all but the last byte.
    for (size_t cut : {size_t(25), good.size() / 3, good.size() / 2, good.size() - 1})
    {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(smolv::Decode(good.data(), cut, output.data(), output.size() * 4));
    }
    // A varint that never ends and one of six bytes.
    std::vector<uint8_t> endless(good.begin(), good.begin() + 24);
    // Five bytes of seven bits each already cover 32 bits, and the fifth still announces another.
    endless.insert(endless.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01});
    // 24 bytes is the module header plus one word, a size plausible for this 30-byte stream, so
    // decoding gets as far as the bad varint.
    SetHeaderWord(endless, 5, 24);
    EXPECT_FALSE(smolv::Decode(endless.data(), endless.size(), output.data(), output.size() * 4));
    EXPECT_FALSE(smolv::Decode(good.data(), good.size(), nullptr, size));
}

TEST(SmolV, EncodingRefusesModulesItCannotRepresent)
{
    const std::vector<uint32_t> good = LoadTestShaderModule("SmallBlock.frag");
    struct EncodeCase
    {
        const char* name;
        std::vector<uint32_t> words;
    };
    std::vector<EncodeCase> cases = {
        {"shorter than a header", {0x07230203, 0x00010000, 0, 1}},
        {"SPIR-V 1.3", {0x07230203, 0x00010300, 0, 1, 0}},
        {"wrong magic", {0x03022307, 0x00010000, 0, 1, 0}},
        {"zero word count", {0x07230203, 0x00010000, 0, 1, 0, 0}},
        {"instruction past the end", {0x07230203, 0x00010000, 0, 1, 0, (3u << 16) | 17, 2}},
        {"opcode 13, which a stream reads as the compact shuffle", {0x07230203, 0x00010000, 0, 1, 0, (1u << 16) | 13}},
        {"a load without its pointer", {0x07230203, 0x00010000, 0, 9, 0, (3u << 16) | 61, 1, 2}},
    };
    // Refused only at its last word, after every other instruction was written out.
    std::vector<uint32_t> badEnd = good;
    badEnd.push_back(0);
    cases.push_back({"zero word count after a whole module", badEnd});
    // A refused module leaves what the vector held before exactly as it was.
    const std::vector<uint8_t> earlier = {0xA1, 0xB2, 0xC3};
    for (const EncodeCase& row : cases)
    {
        SCOPED_TRACE(row.name);
        // Starts from existing contents so that clearing the vector, or leaving part of the output
        // in it, would show.
        std::vector<uint8_t> stream = earlier;
        EXPECT_FALSE(smolv::Encode(row.words.data(), row.words.size() * 4, stream));
        EXPECT_EQ(stream, earlier);
    }
    std::vector<uint8_t> stream = earlier;
    // A length that ends in the middle of a word.
    EXPECT_FALSE(smolv::Encode(good.data(), good.size() * 4 - 2, stream));
    EXPECT_EQ(stream, earlier);
}

TEST(SmolV, StatisticsCountInstructionsAndPrintTheReport)
{
    smolv::Stats* stats = smolv::StatsCreate();
    ASSERT_NE(stats, nullptr);
    const std::vector<uint32_t> spirv = LoadTestShaderModule("Shapes.vert");
    const std::vector<uint8_t> stream = EncodeModule(spirv);
    EXPECT_TRUE(smolv::StatsCalculate(stats, spirv.data(), spirv.size() * 4));
    EXPECT_TRUE(smolv::StatsCalculateSmol(stats, stream.data(), stream.size()));
    // 12 bytes is three words, less than a module header. This call and the next must fail without
    // being counted: the report below still speaks of one input.
    EXPECT_FALSE(smolv::StatsCalculate(stats, spirv.data(), 12));
    EXPECT_FALSE(smolv::StatsCalculateSmol(stats, stream.data(), stream.size() - 1));

    testing::internal::CaptureStdout();
    smolv::StatsPrint(stats);
    // Printing null must add nothing, or the exact line count below would be off.
    smolv::StatsPrint(nullptr);
    const std::string report = testing::internal::GetCapturedStdout();
    // The text is already captured, so the statistics can be released before it is examined.
    smolv::StatsDelete(stats);

    char firstLine[128];
    snprintf(firstLine, sizeof(firstLine), "Stats for 1 SPIR-V inputs, total size %i words (%.1fKB):\n", int(spirv.size()),
        spirv.size() * 4 / 1024.0);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(report.rfind(firstLine, 0), 0u) << report;
    for (const char* heading : {"Most occuring ops:\n", "Largest total size of ops:\n",
             "SMOL varint encoding counts per byte length:\n", "  B:     Op   Type Result  Other\n",
             "Largest total size of ops in SMOL:\n"})
        EXPECT_NE(report.find(heading), std::string::npos) << heading;
    size_t lines = 0;
    for (char c : report)
        lines += c == '\n';
    // The total is 101: the first line, three lists of a heading and 30 rows, and the varint table
    // with two heading lines and five rows for lengths of 1 to 5 bytes.
    EXPECT_EQ(lines, 1u + 31 + 31 + 2 + 5 + 31);
    // Every module has one memory model; its line names it.
    EXPECT_NE(report.find("MemoryModel"), std::string::npos);
}
