#pragma once
// What a canvas draws: sections (runs of one material, or a nested canvas drawn in between), and
// within them batches, each one draw call over a range of the canvas's shared vertex and index
// buffers with its own property sheet. Batch records and their sheets survive from frame to frame;
// a sheet that a previous frame's draw still holds is never changed, a fresh one replaces it.
#include <cstdint>

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class GfxDevice;
class ShaderParameterSheet;
struct CanvasDrawItem;
struct SharedMeshGeometry;
struct SharedVertexBuffer;

/// A batch never holds more vertices than 16-bit indices reach.
constexpr uint32_t kCanvasMaxBatchVertices = 0xFFFF;

/// What the geometry job reads of one sorted draw item.
struct CanvasGeometryItem
{
    SharedMeshGeometry* m_SharedGeometry = nullptr;
    int32_t m_FirstVertex = 0;
    int32_t m_VertexCount = 0;
    /// Byte offset of the first index in the mesh's 16-bit index buffer.
    int32_t m_FirstByte = 0;
    int32_t m_IndexCount = 0;
    Matrix4x4f m_Matrix = Matrix4x4f::identity;
    ColorRGBAf m_Color;
    int32_t m_BatchFirstVertex = 0;
    bool m_Valid = false;
};

struct CanvasBatch
{
    ShaderParameterSheet* m_Sheet = nullptr;
    /// -1 for a record never used, 0 once a frame filled it.
    int32_t m_State = -1;
    /// Twice the index of the batch's first index in the canvas's index buffer.
    int32_t m_FirstIndexByte = 0;
    int32_t m_IndexCount = 0;
    int32_t m_FirstVertex = 0;
    int32_t m_VertexCount = 0;
};

struct CanvasBatchSection
{
    bool m_NestedCanvas = false;
    int32_t m_MaterialID = 0;
    /// Index into the batches.
    int32_t m_FirstBatch = 0;
    int32_t m_BatchCount = 0;
};

struct CanvasBatchData
{
    CanvasBatchData();
    ~CanvasBatchData();
    CanvasBatchData(const CanvasBatchData&) = delete;
    CanvasBatchData& operator=(const CanvasBatchData&) = delete;

    /// Releases every sheet, ends the geometry job on `device` (when there is one), releases the
    /// buffer holders and frees both arrays. Main thread, after the batch-job fence.
    void Clear(GfxDevice* device);

    dynamic_array<CanvasBatchSection> m_Sections;
    dynamic_array<CanvasBatch> m_Batches;
    int32_t m_UsedBatchCount = 0;
    MinMaxAABB m_Bounds;
    SharedVertexBuffer* m_VertexBuffer = nullptr;
    SharedVertexBuffer* m_IndexBuffer = nullptr;
    /// The vertex channels and stride of the vertex buffer (GetCanvasChannelMask and
    /// GetCanvasVertexStride of the canvas's channel flags).
    uint32_t m_ChannelMask = 0;
    uint32_t m_VertexStride = 0;
    JobFence m_Fence;
    uint32_t m_GeometryJobHandle = 0;
};

/// The interned names of the six properties every batch sheet holds.
struct CanvasBatchPropertyNames
{
    int32_t m_MainTex = -1;
    int32_t m_AlphaTex = -1;
    int32_t m_MainTexTexelSize = -1;
    int32_t m_TextureSampleAdd = -1;
    int32_t m_UseClipRect = -1;
    int32_t m_ClipRect = -1;
};
const CanvasBatchPropertyNames& GetCanvasBatchPropertyNames();

/// Fills the sections, batches, geometry items (one per sorted item) and bounds of `data` from
/// `count` sorted items. Any thread, with the canvas's batch jobs.
void BuildCanvasBatches(CanvasBatchData& data, const CanvasDrawItem* sortedItems, CanvasGeometryItem* geometryItems,
    int32_t count, const ColorRGBAf& canvasColor);
