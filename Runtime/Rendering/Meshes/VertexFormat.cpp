/*
 * Describes component formats and vertex channels through constant tables indexed by the enum
 * value, so the rows have to stay in enum order. Values outside a table give 0 or an empty name,
 * which lets callers ask about unchecked numbers.
 */
#include "Runtime/Rendering/Meshes/VertexFormat.h"

#include <cstring>

namespace
{
struct VertexFormatRow
{
    const char* name;
    uint32_t size;
};

constexpr VertexFormatRow kVertexFormatRows[kVertexFormatCount] = {
    {"Float", 4}, {"Float16", 2}, {"Color", 1}, {"UNorm8", 1}, {"SNorm8", 1}, {"UNorm16", 2}, {"SNorm16", 2},
    {"UInt8", 1}, {"SInt8", 1}, {"UInt16", 2}, {"SInt16", 2}, {"UInt32", 4}, {"SInt32", 4},
};

constexpr const char* kVertexChannelNames[kVertexChannelCount] = {
    "vertex", "normal", "color", "texcoord", "texcoord1", "texcoord2", "texcoord3", "tangent",
};
}

// A vertex with all eight channels takes 12 + 12 + 4 + 4 * 8 + 16 = 76 bytes in these formats.
const VertexChannelFormats kDefaultChannelFormats = {{
    {kVertexFormatFloat, 3},
    {kVertexFormatFloat, 3},
    {kVertexFormatColor, 4},
    {kVertexFormatFloat, 2},
    {kVertexFormatFloat, 2},
    {kVertexFormatFloat, 2},
    {kVertexFormatFloat, 2},
    {kVertexFormatFloat, 4},
}};

uint32_t GetVertexFormatSize(uint32_t format)
{
    return format < kVertexFormatCount ? kVertexFormatRows[format].size : 0;
}

const char* GetVertexFormatName(uint32_t format)
{
    return format < kVertexFormatCount ? kVertexFormatRows[format].name : "";
}

const char* GetVertexChannelName(int channel)
{
    return channel >= 0 && channel < kVertexChannelCount ? kVertexChannelNames[channel] : "";
}

// The match is exact and case-sensitive; the first texture coordinate is called "texcoord", so
// "texcoord0" gives -1.
int GetVertexChannelByName(const char* name)
{
    if (name == nullptr)
        return -1;
    for (int channel = 0; channel < kVertexChannelCount; ++channel)
        if (std::strcmp(kVertexChannelNames[channel], name) == 0)
            return channel;
    return -1;
}
