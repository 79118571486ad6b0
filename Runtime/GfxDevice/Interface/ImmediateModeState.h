#pragma once
// Immediate-mode geometry: engine code and scripts begin a primitive batch, set the current
// normal, colour and texture coordinates, emit vertices and end. Vertices go straight into chunks
// of 768 fixed 88-byte vertices of the device's transient geometry buffer; a full chunk is drawn
// and the batch goes on in a new one (a triangle strip carries its last two vertices across). One
// state per device, used only on the thread that drives the device.
#include <cstdint>

#include "Runtime/GfxDevice/Geometry/TransientGeometryChunk.h"
#include "Runtime/GfxDevice/Geometry/VertexChannelLayout.h"

class GfxDevice;

/// One vertex as the vertex stream holds it.
struct ImmediateVertexData
{
    float position[3];
    float normal[3];
    float color[4];
    float texCoords[4][3];
};
static_assert(sizeof(ImmediateVertexData) == 88, "immediate vertices are 88 bytes");

constexpr uint32_t kImmediateVertexStride = 88;
constexpr uint32_t kMaxImmediateVerticesPerChunk = 768;
/// Position, normal, colour and the four texture coordinates: what a mask of -1 stands for.
constexpr uint32_t kImmediateAllChannels = 0x7F;

/// Primitive modes.
enum ImmediatePrimitive : int32_t
{
    kImmediateTriangles = 0,
    kImmediateTriangleStrip = 1,
    kImmediateQuads = 2,
    kImmediateLines = 3,
    kImmediateLineStrip = 4,
    kImmediatePoints = 5,
};

/// The primitives `vertexCount` vertices of `mode` make (0 for an unknown mode).
uint32_t GetImmediatePrimitiveCount(int32_t mode, uint32_t vertexCount);
/// The eight channel records of the immediate vertex.
const VertexChannelLayout& GetImmediateVertexLayout();

class ImmediateModeState
{
public:
    explicit ImmediateModeState(GfxDevice& device);

    void Begin(int32_t mode, int32_t channelMask);
    void Vertex(float x, float y, float z);
    void Normal(float x, float y, float z);
    void Color(float r, float g, float b, float a);
    void TexCoordAll(float x, float y, float z);
    void TexCoord(int32_t unit, float x, float y, float z);
    /// Draws the open batch; nothing when none is open.
    void End();
    /// The current vertex takes its defaults: all zero, colour (1, 1, 1, 1).
    void ResetCurrentVertex();

    bool IsOpen() const { return m_Cursor != nullptr; }
    const ImmediateVertexData& GetCurrentVertex() const { return m_Current; }
    uint32_t GetVertexCount() const { return m_VertexCount; }
    int32_t GetMode() const { return m_Mode; }
    uint32_t GetChannelMask() const { return m_ChannelMask; }

private:
    void TakeChunk();
    void Draw();

    GfxDevice& m_Device;
    uint32_t m_ChannelMask = kImmediateAllChannels;
    uint8_t* m_Cursor = nullptr;
    TransientGeometryChunk m_Chunk;
    ImmediateVertexData m_Current {};
    ImmediateVertexData m_Saved {};
    int32_t m_Mode = kImmediateTriangles;
    uint32_t m_VertexCount = 0;
};
