/*
 * Upper-cases a copy of the text, finds the table name it begins with and adds any offset that
 * follows, writing the caller's value only on success.
 */
#include "Runtime/Rendering/Shaders/Parsed/RenderQueueName.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Runtime/Memory/Containers/String.h"

namespace
{
struct RenderQueueBase
{
    const char* name;
    int32_t base;
};

// No name here is a prefix of another, so the order of the table does not affect the result.
constexpr RenderQueueBase kRenderQueueBases[] = {
    {"BACKGROUND", 1000},
    {"GEOMETRY", 2000},
    {"ALPHATEST", 2450},
    {"TRANSPARENT", 3000},
    {"OVERLAY", 4000},
};
}

bool ParseRenderQueueName(const char* text, int32_t& outQueue)
{
    if (text == nullptr)
        return false;
    // Upper-case ASCII letters only: the locale must not change what a queue name means.
    core::string upper(text, kMemTempAlloc);
    for (size_t i = 0; i < upper.size(); ++i)
    {
        const char c = upper[i];
        if (c >= 'a' && c <= 'z')
            upper[i] = char(c - 'a' + 'A');
    }
    const char* copy = upper.c_str();
    for (const RenderQueueBase& queue : kRenderQueueBases)
    {
        const size_t length = std::strlen(queue.name);
        if (std::strncmp(copy, queue.name, length) != 0)
            continue;
        const char* rest = copy + length;
        if (*rest == '\0')
        {
            outQueue = queue.base;
            return true;
        }
        char* end = nullptr;
        const long offset = std::strtol(rest, &end, 10);
        // When strtol reads no digits it leaves `end` at `rest`, and the search runs on to false.
        // "Geometry-100" gives 2000 - 100 = 1900.
        if (end != rest)
        {
            // strtol saturates at the long range; the sum saturates at the queue's 32 bits
            // rather than overflowing.
            const long limited = offset < INT32_MIN ? INT32_MIN : (offset > INT32_MAX ? INT32_MAX : offset);
            // The bases are positive, so even INT32_MIN + 1000 fits and only the upper side needs
            // a clamp.
            const int64_t sum = int64_t(queue.base) + limited;
            outQueue = int32_t(sum > INT32_MAX ? INT32_MAX : sum);
            return true;
        }
    }
    return false;
}
