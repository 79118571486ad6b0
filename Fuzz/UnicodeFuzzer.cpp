// UTF-8, UTF-16 and UTF-32 conversion and validity: converters write only inside the room they
// document, stop with their cursors inside the input, decode only scalar values, agree with the
// one-sequence legality test, and well-formed text round-trips between the forms.
#include <cstdint>
#include <cstring>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "Fuzz/FuzzCheck.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/Unicode.h"

namespace
{
constexpr UTF32 kUnicodeFuzzGuard = 0xA5A5A5A5u;

// The legal sequences the decoder took, re-encoded, must be exactly the bytes it consumed.
void CheckUTF8Decoding(const std::vector<UTF8>& bytes)
{
    std::vector<UTF32> points(bytes.size() + 4, kUnicodeFuzzGuard);
    const UTF8* source = bytes.data();
    UTF32* target = points.data();
    const ConversionResult result = ConvertUTF8ToUTF32(&source, bytes.data() + bytes.size(), &target);
    const size_t consumed = static_cast<size_t>(source - bytes.data());
    const size_t count = static_cast<size_t>(target - points.data());
    QUELT_FUZZ_CHECK(consumed <= bytes.size(), "the UTF-8 cursor left the input");
    QUELT_FUZZ_CHECK(count <= bytes.size(), "more code points than bytes");
    for (size_t i = bytes.size(); i < points.size(); ++i)
        QUELT_FUZZ_CHECK(points[i] == kUnicodeFuzzGuard, "ConvertUTF8ToUTF32 wrote past one value per byte");
    QUELT_FUZZ_CHECK((result == kConversionOK) == (consumed == bytes.size()), "success must consume everything");

    size_t position = 0;
    std::vector<UTF8> encoded(count * 4 + 4);
    const UTF32* pointSource = points.data();
    UTF8* byteTarget = encoded.data();
    QUELT_FUZZ_CHECK(ConvertUTF32ToUTF8(&pointSource, points.data() + count, &byteTarget, encoded.data() + encoded.size()) ==
        kConversionOK, "re-encoding decoded values failed");
    QUELT_FUZZ_CHECK(static_cast<size_t>(byteTarget - encoded.data()) == consumed &&
        (consumed == 0 || std::memcmp(encoded.data(), bytes.data(), consumed) == 0),
        "decoded values do not re-encode to their bytes");
    for (size_t i = 0; i < count; ++i)
    {
        const UTF32 value = points[i];
        QUELT_FUZZ_CHECK(value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF), "decoded a value that is no scalar");
        const size_t length = value < 0x80 ? 1 : value < 0x800 ? 2 : value < 0x10000 ? 3 : 4;
        QUELT_FUZZ_CHECK(IsLegalUTF8Sequence(bytes.data() + position, length), "a decoded sequence fails the legality test");
        position += length;
    }
    if (result == kSourceExhausted)
    {
        // A cut-off tail: no complete legal sequence starts there, but one could with more bytes.
        const size_t tail = bytes.size() - consumed;
        QUELT_FUZZ_CHECK(tail >= 1 && tail <= 3, "a cut-off tail longer than a sequence");
        for (size_t length = 1; length <= tail; ++length)
            QUELT_FUZZ_CHECK(!IsLegalUTF8Sequence(bytes.data() + consumed, length), "a legal sequence called cut off");
    }
    if (result == kSourceIllegal)
    {
        bool legalHere = false;
        for (size_t length = 1; length <= 4 && consumed + length <= bytes.size(); ++length)
            legalHere = legalHere || IsLegalUTF8Sequence(bytes.data() + consumed, length);
        QUELT_FUZZ_CHECK(!legalHere, "a legal sequence called illegal");
    }

