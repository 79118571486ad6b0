/*
 * Packs SPIR-V modules into a compact byte stream, restores them, and gathers size statistics on
 * both forms. After a header of six words, each instruction becomes a varint of opcode and length,
 * then its type, its result as a difference from the previous result, and its operands.
 * AppendSmolEncoding and DecodeSmolInstructions walk the words in the same order and carry the
 * same two running ids, so a change to one needs the matching change in the other. Decode and
 * StatsCalculateSmol share the decoding loop; the latter passes a writer without memory, which
 * discards the words.
 */
#include "Runtime/GfxDevice/vulkan/Programs/SmolV.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "Runtime/GfxDevice/vulkan/Programs/SmolVOpcodes.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Hashing/LittleEndianLoads.h"

namespace smolv
{
// Holds plain integers only, since StatsCreate makes it by zeroing raw memory and the calculate
// functions copy it whole. A member with a constructor would break that.
struct Stats
{
    uint32_t opCounts[kSmolVOpcodeCount];
    uint32_t opSpirvWords[kSmolVOpcodeCount];
    uint32_t opSmolBytes[kSmolVOpcodeCount];
    // [category][byte length - 1]: opcode, result type, result, other operands.
    uint32_t varintCounts[4][5];
    uint64_t totalOps;
    uint64_t totalSpirvWords;
    uint64_t totalSmolBytes;
    uint64_t inputCount;
};
} // namespace smolv

namespace
{
constexpr uint32_t kSmolMagic = 0x534D4F4Cu;  // "LOMS" in memory
constexpr uint32_t kSpirvMagicWord = 0x07230203u;
constexpr size_t kSmolHeaderBytes = 24;
constexpr size_t kSpirvHeaderBytes = 20;

constexpr uint32_t kSmolSpirvOpDecorate = 71;
constexpr uint32_t kSmolSpirvOpMemberDecorate = 72;
constexpr uint32_t kSmolSpirvOpLoad = 61;
constexpr uint32_t kSmolSpirvOpAccessChain = 65;
constexpr uint32_t kSmolSpirvOpVectorShuffle = 79;
constexpr uint32_t kSmolOpVectorShuffleCompact = 13;

// These values are the first index of varintCounts, so their order must match its rows.
enum SmolVarintCategory
{
    kVarintOp,
    kVarintType,
    kVarintResult,
    kVarintOther,
};

bool IsKnownSpirvVersion(uint32_t version)
{
    return version == 0x00010000u || version == 0x00010100u;
}

// The frequent opcodes get the small numbers: each pair swaps. The shader compiler's streams also
// swap FMul, FAdd, TypePointer and FNegate into 10, 11, 14 and 15.
uint32_t RemapSmolOpcode(uint32_t op)
{
    // No number occurs in two pairs, so applying the function twice gives the opcode back, and
    // encoder and decoder can share it: 71 becomes 0, and 0 becomes 71. 13 is in no pair, which
    // keeps it free for the compact shuffle.
    static const uint32_t kPairs[][2] = {{0, 71}, {1, 61}, {2, 62}, {3, 65}, {4, 79}, {7, 72}, {8, 248}, {9, 59},
        {10, 133}, {11, 129}, {14, 32}, {15, 127}};
    for (const auto& pair : kPairs)
    {
        if (op == pair[0])
            return pair[1];
        if (op == pair[1])
            return pair[0];
    }
    return op;
}

// How many words of an instruction its encoded length field does not count.
uint32_t SmolLengthBias(uint32_t op)
{
    // The bias is the fixed part of the instruction, so common lengths fit the small field: a load
    // of 4 words is stored as length 0. It is at least 1, since the opcode word is always there.
    // Encoder and decoder must use the same numbers.
    switch (op)
    {
        case kSmolSpirvOpVectorShuffle: return 5;
        case kSmolSpirvOpLoad:
        case kSmolSpirvOpAccessChain: return 4;
        case kSmolSpirvOpDecorate: return 3;
        default: return 1;
    }
}

const SmolVOpcodeData& SmolOpcodeData(uint32_t op)
{
    // Opcodes past the table (extensions) carry raw words.
    static const SmolVOpcodeData kUnknown = {"", 0, 0, 0, 0, 0};
    return op < uint32_t(kSmolVOpcodeCount) ? kSmolVOpcodes[op] : kUnknown;
}

// Folds the sign into the lowest bit so that small negative numbers stay short as varints: 0, -1,
// 1, -2 become 0, 1, 2, 3.
uint32_t ZigZag(int32_t value)
{
    return (uint32_t(value) << 1) ^ uint32_t(value >> 31);
}

int32_t UnZigZag(uint32_t value)
{
    // For 3 the shifted value is 1 and the mask is all ones, which gives -2; an even value has a
    // mask of 0 and is just halved.
    return int32_t((value >> 1) ^ (0u - (value & 1)));
}

void WriteVarint(std::vector<uint8_t>& out, uint32_t value)
{
    // Seven bits per byte, lowest first, with the top bit set on all but the last byte: 300
    // becomes 0xAC 0x02. Zero still writes one byte.
    while (value > 0x7F)
    {
        out.push_back(uint8_t(value & 0x7F) | 0x80);
        value >>= 7;
    }
    out.push_back(uint8_t(value));
}

void WriteRaw32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// A byte reader over the stream: every read checks the end.
struct SmolReader
{
    const uint8_t* at;
    const uint8_t* end;
    smolv::Stats* stats;

