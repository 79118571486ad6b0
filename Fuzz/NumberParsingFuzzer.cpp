// Number parsing: the decimal readers and the small float parser read arbitrary text without
// passing its end, and the text of any integer reads back as that integer.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "Fuzz/FuzzCheck.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/NumberParsing.h"
#include "Runtime/Memory/Text/NumberText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const int64_t value = input.ConsumeIntegral<int64_t>();
    const std::string text = input.ConsumeRemainingBytesAsString();

    // Arbitrary text, each reader on its own NUL-terminated copy.
    const char* c = text.c_str();
    const size_t length = std::strlen(c);
    (void)StringToInt(c);
    (void)StringToUnsignedInt(c);
    (void)StringToInt64(c);
    (void)StringToUInt64(c);
    const bool isNumber = IsNumber(text.data(), text.size());
    QUELT_FUZZ_CHECK(!isNumber || !text.empty(), "the empty text is a number");
    int consumed = -1;
    const float parsed = SimpleStringToFloat(c, &consumed);
    QUELT_FUZZ_CHECK(consumed >= 0 && static_cast<size_t>(consumed) <= length, "the float parser read past the text");
    QUELT_FUZZ_CHECK(!std::isnan(parsed), "the float parser made a NaN from digits");

    // Round trips of the printed forms.
    const int32_t value32 = static_cast<int32_t>(value);
    QUELT_FUZZ_CHECK(StringToInt(IntToString(value32).c_str()) == value32, "32-bit text does not read back");
    QUELT_FUZZ_CHECK(StringToUnsignedInt(UnsignedIntToString(static_cast<uint32_t>(value)).c_str()) ==
        static_cast<uint32_t>(value), "unsigned 32-bit text does not read back");
    QUELT_FUZZ_CHECK(StringToInt64(Int64ToString(value).c_str()) == value, "64-bit text does not read back");
    QUELT_FUZZ_CHECK(StringToUInt64(UInt64ToString(static_cast<uint64_t>(value)).c_str()) == static_cast<uint64_t>(value),
        "unsigned 64-bit text does not read back");
    if (value >= 0)
        QUELT_FUZZ_CHECK(IsNumber(UInt64ToString(static_cast<uint64_t>(value))), "digits are not a number");
    return 0;
}
