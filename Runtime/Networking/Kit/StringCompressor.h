#pragma once
// The kit's text form: a fixed Huffman code (the same table at both ends), preceded by the coded
// length in bits in the stream's compressed-integer form. At most kMaximumLength bytes travel.
// Any thread.
#include <cstddef>

#include "Runtime/Memory/Containers/StringFwd.h"

namespace NetKit
{
class BitStream;

namespace StringCompressor
{
/// The longest text that travels; longer ones are cut to it.
constexpr size_t kMaximumLength = 4095;

void EncodeString(const char* text, size_t length, BitStream& stream);
/// False (the text unchanged, nothing consumed) when the stream holds no whole coded text.
bool DecodeString(core::string& text, BitStream& stream);
}
}