    // Reads back what WriteVarint wrote: 0xAC 0x02 gives 44 + (2 << 7) = 300. False means the
    // stream ended inside the number or the number exceeds 32 bits; bytes already read stay
    // consumed, so the caller has to give up.
    bool Varint(uint32_t& value, SmolVarintCategory category)
    {
        value = 0;
        for (int shift = 0, length = 1; length <= 5; shift += 7, ++length)
        {
            if (at == end)
                return false;
            const uint8_t byte = *at++;
            // The fifth byte holds the top four bits only.
            if (length == 5 && byte > 0x0F)
                return false;
            value |= uint32_t(byte & 0x7F) << shift;
            if ((byte & 0x80) == 0)
            {
                if (stats != nullptr)
                    ++stats->varintCounts[category][length - 1];
                return true;
            }
        }
        return false;
    }

    bool Raw32(uint32_t& value)
    {
        // Comparing the bytes left avoids forming a pointer past the end of the buffer.
        if (end - at < 4)
            return false;
        value = LoadLittleEndian32(at);
        at += 4;
        return true;
    }

    bool Byte(uint8_t& value)
    {
        if (at == end)
            return false;
        value = *at++;
        return true;
    }
};

// A word writer into caller memory (null: count only).
struct SpirvWriter
{
    uint32_t* at;
    uint32_t* end;

