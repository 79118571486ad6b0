#pragma once
// What the device layer's batching needs of the meshes subsystem, which stands above it: the
// device-side view of a shared mesh (its sub-meshes, vertex data and CPU indices), its buffers for
// a draw, its reference count, the output layout of a dynamic batch and the vertex transform that
// writes world-space vertices. The meshes subsystem installs its services at start-up; while none
// are installed no node has a mesh the batching can read, so every node is drawn alone.
#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/Geometry/VertexChannelLayout.h"
#include "Runtime/GfxDevice/Geometry/VertexStreamSource.h"

class Matrix4x4f;
struct GfxBuffer;
struct MeshBuffers;
struct RenderNode;
struct SharedMeshData;
struct SharedVertexBuffer;
struct VertexDeclaration;

/// The most vertex streams a mesh draws from.
constexpr int32_t kMaxMeshVertexStreams = 5;

/// One sub-mesh: its index range (16-bit indices), topology, vertex span and, for quads and
/// strips, the same primitives as a triangle list.
struct MeshSubMeshInfo
{
    uint32_t m_FirstIndexByte = 0;
    uint32_t m_IndexCount = 0;
    int32_t m_Topology = 0;
    uint32_t m_FirstVertex = 0;
    uint32_t m_VertexCount = 0;
    uint32_t m_TriangleFirstIndexByte = 0;
    uint32_t m_TriangleIndexCount = 0;
};

/// A mesh's vertex data: channel table, stream strides and offsets into one data block.
struct MeshVertexDataInfo
{
    VertexChannelLayout m_Channels;
    uint32_t m_StreamStrides[4] = {};
    uint32_t m_StreamOffsets[4] = {};
    const uint8_t* m_Data = nullptr;
    size_t m_DataSize = 0;
    uint32_t m_VertexCount = 0;
    /// Bit i: channel i present.
    uint32_t m_ChannelMask = 0;
    /// IsDynamicBatchingLayout of this data, stored when the data was laid out.
    bool m_IsDynamicBatchingLayout = false;
};

/// What a node's data block keeps of its mesh: the shared geometry and device buffers of the mesh
/// and of an optional mesh lending extra vertex streams, and the skinned output buffers, each with
/// a reference of the node's own. A node never calls back into the mesh object, which may be
/// destroyed while the frame's nodes are still drawn and cleaned up.
struct MeshDrawData
{
    SharedMeshData* m_SharedMeshData = nullptr;
    SharedMeshData* m_AdditionalSharedMeshData = nullptr;
    MeshBuffers* m_Buffers = nullptr;
    MeshBuffers* m_AdditionalBuffers = nullptr;
    /// 0 when the creator passes none.
    int32_t m_RendererInstanceID = 0;
    SharedVertexBuffer* m_SkinnedVertexBuffer = nullptr;
    SharedVertexBuffer* m_PreviousSkinnedVertexBuffer = nullptr;
};

/// What a mesh draws from for a channel mask.
struct MeshDrawBuffers
{
    GfxBuffer* m_IndexBuffer = nullptr;
    VertexStreamSource m_Streams[kMaxMeshVertexStreams];
    int32_t m_StreamCount = 0;
    VertexDeclaration* m_Declaration = nullptr;
};

/// (format, dimension) of one of the channels colour and texture coordinates 0-3.
struct BatchChannelFormat
{
    uint8_t m_Format = 0;
    uint8_t m_Dimension = 0;
    friend bool operator==(const BatchChannelFormat&, const BatchChannelFormat&) = default;
};

/// Channel formats of colour (0) and texture coordinates 0-3 (1-4).
struct BatchChannelFormats
{
    BatchChannelFormat m_Formats[5];
};

/// The vertex transform's flags.
enum BatchTransformFlags : uint32_t
{
    kBatchSynthesizeNormals = 1,
    kBatchSynthesizeColor = 2,
    kBatchSynthesizeTexCoord0 = 4,
    kBatchSynthesizeTangents = 8,
    /// Normals go through the inverse transpose of the upper 3x3 (non-uniform scale); they are not
    /// renormalised.
    kBatchRenormalizeNormals = 16,
    /// A mirrored transform: the default normal is negated and the default tangent's w is -1.
    kBatchDefaultsMirrored = 0x20,
    /// Mirror the vertex's local x (y) axis before the position is transformed.
    kBatchMirrorX = 0x40,
    kBatchMirrorY = 0x80,
};

/// One call of the vertex transform.
struct BatchVertexTransform
{
    void* m_Destination = nullptr;
    const Matrix4x4f* m_WorldMatrix = nullptr;
    uint32_t m_VertexCount = 0;
    /// Position of the first vertex in stream 0, and that stream's stride.
    const uint8_t* m_Positions = nullptr;
    uint32_t m_PositionStride = 0;
    /// Byte offsets of normal and tangent in a stream-0 vertex; -1 when not written.
    int32_t m_NormalOffset = -1;
    int32_t m_TangentOffset = -1;
    /// Bytes copied unchanged per vertex (colour and texture coordinates), read with its stride.
    const uint8_t* m_CopiedBlock = nullptr;
    uint32_t m_CopiedBlockSize = 0;
    uint32_t m_CopiedBlockStride = 0;
    /// The leading bytes of the copied block that are the colour (0 when colour is not copied): a
    /// synthesised texture coordinate 0 lies after them in the output, a synthesised colour before
    /// the whole block.
    uint32_t m_CopiedColorSize = 0;
    /// BatchTransformFlags.
    uint32_t m_Flags = 0;
    /// The colour a device-batching caller (sprites, tilemaps) hands on with each mesh; 0 from
    /// the job-based batches of mesh renderers.
    uint32_t m_Color = 0;
    /// The output vertex stride.
    uint32_t m_OutputStride = 0;
};

