// Positional templates: the measured length is exactly what the expansion writes, the writing pass
// stays inside a buffer of that length, and a template without braces is copied unchanged.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "Fuzz/FuzzCheck.h"
#include "Runtime/Memory/Text/PositionalPlaceholders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    PositionalArguments arguments;
    std::vector<std::string> texts;
    const int32_t count = input.ConsumeIntegralInRange<int32_t>(0, kMaxPositionalArguments);
    for (int32_t i = 0; i < count; ++i)
        texts.push_back(input.ConsumeRandomLengthString(32));
    for (int32_t i = 0; i < count; ++i)
    {
        arguments.m_Texts[i] = texts[static_cast<size_t>(i)].data();
        arguments.m_Lengths[i] = texts[static_cast<size_t>(i)].size();
    }
    arguments.m_Count = count;
    const std::string templateText = input.ConsumeRemainingBytesAsString();

    ExpandPositionalPlaceholders(templateText.c_str(), arguments, nullptr);
    const uint64_t measured = arguments.m_ExpandedLength;
    QUELT_FUZZ_CHECK(measured >= 1, "the measurement misses the terminator");
    // Exactly the measured size, so AddressSanitizer sees any byte written past it.
    std::vector<char> output(measured);
    ExpandPositionalPlaceholders(templateText.c_str(), arguments, output.data());
    QUELT_FUZZ_CHECK(arguments.m_ExpandedLength == measured, "measuring and writing disagree");
    QUELT_FUZZ_CHECK(output[measured - 1] == '\0', "the expansion does not end with its terminator");

    const size_t templateLength = std::strlen(templateText.c_str());
    if (std::memchr(templateText.c_str(), '{', templateLength) == nullptr &&
        templateText.find("}}") == std::string::npos)
    {
        QUELT_FUZZ_CHECK(measured == templateLength + 1 && std::memcmp(output.data(), templateText.c_str(), templateLength) == 0,
            "text without placeholders is not copied as it stands");
    }
    return 0;
}