    // Without memory it accepts every word, so the decoding loop runs unchanged when only
    // statistics are wanted. With memory, false means the declared size is used up.
    bool Put(uint32_t word)
    {
        if (at == nullptr)
            return true;
        if (at == end)
            return false;
        *at++ = word;
        return true;
    }
};

// The one gate for stream headers, used by Decode, GetDecodedBufferSize and StatsCalculateSmol.
// The header array may be partly or wholly filled when it returns false, so use it only after
// true.
bool ReadSmolHeader(const void* data, size_t size, uint32_t header[6])
{
    if (data == nullptr || size < kSmolHeaderBytes)
        return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (int i = 0; i < 6; ++i)
        header[i] = LoadLittleEndian32(bytes + 4 * i);
    if (header[0] != kSmolMagic || !IsKnownSpirvVersion(header[1]))
        return false;
    const uint64_t decoded = header[5];
    // The decoded size comes from the stream itself and callers size their buffer by it. The
    // limits keep a short stream from asking for a huge buffer; the product is made in 64 bits so
    // it cannot wrap.
    return decoded % 4 == 0 && decoded <= smolv::kMaxDecodedSize && decoded <= uint64_t(size) * smolv::kMaxExpansion;
}

// Decodes every instruction of the stream after its header into `out`; counts into the reader's
// statistics when it has them.
bool DecodeSmolInstructions(SmolReader& in, SpirvWriter& out, size_t& wordsWritten)
{
    // Both running ids start at 0 and live across the whole stream, exactly as in the encoder.
    // Skipping or reordering an instruction would shift each id coded after it.
    uint32_t previousResult = 0;
    uint32_t previousDecorate = 0;
    while (in.at < in.end)
    {
        // Every declared word is out: what follows can only be padding (checked by the caller).
        if (out.at != nullptr && out.at == out.end)
            break;
        const uint8_t* instructionStart = in.at;
        uint32_t opAndLength = 0;
        if (!in.Varint(opAndLength, kVarintOp))
            return false;
        // Bits 0-3 and 8-19 hold the opcode, bits 4-7 and 20-31 the length, so a small opcode with
        // a length below 8 fits one byte. 0x346 gives opcode 6 | (3 << 4) = 54 and length 4, so 5
        // words with the bias of 1.
        const uint32_t encodedOp = (opAndLength & 0xF) | (((opAndLength >> 8) & 0xFFF) << 4);
        const uint32_t length = ((opAndLength >> 4) & 0xF) | ((opAndLength >> 20) << 4);
        const bool compactShuffle = encodedOp == kSmolOpVectorShuffleCompact;
        const uint32_t op = compactShuffle ? kSmolSpirvOpVectorShuffle : RemapSmolOpcode(encodedOp);
        const uint64_t wordCount = uint64_t(length) + SmolLengthBias(op);
        // SPIR-V keeps the word count in 16 bits, and the bias can push a large length past that.
        // A compact shuffle has five fixed words and at most four components, hence 9.
        if (wordCount > 0xFFFF || (compactShuffle && wordCount > 9))
            return false;
        const SmolVOpcodeData& data = SmolOpcodeData(op);
        if (!out.Put(uint32_t(wordCount << 16) | op))
            return false;
        // p counts the words of this instruction already produced, the opcode word included. Each
        // step below tests it against wordCount, because an instruction may be shorter than its
        // table entry suggests; the encoder makes the same tests.
        uint32_t p = 1;
        if (data.hasType && p < wordCount)
        {
            uint32_t type = 0;
            if (!in.Varint(type, kVarintType) || !out.Put(type))
                return false;
            ++p;
        }
        // Operands of an instruction without a result (a store, an image write) are coded against
        // the last result before it.
        uint32_t result = previousResult;
        if (data.hasResult && p < wordCount)
        {
            uint32_t delta = 0;
            if (!in.Varint(delta, kVarintResult))
                return false;
            // The difference is signed, as ids need not rise. After result 40, an encoded 2
            // unfolds to 1 and gives 41; the unsigned addition wraps as the encoder's subtraction
            // did.
            result = previousResult + uint32_t(UnZigZag(delta));
            previousResult = result;
            if (!out.Put(result))
                return false;
            ++p;
        }
        if ((op == kSmolSpirvOpDecorate || op == kSmolSpirvOpMemberDecorate) && p < wordCount)
        {
            uint32_t delta = 0;
            if (!in.Varint(delta, kVarintOther))
                return false;
            // Decoration targets tend to rise or repeat, so the difference is stored without
            // zigzag: target 20 after 18 is 2. A step back wraps to a five-byte number and still
            // decodes correctly modulo 2^32.
            previousDecorate += delta;
            if (!out.Put(previousDecorate))
                return false;
            ++p;
        }
        // The size of deltaFromResult is the number of operands coded against the result; its sign
        // picks the form. Negative means zigzag, which suits operands that may lie ahead of the
        // result. With result 50, operand 47 is stored as 3 in the plain form and as 6 in the
        // zigzag form.
        const int deltaCount = data.deltaFromResult < 0 ? -data.deltaFromResult : data.deltaFromResult;
        for (int i = 0; i < deltaCount && p < wordCount; ++i, ++p)
        {
            uint32_t delta = 0;
            if (!in.Varint(delta, kVarintOther))
                return false;
            const uint32_t operand = data.deltaFromResult < 0 ? result - uint32_t(UnZigZag(delta)) : result - delta;
            if (!out.Put(operand))
                return false;
        }
        if (compactShuffle)
        {
            if (p < wordCount)
            {
                uint8_t components = 0;
                if (!in.Byte(components))
                    return false;
                // Two bits per component, the first in the top bits: 0x1B is 00 01 10 11 and gives
                // components 0, 1, 2, 3.
                for (int k = 0; p < wordCount; ++k, ++p)
                    if (!out.Put((components >> (6 - 2 * k)) & 3))
                        return false;
            }
        }
        // Whatever is left is stored unrelated to other ids. The table picks varints where values
        // tend to be small and four raw bytes otherwise.
        for (; p < wordCount; ++p)
        {
            uint32_t operand = 0;
            if (data.varRest ? !in.Varint(operand, kVarintOther) : !in.Raw32(operand))
                return false;
            if (!out.Put(operand))
                return false;
        }
        // Counted even when the writer has no memory. The caller starts the count at the five
        // header words, so the total can be compared with the declared size.
        wordsWritten += wordCount;
        if (in.stats != nullptr)
        {
            smolv::Stats& stats = *in.stats;
            if (op < uint32_t(kSmolVOpcodeCount))
                stats.opSmolBytes[op] += uint32_t(in.at - instructionStart);
        }
    }
    return true;
}

// True when each component literal fits two bits and there are one to four of them. A literal
// above 3, such as a pick from the second of two four-component vectors or the undefined marker
// 0xFFFFFFFF, needs the ordinary form.
bool IsCompactShuffle(const uint32_t* words, uint32_t wordCount)
{
    if (wordCount < 6 || wordCount > 9)
        return false;
    for (uint32_t i = 5; i < wordCount; ++i)
        if (words[i] > 3)
            return false;
    return true;
}
} // namespace

