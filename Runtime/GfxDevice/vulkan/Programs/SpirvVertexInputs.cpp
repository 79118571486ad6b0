/*
 * Walks a module's instruction words once, up to the first function, and gathers what is said
 * about each result id: its name, its location, whether it is a built-in and whether it is an
 * Input variable. A second pass turns the gathered inputs into channel locations. Two passes are
 * needed because names and decorations precede the variable they describe, so an id's facts are
 * complete only once the walk has ended.
 */
#include "Runtime/GfxDevice/vulkan/Programs/SpirvVertexInputs.h"

#include <cstring>
#include <map>
#include <string_view>

namespace
{
constexpr uint32_t kOpName = 5;
constexpr uint32_t kOpFunction = 54;
constexpr uint32_t kOpVariable = 59;
constexpr uint32_t kOpDecorate = 71;
constexpr uint32_t kDecorationBuiltIn = 11;
constexpr uint32_t kDecorationLocation = 30;
constexpr uint32_t kStorageInput = 1;

// The names the cross-compiler gives the inputs of each channel.
const char* const kChannelInputNames[kSpirvVertexChannelCount] = {
    "in_POSITION0", "in_NORMAL0", "in_COLOR0", "in_TEXCOORD0", "in_TEXCOORD1", "in_TEXCOORD2", "in_TEXCOORD3", "in_TANGENT0",
};

// The name is a view into the caller's words, so the facts may not outlive the module.
struct InputFacts
{
    std::string_view name;
    // Wider than the 32-bit literal, so even location 0xFFFFFFFF stays positive and cannot be
    // mistaken for -1.
    int64_t location = -1;
    bool builtIn = false;
    bool input = false;
};

// A literal string of an instruction: its bytes up to the first zero within the words given.
std::string_view LiteralString(const uint32_t* words, uint32_t wordCount)
{
    const char* bytes = reinterpret_cast<const char*>(words);
    const size_t limit = size_t(wordCount) * 4;
    const void* end = std::memchr(bytes, 0, limit);
    return std::string_view(bytes, end != nullptr ? size_t(static_cast<const char*>(end) - bytes) : limit);
}
} // namespace

SpirvVertexInputs::SpirvVertexInputs()
{
    for (int32_t& location : locations)
        location = -1;
}

int32_t VertexChannelOfInputName(const char* name, size_t length)
{
    const std::string_view given(name, length);
    for (int32_t channel = 0; channel < kSpirvVertexChannelCount; ++channel)
        if (given == kChannelInputNames[channel])
            return channel;
    return -1;
}

SpirvVertexInputs FindSpirvVertexInputs(const uint32_t* words, size_t wordCount, uint32_t locationLimit)
{
    SpirvVertexInputs inputs;
    if (words == nullptr || wordCount < 5)
    {
        inputs.unsupported = true;
        return inputs;
    }
    // Names, decorations and global variables all come before the first function.
    std::map<uint32_t, InputFacts> ids;
    for (size_t at = 5; at < wordCount;)
    {
        const uint32_t opcode = words[at] & 0xFFFFu;
        const uint32_t count = words[at] >> 16;
        // A zero count would keep the walk on one word for ever. Comparing with the words that
        // remain also keeps the later operand reads inside the module.
        if (count == 0 || count > wordCount - at)
        {
            inputs.unsupported = true;
            return inputs;
        }
        if (opcode == kOpFunction)
            break;
        if (opcode == kOpName && count >= 3)
            ids[words[at + 1]].name = LiteralString(words + at + 2, count - 2);
        else if (opcode == kOpDecorate && count >= 3)
        {
            InputFacts& target = ids[words[at + 1]];
            if (words[at + 2] == kDecorationBuiltIn)
                target.builtIn = true;
            else if (words[at + 2] == kDecorationLocation && count >= 4)
                target.location = words[at + 3];
        }
        else if (opcode == kOpVariable && count >= 4 && words[at + 3] == kStorageInput)
            ids[words[at + 2]].input = true;
        at += count;
    }
    // The map runs in ascending id order, so of two inputs for one channel the lower id keeps its
    // location and the other sets the unsupported flag.
    for (const auto& [id, facts] : ids)
    {
        if (!facts.input || facts.builtIn)
            continue;
        const int32_t channel = VertexChannelOfInputName(facts.name.data(), facts.name.size());
        // With a limit of 16, location 15 passes and 16 does not. The loop goes on after a
        // failure, so a result marked unsupported can still carry the locations of its other
        // inputs.
        if (channel < 0 || facts.location < 0 || facts.location >= int64_t(locationLimit) ||
            (inputs.channelMask & (1u << channel)) != 0)
        {
            inputs.unsupported = true;
            continue;
        }
        inputs.locations[channel] = int32_t(facts.location);
        inputs.channelMask |= 1u << channel;
    }
    return inputs;
}
