#include "Runtime/Player/Settings/ScreenQualityOption.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace
{
// The option's names, by the index of the level each selects.
constexpr const char* kScreenQualityNames[] = {"fastest", "fast", "simple", "good", "beautiful", "fantastic"};
// The longest name; a longer text names no level.
constexpr size_t kScreenQualityLongestName = 9;

// ASCII A to Z lowered; every other byte as it is.
char ScreenQualityLowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
}

int32_t ParseScreenQualityOption(const char* text)
{
    if (text == nullptr)
        return -1;
    const size_t length = std::strlen(text);
    if (length <= kScreenQualityLongestName)
    {
        char lowered[kScreenQualityLongestName + 1] = {};
        for (size_t i = 0; i < length; ++i)
            lowered[i] = ScreenQualityLowerAscii(text[i]);
        for (size_t level = 0; level < std::size(kScreenQualityNames); ++level)
        {
            if (std::strcmp(lowered, kScreenQualityNames[level]) == 0)
                return static_cast<int32_t>(level);
        }
    }
    // The conversion of atoi, without its undefined result for a number past the 32-bit range:
    // such a number stands for the largest (or, negative, for no) level.
    const long number = std::strtol(text, nullptr, 10);
    if (number < 0)
        return -1;
    if (number > INT32_MAX)
        return INT32_MAX;
    return static_cast<int32_t>(number);
}