namespace smolv
{
// Zero stands for a header that was refused, so a caller can use the result both as a size and as
// a check. The instructions are not looked at; Decode can still fail.
size_t GetDecodedBufferSize(const void* smolvData, size_t smolvSize)
{
    uint32_t header[6];
    return ReadSmolHeader(smolvData, smolvSize, header) ? header[5] : 0;
}

// On false the output may already hold part of a module and must not be used. The output is
// written as 32-bit words, so it has to be aligned for them.
bool Decode(const void* smolvData, size_t smolvSize, void* spirvOutput, size_t spirvOutputSize)
{
    uint32_t header[6];
    if (!ReadSmolHeader(smolvData, smolvSize, header) || header[5] == 0 || spirvOutput == nullptr ||
        spirvOutputSize < header[5])
        return false;
    // Only the decoded size is ever written, whatever room the caller gives.
    uint32_t* words = static_cast<uint32_t*>(spirvOutput);
    SpirvWriter out = {words, words + header[5] / 4};
    // The writer is already bounded by the declared size, so a size below the 20 header bytes
    // fails here.
    if (!out.Put(kSpirvMagicWord) || !out.Put(header[1]) || !out.Put(header[2]) || !out.Put(header[3]) ||
        !out.Put(header[4]))
        return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(smolvData);
    SmolReader in = {bytes + kSmolHeaderBytes, bytes + smolvSize, nullptr};
    size_t written = 5;
    if (!DecodeSmolInstructions(in, out, written))
        return false;
    // Program blobs keep each stage at a 4-byte size: up to three zero bytes may follow the stream.
    const size_t rest = size_t(in.end - in.at);
    // The loop stops once the output is full, because a zero byte would otherwise read as the
    // start of a decoration (opcode 0 maps to 71). The remainder is checked here instead.
    if (rest > 3)
        return false;
    for (size_t i = 0; i < rest; ++i)
        if (in.at[i] != 0)
            return false;
    // A stream that ends early decodes without an error but leaves the count short, so only an
    // exact match is accepted.
    return written * 4 == header[5];
}

namespace
{
// Appends the stream; may leave a partial one behind on failure.
bool AppendSmolEncoding(const void* spirvData, size_t spirvSize, std::vector<uint8_t>& output, uint32_t flags)
{
    if (spirvData == nullptr || spirvSize < kSpirvHeaderBytes || spirvSize % 4 != 0)
        return false;
    const uint32_t* words = static_cast<const uint32_t*>(spirvData);
    const size_t wordTotal = spirvSize / 4;
    if (words[0] != kSpirvMagicWord || !IsKnownSpirvVersion(words[1]))
        return false;
    // A stream states its size in 32 bits, and only what a decoder accepts is worth writing.
    if (spirvSize > kMaxDecodedSize)
        return false;
    // The vector may already hold other data, so the later size correction must be relative to
    // this position.
    const size_t start = output.size();
    output.reserve(start + spirvSize / 2);
    WriteRaw32(output, kSmolMagic);
    for (int i = 1; i < 5; ++i)
        WriteRaw32(output, words[i]);
    // This is the size before stripping; it is corrected at the end, when the number of dropped
    // words is known.
    WriteRaw32(output, uint32_t(spirvSize));

    const bool strip = (flags & kEncodeFlagStripDebugInfo) != 0;
    size_t strippedWords = 0;
    uint32_t previousResult = 0;
    uint32_t previousDecorate = 0;
    for (size_t at = 5; at < wordTotal;)
    {
        const uint32_t wordCount = words[at] >> 16;
        const uint32_t op = words[at] & 0xFFFF;
        // A count of zero would never advance the loop, and a larger one than the words left would
        // read past the module.
        if (wordCount == 0 || wordCount > wordTotal - at)
            return false;
        // 13 is no SPIR-V opcode: it stands for the compact shuffle in a stream.
        if (op == kSmolOpVectorShuffleCompact)
            return false;
        const uint32_t* w = words + at;
        const SmolVOpcodeData& data = SmolOpcodeData(op);
        // Skipping comes before either running id is touched. A dropped instruction may have a
        // result id, and the decoder, which never sees it, would otherwise compute wrong ids from
        // there on.
        if (strip && data.isDebug)
        {
            strippedWords += wordCount;
            at += wordCount;
            continue;
        }
        const bool compactShuffle = op == kSmolSpirvOpVectorShuffle && IsCompactShuffle(w, wordCount);
        const uint32_t bias = compactShuffle ? 5 : SmolLengthBias(op);
        // The length field is unsigned, so an instruction shorter than its fixed part cannot be
        // expressed.
        if (wordCount < bias)
            return false;
        const uint32_t length = wordCount - bias;
        const uint32_t encodedOp = compactShuffle ? kSmolOpVectorShuffleCompact : RemapSmolOpcode(op);
        // The low four bits of opcode and length go into the first byte, the rest above them:
        // opcode 54 with length 4 gives 0x346, written as 0xC6 0x06.
        WriteVarint(output, (encodedOp & 0xF) | ((length & 0xF) << 4) | ((encodedOp >> 4) << 8) | ((length >> 4) << 20));
        uint32_t p = 1;
        if (data.hasType && p < wordCount)
            WriteVarint(output, w[p++]);
        uint32_t result = previousResult;
        if (data.hasResult && p < wordCount)
        {
            result = w[p++];
            WriteVarint(output, ZigZag(int32_t(result - previousResult)));
            previousResult = result;
        }
        if ((op == kSmolSpirvOpDecorate || op == kSmolSpirvOpMemberDecorate) && p < wordCount)
        {
            WriteVarint(output, w[p] - previousDecorate);
            previousDecorate = w[p++];
        }
        const int deltaCount = data.deltaFromResult < 0 ? -data.deltaFromResult : data.deltaFromResult;
        // Must produce the same form the decoder expects for the sign of deltaFromResult; the
        // subtraction wraps, so an operand above the result survives the round trip.
        for (int i = 0; i < deltaCount && p < wordCount; ++i, ++p)
            WriteVarint(output, data.deltaFromResult < 0 ? ZigZag(int32_t(result - w[p])) : result - w[p]);
        if (compactShuffle)
        {
            if (p < wordCount)
            {
                uint8_t components = 0;
                for (int k = 0; p < wordCount; ++k, ++p)
                    components |= uint8_t(w[p] << (6 - 2 * k));
                output.push_back(components);
            }
        }
        for (; p < wordCount; ++p)
        {
            if (data.varRest)
                WriteVarint(output, w[p]);
            else
                WriteRaw32(output, w[p]);
        }
        at += wordCount;
    }
    // The decoded size sits at byte 20 of the stream, as its sixth word. Stripping 12 words from a
    // module of 1000 bytes changes it to 952, which Decode compares with its own count.
    if (strippedWords != 0)
    {
        const uint32_t decoded = uint32_t(spirvSize - strippedWords * 4);
        for (int i = 0; i < 4; ++i)
            output[start + 20 + i] = uint8_t(decoded >> (8 * i));
    }
    return true;
}
} // namespace

// Appends to what the vector holds; on false its contents and length are as before, though its
// capacity may have grown.
bool Encode(const void* spirvData, size_t spirvSize, std::vector<uint8_t>& output, uint32_t flags)
{
    // A half-written stream would be taken for a whole one by whoever reads the vector next.
    const size_t start = output.size();
    if (AppendSmolEncoding(spirvData, spirvSize, output, flags))
        return true;
    output.resize(start);
    return false;
}

Stats* StatsCreate()
{
    // Null is returned when the memory cannot be had. StatsDelete must release the block, since it
    // passes the same memory label.
    void* block = AllocateMemory(sizeof(Stats), kDefaultMemoryAlignment, kMemGfxDevice, kAllocateOptionNone, __FILE__, __LINE__);
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0, sizeof(Stats));
    return static_cast<Stats*>(block);
}

