// Hex, 128-bit hash and GUID text: parsing arbitrary text reads only its own characters, and the
// text of any value parses back to that value.
#include <cstdint>
#include <cstring>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "Fuzz/FuzzCheck.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Hashing/Hash128.h"
#include "Runtime/Memory/Text/Hash128Text.h"
#include "Runtime/Memory/Text/HexText.h"
#include "Runtime/Memory/Values/GUID.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const std::vector<uint8_t> bytes = input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(0, 64));
    const std::vector<char> text = input.ConsumeRemainingBytes<char>();

    // Bytes to hex and back.
    std::vector<char> hex(bytes.size() * 2 + 1, '#');
    BytesToHexString(bytes.data(), bytes.size(), hex.data());
    QUELT_FUZZ_CHECK(hex.back() == '#', "BytesToHexString wrote past two digits per byte");
    for (size_t i = 0; i + 1 < hex.size(); ++i)
        QUELT_FUZZ_CHECK(IsHexDigit(hex[i]) && !(hex[i] >= 'A' && hex[i] <= 'F'), "hex text is not lower-case digits");
    std::vector<uint8_t> back(bytes.size() + 1, 0x5A);
    QUELT_FUZZ_CHECK(HexStringToBytes(hex.data(), bytes.size(), back.data()) == bytes.size(), "hex read a wrong count");
    QUELT_FUZZ_CHECK(back.back() == 0x5A, "HexStringToBytes wrote past its byte count");
    QUELT_FUZZ_CHECK(bytes.empty() || std::memcmp(back.data(), bytes.data(), bytes.size()) == 0, "hex does not round-trip");
    const core::string hexString = HexStringFromBytes(bytes.data(), bytes.size());
    QUELT_FUZZ_CHECK(hexString.size() == bytes.size() * 2 &&
        std::memcmp(hexString.c_str(), hex.data(), hexString.size()) == 0, "the two hex forms differ");

    // Arbitrary text as a hash and as a GUID: the parsed value's text parses to the same value.
    const Hash128 hash = StringToHash128(text.data(), text.size());
    const core::string hashText = Hash128ToString(hash);
    QUELT_FUZZ_CHECK(hashText.size() == 32, "a hash's text is not 32 characters");
    QUELT_FUZZ_CHECK(StringToHash128(hashText) == hash, "a hash's text does not parse back to it");

    const GUID guid = StringToGUID(text.data(), text.size());
    const core::string guidText = GUIDToString(guid);
    QUELT_FUZZ_CHECK(guidText.size() == 32, "a GUID's text is not 32 characters");
    QUELT_FUZZ_CHECK(StringToGUID(guidText) == guid, "a GUID's text does not parse back to it");
    if (text.size() == 32)
    {
        // Both letter cases are accepted: a valid text comes back as itself in lower case.
        bool allHex = true;
        for (char c : text)
            allHex = allHex && IsHexDigit(c);
        if (allHex)
        {
            for (size_t i = 0; i < 32; ++i)
            {
                const char lower = (text[i] >= 'A' && text[i] <= 'F') ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
                QUELT_FUZZ_CHECK(guidText[i] == lower, "a valid GUID text does not come back as itself");
            }
        }
    }
    return 0;
}
