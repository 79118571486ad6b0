// SMOL-V: decoding arbitrary bytes either fails or writes exactly the capped decoded size and
// nothing past it; and when the bytes are a SPIR-V module the encoder takes, encoding and decoding
// give the module back (without its debug instructions when they are stripped).
#include <cstdint>
#include <cstring>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Runtime/GfxDevice/vulkan/Programs/SmolV.h"

namespace
{
// Written after the decoded words as a tripwire: a decoder that runs past its size changes one of
// these four words.
constexpr uint32_t kSmolFuzzGuard = 0xA5A5A5A5u;
constexpr size_t kSmolFuzzGuardWords = 4;

// Must name the same opcodes the encoder drops when stripping, since the round trip compares the
// result word for word.
bool IsSmolFuzzDebugOpcode(uint32_t opcode)
{
    return (opcode >= 2 && opcode <= 8) || opcode == 317 || opcode == 330;
}

void CheckSmolDecode(const uint8_t* data, size_t size)
{
    const size_t decodedSize = smolv::GetDecodedBufferSize(data, size);
    QUELT_FUZZ_CHECK(decodedSize % 4 == 0, "decoded size is not a multiple of 4");
    // This also bounds the allocation below, and forces a size of zero for empty input.
    QUELT_FUZZ_CHECK(decodedSize <= smolv::kMaxDecodedSize && decodedSize <= size * smolv::kMaxExpansion,
        "decoded size over the cap");
    if (decodedSize == 0)
    {
        uint32_t scratch[8];
        QUELT_FUZZ_CHECK(!smolv::Decode(data, size, scratch, sizeof(scratch)), "a stream without a size decoded");
        return;
    }
    // A decoded size of 20 bytes gives nine words: 0 to 4 for output, 5 to 8 as guard.
    std::vector<uint32_t> output(decodedSize / 4 + kSmolFuzzGuardWords, kSmolFuzzGuard);
    // The result is ignored on purpose: a stream can state a size and still fail in its body, and
    // the guard must hold either way.
    smolv::Decode(data, size, output.data(), decodedSize);
    for (size_t i = decodedSize / 4; i < output.size(); ++i)
        QUELT_FUZZ_CHECK(output[i] == kSmolFuzzGuard, "Decode wrote past the decoded size");
}

void CheckSmolRoundTrip(const uint8_t* data, size_t size, uint32_t flags)
{
    if (size == 0 || size % 4 != 0)
        return;
    std::vector<uint32_t> words(size / 4);
    std::memcpy(words.data(), data, size);
    std::vector<uint8_t> stream;
    // Most inputs are no module, so a refusal by the encoder is not a failure.
    if (!smolv::Encode(words.data(), size, stream, flags))
        return;
    std::vector<uint32_t> expected;
    if (flags & smolv::kEncodeFlagStripDebugInfo)
    {
        expected.assign(words.begin(), words.begin() + 5);
        // The upper half of an instruction's first word is its length in words, the lower half its
        // opcode: 0x00030005 is opcode 5 over three words, so three are skipped. The walk relies
        // on Encode having accepted the module, as a zero length would never advance.
        for (size_t at = 5; at < words.size(); at += words[at] >> 16)
            if (!IsSmolFuzzDebugOpcode(words[at] & 0xFFFF))
                expected.insert(expected.end(), words.begin() + at, words.begin() + at + (words[at] >> 16));
    }
    else
        expected = words;
    const size_t decodedSize = smolv::GetDecodedBufferSize(stream.data(), stream.size());
    // Must come before the decode, which writes decodedSize bytes into a buffer sized from the
    // expected words.
    QUELT_FUZZ_CHECK(decodedSize == expected.size() * 4, "an encoded module states the wrong size");
    std::vector<uint32_t> back(expected.size());
    QUELT_FUZZ_CHECK(smolv::Decode(stream.data(), stream.size(), back.data(), decodedSize), "an encoded module does not decode");
    QUELT_FUZZ_CHECK(back == expected, "an encoded module decodes to other words");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CheckSmolDecode(data, size);
    // The same bytes as a SPIR-V module, and the module inside a stream that decodes.
    CheckSmolRoundTrip(data, size, 0);
    CheckSmolRoundTrip(data, size, smolv::kEncodeFlagStripDebugInfo);
    const size_t decodedSize = smolv::GetDecodedBufferSize(data, size);
    // Bytes that decode as a stream may yield a module the encoder takes, which raw input rarely
    // is.
    if (decodedSize != 0)
    {
        std::vector<uint32_t> module(decodedSize / 4);
        if (smolv::Decode(data, size, module.data(), decodedSize))
            CheckSmolRoundTrip(reinterpret_cast<const uint8_t*>(module.data()), decodedSize, 0);
    }
    return 0;
}