void StatsDelete(Stats* stats)
{
    if (stats != nullptr)
        FreeMemory(stats, kMemGfxDevice);
}

// Adds one plain module to the totals, so it can be called for many modules in turn. Opcodes past
// the table count in totalOps and totalSpirvWords but have no entry of their own.
bool StatsCalculate(Stats* stats, const void* spirvData, size_t spirvSize)
{
    if (stats == nullptr || spirvData == nullptr || spirvSize < kSpirvHeaderBytes || spirvSize % 4 != 0)
        return false;
    const uint32_t* words = static_cast<const uint32_t*>(spirvData);
    const size_t wordTotal = spirvSize / 4;
    if (words[0] != kSpirvMagicWord)
        return false;
    // Counted into a copy first, so a malformed module leaves the statistics as they were.
    Stats counted = *stats;
    ++counted.inputCount;
    counted.totalSpirvWords += wordTotal;
    for (size_t at = 5; at < wordTotal;)
    {
        const uint32_t wordCount = words[at] >> 16;
        const uint32_t op = words[at] & 0xFFFF;
        if (wordCount == 0 || wordCount > wordTotal - at)
            return false;
        ++counted.totalOps;
        if (op < uint32_t(kSmolVOpcodeCount))
        {
            ++counted.opCounts[op];
            counted.opSpirvWords[op] += wordCount;
        }
        at += wordCount;
    }
    *stats = counted;
    return true;
}