/// What the sprites of one dynamic batch run share: their vertex data's layout (the same channels
/// and strides), what the batch writes of it, and the output stride.
struct BatchSpriteShape
{
    uint32_t m_PositionStride = 0;
    /// As in BatchVertexTransform: offsets from the position, -1 when not written.
    int32_t m_NormalOffset = -1;
    int32_t m_TangentOffset = -1;
    uint32_t m_CopiedBlockSize = 0;
    uint32_t m_CopiedBlockStride = 0;
    uint32_t m_CopiedColorSize = 0;
    /// The synthesis bits of BatchTransformFlags every sprite of the run writes.
    uint32_t m_Flags = 0;
    uint32_t m_OutputStride = 0;
};

/// One sprite of a dynamic batch run: its vertices (in the run's shape), indices, matrix, its own
/// flags (mirroring; the shape's synthesis bits are added) and colour. 48 bytes: the threaded
/// device records runs of them as they are.
struct DynamicBatchSprite
{
    const Matrix4x4f* m_WorldMatrix = nullptr;
    const uint8_t* m_Positions = nullptr;
    /// Null when the batch copies nothing of the vertex.
    const uint8_t* m_CopiedBlock = nullptr;
    const uint16_t* m_Indices = nullptr;
    uint32_t m_VertexCount = 0;
    uint32_t m_IndexCount = 0;
    uint32_t m_Flags = 0;
    uint32_t m_Color = 0;
};

/// The one transform a sprite of a run stands for, writing at `destination`.
inline BatchVertexTransform GetSpriteBatchVertexTransform(const BatchSpriteShape& shape, const DynamicBatchSprite& sprite,
    void* destination)
{
    BatchVertexTransform transform;
    transform.m_Destination = destination;
    transform.m_WorldMatrix = sprite.m_WorldMatrix;
    transform.m_VertexCount = sprite.m_VertexCount;
    transform.m_Positions = sprite.m_Positions;
    transform.m_PositionStride = shape.m_PositionStride;
    transform.m_NormalOffset = shape.m_NormalOffset;
    transform.m_TangentOffset = shape.m_TangentOffset;
    transform.m_CopiedBlock = sprite.m_CopiedBlock;
    transform.m_CopiedBlockSize = shape.m_CopiedBlockSize;
    transform.m_CopiedBlockStride = shape.m_CopiedBlockStride;
    transform.m_CopiedColorSize = shape.m_CopiedColorSize;
    transform.m_Flags = shape.m_Flags | sprite.m_Flags;
    transform.m_Color = sprite.m_Color;
    transform.m_OutputStride = shape.m_OutputStride;
    return transform;
}

struct MeshDrawServices
{
    /// The node's mesh buffers for the channel mask; false when the mesh cannot be drawn.
    bool (*m_GetBuffers)(const RenderNode& node, uint32_t channelMask, MeshDrawBuffers& out);
    /// The sub-mesh table and its length (0 for none).
    const MeshSubMeshInfo* (*m_GetSubMeshes)(const SharedMeshData& mesh, uint32_t& count);
    const MeshVertexDataInfo* (*m_GetVertexData)(const SharedMeshData& mesh);
    /// The CPU copy of the 16-bit indices and its byte size; null when the mesh keeps none.
    const uint16_t* (*m_GetIndexData)(const SharedMeshData& mesh, size_t& byteSize);
    void (*m_Retain)(SharedMeshData& mesh);
    void (*m_Release)(SharedMeshData& mesh);
    /// The dynamic batch's output layout for the channels kept and synthesised; returns its stride.
    uint32_t (*m_GetBatchOutputLayout)(uint32_t intersectionMask, const BatchChannelFormats& formats,
        uint32_t synthesisMask, VertexChannelLayout& out);
    /// Writes world-space vertices; returns the vertex count written. Any thread.
    uint32_t (*m_TransformVertices)(const BatchVertexTransform& transform);
    /// The device's declaration of a layout.
    VertexDeclaration* (*m_GetDeclaration)(const VertexChannelLayout& layout);
    /// Drops every reference a node's draw data holds and clears it; null: only the shared mesh
    /// data holds one. Any thread.
    void (*m_ReleaseDrawData)(MeshDrawData& data);
    /// m_TransformVertices over `count` transforms with the same bytes, its set-up shared across
    /// transforms of one vertex shape; returns the vertices written. Null: one call per transform.
    /// Any thread.
    uint32_t (*m_TransformVertexRun)(const BatchVertexTransform* transforms, uint32_t count) = nullptr;
    /// The vertices of `count` sprites of one shape written one after the other at `destination`,
    /// with the same bytes as one m_TransformVertices call per sprite; returns the vertices
    /// written (0 and nothing written when the output stride is smaller than the shape's vertex).
    /// Null: one transform per sprite. Any thread.
    uint32_t (*m_TransformSpriteRun)(const BatchSpriteShape& shape, const DynamicBatchSprite* sprites, uint32_t count,
        void* destination) = nullptr;
};

/// Installs the meshes subsystem's services (kept, not copied); null uninstalls.
void SetMeshDrawServices(const MeshDrawServices* services);
/// The installed services, or null while none are.
const MeshDrawServices* GetMeshDrawServices();
