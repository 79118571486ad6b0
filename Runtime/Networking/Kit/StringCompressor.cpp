/*
 * Codes text byte by byte with a Huffman tree that is built on first use and then shared,
 * read-only, by later calls. The encoder looks up each byte's code and writes the total number of
 * code bits, then the codes; the decoder walks the tree from the root, one branch per bit, and
 * returns to the root after each leaf. A change to a weight or to the joining order changes the
 * codes, so both ends must take it together.
 */
#include "Runtime/Networking/Kit/StringCompressor.h"

#include <cstdint>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Networking/Kit/KitBitStream.h"

namespace NetKit
{
namespace
{
// The code: leaves are byte values, built once from fixed weights that favour the letters,
// digits and punctuation of script texts, so both ends derive the same tree.
struct HuffmanCode
{
    static constexpr int kSymbols = 256;
    static constexpr int kNodes = kSymbols * 2 - 1;

    uint32_t code[kSymbols];
    uint8_t length[kSymbols];
    // Inner nodes from kSymbols on; children are node indices.
    int16_t child[kNodes][2];
    int root;

    HuffmanCode()
    {
        uint32_t weight[kNodes];
        bool used[kNodes] = {};
        for (int symbol = 0; symbol < kSymbols; ++symbol)
            weight[symbol] = SymbolWeight(symbol);
        for (int node = 0; node < kNodes; ++node)
            child[node][0] = child[node][1] = -1;
        // Joins the two lightest unjoined nodes, the lower index first on a tie: deterministic.
        int count = kSymbols;
        for (; count < kNodes; ++count)
        {
            int lightest[2] = {-1, -1};
            for (int pick = 0; pick < 2; ++pick)
            {
                for (int node = 0; node < count; ++node)
                    if (!used[node] && (lightest[pick] == -1 || weight[node] < weight[lightest[pick]]))
                        lightest[pick] = node;
                // Marked before the second pick, so that a node is not joined with itself.
                used[lightest[pick]] = true;
            }
            child[count][0] = static_cast<int16_t>(lightest[0]);
            child[count][1] = static_cast<int16_t>(lightest[1]);
            weight[count] = weight[lightest[0]] + weight[lightest[1]];
        }
        // The 255 joins fill indices 256 to 510, so the last node made is the root.
        root = kNodes - 1;
        AssignCodes(root, 0, 0);
    }

    // Space weighs 1000, 'e' 970 and 'z', at rank 26, 220. The least weight is 1, not 0, and the
    // sum is 22031, which keeps the longest code well within the 32 bits of an entry in code.
    static uint32_t SymbolWeight(int symbol)
    {
        static const char kCommon[] = " etaoinsrhldcumfpgwybvkxjqz";
        for (int rank = 0; kCommon[rank] != 0; ++rank)
            if (symbol == kCommon[rank])
                return 1000u - static_cast<uint32_t>(rank) * 30u;
        if (symbol >= 'A' && symbol <= 'Z')
            return 120;
        if (symbol >= '0' && symbol <= '9')
            return 100;
        if (symbol > 32 && symbol < 127)
            return 40;
        return 1;
    }

    // A step to child 0 appends a 0 bit and a step to child 1 a 1 bit, so the highest bit of a
    // code is the first turn from the root.
    void AssignCodes(int node, uint32_t bits, uint8_t depth)
    {
        if (node < kSymbols)
        {
            code[node] = bits;
            length[node] = depth;
            return;
        }
        AssignCodes(child[node][0], bits << 1, static_cast<uint8_t>(depth + 1));
        AssignCodes(child[node][1], (bits << 1) | 1u, static_cast<uint8_t>(depth + 1));
    }
};

const HuffmanCode& GetHuffmanCode()
{
    static const HuffmanCode s_Code;
    return s_Code;
}
}

void StringCompressor::EncodeString(const char* text, size_t length, BitStream& stream)
{
    const HuffmanCode& huffman = GetHuffmanCode();
    if (text == nullptr)
        length = 0;
    if (length > kMaximumLength)
        length = kMaximumLength;
    // The total goes ahead of the codes, hence a first pass that only adds lengths. Null or empty
    // text writes a total of 0, which decodes to an empty text.
    uint32_t bitCount = 0;
    for (size_t i = 0; i < length; ++i)
        bitCount += huffman.length[static_cast<uint8_t>(text[i])];
    stream.WriteCompressed(bitCount);
    for (size_t i = 0; i < length; ++i)
    {
        const uint8_t symbol = static_cast<uint8_t>(text[i]);
        // Highest bit first, the order in which the decoder descends.
        for (int bit = huffman.length[symbol] - 1; bit >= 0; --bit)
            stream.WriteBit(((huffman.code[symbol] >> bit) & 1u) != 0);
    }
}

bool StringCompressor::DecodeString(core::string& text, BitStream& stream)
{
    const HuffmanCode& huffman = GetHuffmanCode();
    const uint32_t start = stream.GetReadOffset();
    uint32_t bitCount = 0;
    if (!stream.ReadCompressed(bitCount))
        return false;
    // The length comes from the network: it must fit what remains before a bit is decoded.
    if (bitCount > stream.GetNumberOfUnreadBits())
    {
        stream.SetReadOffset(start);
        return false;
    }
    char decoded[kMaximumLength];
    size_t length = 0;
    int node = huffman.root;
    for (uint32_t i = 0; i < bitCount; ++i)
    {
        bool bit = false;
        // The result needs no check: bitCount was compared with the unread bits above.
        stream.ReadBit(bit);
        node = huffman.child[node][bit ? 1 : 0];
        if (node < HuffmanCode::kSymbols)
        {
            // Byte 4095 still fits; a 4096th symbol refuses the whole text rather than cutting it.
            if (length == kMaximumLength)
            {
                stream.SetReadOffset(start);
                return false;
            }
            decoded[length++] = static_cast<char>(node);
            node = huffman.root;
        }
    }
    // Coded bits that end inside a symbol are no text.
    if (node != huffman.root)
    {
        stream.SetReadOffset(start);
        return false;
    }
    // Assigned only after the last check, so a refusal leaves text alone; the explicit length
    // keeps zero bytes inside it.
    text.assign(decoded, length);
    return true;
}
}
