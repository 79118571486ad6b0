// Base64: decoding arbitrary text writes only inside its buffer and never more than fits, and
// encoding arbitrary bytes decodes back to them with any line length and separator.
#include <cstdint>
#include <cstring>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "Fuzz/FuzzCheck.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/Base64.h"

namespace
{
constexpr uint8_t kBase64FuzzGuard = 0xA5;
constexpr size_t kBase64FuzzGuardSize = 16;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const size_t capacity = input.ConsumeIntegralInRange<size_t>(0, 4096);
    const size_t lineLength = input.ConsumeIntegralInRange<size_t>(0, 100);
    const bool withSeparator = input.ConsumeBool();
    const std::vector<uint8_t> rest = input.ConsumeRemainingBytes<uint8_t>();

    // Decoding: the text is taken as it is.
    std::vector<uint8_t> decoded(capacity + kBase64FuzzGuardSize, kBase64FuzzGuard);
    const size_t written =
        DecodeBase64(reinterpret_cast<const char*>(rest.data()), rest.size(), decoded.data(), capacity);
    QUELT_FUZZ_CHECK(written <= capacity, "DecodeBase64 wrote more than its capacity");
    QUELT_FUZZ_CHECK(written <= rest.size() * 3 / 4 + 3, "DecodeBase64 made more bytes than its text holds");
    for (size_t i = capacity; i < decoded.size(); ++i)
        QUELT_FUZZ_CHECK(decoded[i] == kBase64FuzzGuard, "DecodeBase64 wrote past its buffer");

    // Round trip: the bytes encoded and decoded again.
    core::string text;
    EncodeBase64(rest.data(), rest.size(), text, lineLength, withSeparator ? "\r\n" : "");
    std::vector<uint8_t> back(rest.size() + kBase64FuzzGuardSize, kBase64FuzzGuard);
    const size_t backSize = DecodeBase64(text, back.data(), rest.size());
    QUELT_FUZZ_CHECK(backSize == rest.size(), "encoded bytes do not decode to their own length");
    QUELT_FUZZ_CHECK(rest.empty() || std::memcmp(back.data(), rest.data(), rest.size()) == 0,
        "encoded bytes do not decode back to themselves");
    return 0;
}