bool StatsCalculateSmol(Stats* stats, const void* smolvData, size_t smolvSize)
{
    uint32_t header[6];
    if (stats == nullptr || !ReadSmolHeader(smolvData, smolvSize, header))
        return false;
    // Work goes into a copy, as a broken stream is only noticed midway through decoding; the
    // reader points at the copy, and the caller's totals change only on success.
    Stats counted = *stats;
    counted.totalSmolBytes += smolvSize;
    const uint8_t* bytes = static_cast<const uint8_t*>(smolvData);
    SmolReader in = {bytes + kSmolHeaderBytes, bytes + smolvSize, &counted};
    SpirvWriter out = {nullptr, nullptr};
    size_t words = 5;
    if (!DecodeSmolInstructions(in, out, words))
        return false;
    *stats = counted;
    return true;
}

namespace
{
struct RankedOp
{
    uint32_t op;
    uint32_t value;
};

// The opcodes by one of the per-opcode totals, largest first (lower opcode first on ties).
void RankOps(const uint32_t* values, RankedOp* ranked)
{
    // The ranked array must have room for kSmolVOpcodeCount entries, as each opcode is listed,
    // even with a total of 0.
    for (int i = 0; i < kSmolVOpcodeCount; ++i)
        ranked[i] = {uint32_t(i), values[i]};
    std::sort(ranked, ranked + kSmolVOpcodeCount, [](const RankedOp& a, const RankedOp& b) {
        // std::sort does not keep the order of equal elements, so the opcode decides ties and the
        // printed list is the same on each run.
        return a.value != b.value ? a.value > b.value : a.op < b.op;
    });
}

double PercentOf(double part, double whole)
{
    // Gives 0 for an empty total, so statistics without any input print without a division by
    // zero.
    return whole > 0 ? part * 100.0 / whole : 0.0;
}
} // namespace