    // The UTF-16 converters stop at the same place, with one unit per value.
    std::vector<UTF16> units(bytes.size() + 4, 0xA5A5);
    source = bytes.data();
    UTF16* unitTarget = units.data();
    QUELT_FUZZ_CHECK(ConvertUTF8ToUTF16(&source, bytes.data() + bytes.size(), &unitTarget) == result,
        "the UTF-16 and UTF-32 decoders disagree");
    QUELT_FUZZ_CHECK(static_cast<size_t>(source - bytes.data()) == consumed &&
        static_cast<size_t>(unitTarget - units.data()) == count, "the UTF-16 decoder stopped elsewhere");
    for (size_t i = bytes.size(); i < units.size(); ++i)
        QUELT_FUZZ_CHECK(units[i] == 0xA5A5, "ConvertUTF8ToUTF16 wrote past one unit per byte");

    // The whole-text wrappers: illegal text gives false and nothing.
    size_t wrapperCount = 99;
    const bool legal = UTF8ToUTF16(reinterpret_cast<const char*>(bytes.data()), bytes.size(), units.data(), wrapperCount);
    QUELT_FUZZ_CHECK(legal == (result != kSourceIllegal), "UTF8ToUTF16 reports the wrong outcome");
    QUELT_FUZZ_CHECK(wrapperCount == (legal ? count : 0), "UTF8ToUTF16 counts the wrong units");
    dynamic_array<UTF16> array;
    QUELT_FUZZ_CHECK(UTF8ToUTF16Array(reinterpret_cast<const char*>(bytes.data()), bytes.size(), array) == legal &&
        array.size() == wrapperCount, "UTF8ToUTF16Array differs from UTF8ToUTF16");
}

// UTF-16 to UTF-8 writes within 4 bytes per unit; without lone surrogates it round-trips (values
// above the basic plane come back as U+FFFD, which the engine's UTF-16 holds instead).
void CheckUTF16Encoding(const std::vector<UTF16>& units)
{
    core::string text;
    UTF16ToUTF8String(units.data(), units.size(), text);
    QUELT_FUZZ_CHECK(text.size() <= units.size() * 3, "more than three bytes per unit");
    std::vector<UTF8> bytes(reinterpret_cast<const UTF8*>(text.c_str()), reinterpret_cast<const UTF8*>(text.c_str()) + text.size());
    bool hasLoneSurrogate = false;
    for (size_t i = 0; i < units.size(); ++i)
    {
        const UTF16 unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
            ++i;
        else if (unit >= 0xD800 && unit <= 0xDFFF)
            hasLoneSurrogate = true;
    }
    QUELT_FUZZ_CHECK(hasLoneSurrogate || IsValidUTF8(bytes.data(), bytes.size()), "UTF-16 gave ill-formed UTF-8");
    if (hasLoneSurrogate)
        return;
    std::vector<UTF16> back(bytes.size() + 1);
    size_t count = 0;
    QUELT_FUZZ_CHECK(UTF8ToUTF16(text.c_str(), text.size(), back.data(), count), "UTF-8 from UTF-16 is refused");
    size_t k = 0;
    for (size_t i = 0; i < units.size(); ++i, ++k)
    {
        UTF16 expected = units[i];
        if (expected >= 0xD800 && expected <= 0xDBFF)
        {
            expected = static_cast<UTF16>(kReplacementCharacter);
            ++i;
        }
        QUELT_FUZZ_CHECK(k < count && back[k] == expected, "UTF-16 does not round-trip through UTF-8");
    }
    QUELT_FUZZ_CHECK(k == count, "the round trip has extra units");
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::vector<UTF8> bytes(data + 1, data + size);
    if (data[0] & 1)
    {
        CheckUTF8Decoding(bytes);
        // Validity: what decodes completely is valid, and every single legal sequence is too.
        if (!bytes.empty() && bytes.size() <= 4 && IsLegalUTF8Sequence(bytes.data(), bytes.size()))
            QUELT_FUZZ_CHECK(IsValidUTF8(bytes.data(), bytes.size()), "a legal sequence is not valid UTF-8");
    }
    else
    {
        std::vector<UTF16> units(bytes.size() / 2);
        if (!units.empty())
            std::memcpy(units.data(), bytes.data(), units.size() * 2);
        CheckUTF16Encoding(units);
    }
    return 0;
}
