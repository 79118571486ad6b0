#pragma once
// The vertex vocabulary every geometry of the renderers shares: the eight channels, the thirteen
// component formats and the default (format, dimension) of each channel.
#include <cstdint>

/// The channels of a vertex; bit i of a channel mask stands for channel i.
enum VertexChannel : int32_t
{
    kVertexChannelVertex = 0,
    kVertexChannelNormal = 1,
    kVertexChannelColor = 2,
    kVertexChannelTexCoord0 = 3,
    kVertexChannelTexCoord1 = 4,
    kVertexChannelTexCoord2 = 5,
    kVertexChannelTexCoord3 = 6,
    kVertexChannelTangent = 7,
    kVertexChannelCount = 8,
};

/// Bit of `channel` in a channel mask.
constexpr uint32_t VertexChannelBit(int channel) { return 1u << channel; }
constexpr uint32_t kAllVertexChannelsMask = 0xFFu;

/// Component formats, stored as single bytes (in files too).
enum VertexFormat : uint8_t
{
    kVertexFormatFloat = 0,
    kVertexFormatFloat16 = 1,
    kVertexFormatColor = 2,
    kVertexFormatUNorm8 = 3,
    kVertexFormatSNorm8 = 4,
    kVertexFormatUNorm16 = 5,
    kVertexFormatSNorm16 = 6,
    kVertexFormatUInt8 = 7,
    kVertexFormatSInt8 = 8,
    kVertexFormatUInt16 = 9,
    kVertexFormatSInt16 = 10,
    kVertexFormatUInt32 = 11,
    kVertexFormatSInt32 = 12,
    kVertexFormatCount = 13,
};

/// Bytes of one component of `format`; 0 for a value outside the table.
uint32_t GetVertexFormatSize(uint32_t format);
/// The format's name ("Float", "Float16", ...); "" for a value outside the table.
const char* GetVertexFormatName(uint32_t format);
/// The channel's name ("vertex", "normal", ..., "tangent"); "" outside 0-7.
const char* GetVertexChannelName(int channel);
/// The channel named `name`, or -1.
int GetVertexChannelByName(const char* name);

/// One channel's (format, dimension) pair.
struct VertexChannelFormat
{
    uint8_t format = 0;
    uint8_t dimension = 0;
};

/// The eight pairs in channel order, 16 bytes.
struct VertexChannelFormats
{
    VertexChannelFormat channels[kVertexChannelCount];
};
static_assert(sizeof(VertexChannelFormats) == 16, "eight byte pairs");

/// Float3 position and normal, Color4 colour, Float2 texture coordinates, Float4 tangent: the
/// formats of a layout built for a channel mask alone.
extern const VertexChannelFormats kDefaultChannelFormats;