void StatsPrint(Stats* stats)
{
    if (stats == nullptr)
        return;
    // One array serves the three rankings in turn; each RankOps call overwrites it. The loops
    // print 30 rows, so the opcode table must have at least that many entries.
    RankedOp ranked[kSmolVOpcodeCount];
    printf("Stats for %i SPIR-V inputs, total size %i words (%.1fKB):\n", int(stats->inputCount), int(stats->totalSpirvWords),
        double(stats->totalSpirvWords) * 4.0 / 1024.0);

    printf("Most occuring ops:\n");
    RankOps(stats->opCounts, ranked);
    for (int i = 0; i < 30; ++i)
        printf(" #%2i: %4i %-20s %4i (%4.1f%%)\n", i, int(ranked[i].op), kSmolVOpcodes[ranked[i].op].name, int(ranked[i].value),
            PercentOf(ranked[i].value, double(stats->totalOps)));

    printf("Largest total size of ops:\n");
    RankOps(stats->opSpirvWords, ranked);
    for (int i = 0; i < 30; ++i)
    {
        const uint32_t count = stats->opCounts[ranked[i].op];
        // Totals are kept in words and shown in bytes, hence the factor 4: 10 instructions with 40
        // words print as 160 bytes and an average of 16.0.
        printf(" #%2i: %-20s %4i (%4.1f%%) avg len %.1f\n", i, kSmolVOpcodes[ranked[i].op].name, int(ranked[i].value * 4),
            PercentOf(ranked[i].value, double(stats->totalSpirvWords)), count != 0 ? double(ranked[i].value) * 4.0 / count : 0.0);
    }

    printf("SMOL varint encoding counts per byte length:\n");
    printf("  B: %6s %6s %6s %6s\n", "Op", "Type", "Result", "Other");
    for (int length = 0; length < 5; ++length)
        printf("  %i: %6i %6i %6i %6i\n", length + 1, int(stats->varintCounts[kVarintOp][length]),
            int(stats->varintCounts[kVarintType][length]), int(stats->varintCounts[kVarintResult][length]),
            int(stats->varintCounts[kVarintOther][length]));

    printf("Largest total size of ops in SMOL:\n");
    RankOps(stats->opSmolBytes, ranked);
    for (int i = 0; i < 30; ++i)
    {
        // opCounts is filled by StatsCalculate and the byte totals by StatsCalculateSmol. The
        // average is meaningful only if both were given the same set of modules; with no counted
        // instruction it prints 0.0.
        const uint32_t count = stats->opCounts[ranked[i].op];
        printf(" #%2i: %-20s %4i (%4.1f%%) avg len %.1f\n", i, kSmolVOpcodes[ranked[i].op].name, int(ranked[i].value),
            PercentOf(ranked[i].value, double(stats->totalSmolBytes)), count != 0 ? double(ranked[i].value) / count : 0.0);
    }
}
} // namespace smolv
