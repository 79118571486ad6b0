#include "Runtime/Player/Settings/ScreenQualityOption.h"

#include <cstdint>
#include <cstdlib>
#include <iterator>

#include "Runtime/Memory/Text/TextComparison.h"

namespace
{
// The option's names, by the index of the level each selects.
constexpr const char* kScreenQualityNames[] = {"fastest", "fast", "simple", "good", "beautiful", "fantastic"};
}

int32_t ParseScreenQualityOption(const char* text)
{
    if (text == nullptr)
        return -1;
    for (size_t level = 0; level < std::size(kScreenQualityNames); ++level)
    {
        if (StrICmp(text, kScreenQualityNames[level]) == 0)
            return static_cast<int32_t>(level);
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
