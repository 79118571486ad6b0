#pragma once
// A canvas's render entries: one fixed-size record per canvas renderer, per pop instruction and per
// nested canvas, in hierarchy order, in one array that the batch jobs split into ranges. A handle
// (held by a renderer, or by the canvas for a nested canvas) knows its entry's index; the list keeps
// every handle's address, so clearing the list resets them all. The entries are changed on the main
// thread only, after the canvas's batch-job fence; the jobs read them without locks.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"

struct CanvasRenderEntryList;
struct JobFence;

/// A renderer draws at most this many sub-meshes.
constexpr int32_t kCanvasMaxSubMeshes = 8;

/// A canvas bound within this distance of the canvas plane counts as lying in it.
constexpr float kCanvasCoplanarEpsilon = 0.001f;

struct CanvasRenderEntryHandle
{
    CanvasRenderEntryList* m_List = nullptr;
    int32_t m_EntryIndex = -1;
    int32_t m_HandleIndex = -1;
    int32_t m_AbsoluteDepth = -1;

    bool HasEntry() const { return m_List != nullptr; }
    /// No list, all three integers -1.
    void Reset();
};

struct alignas(16) CanvasRenderEntry
{
    int32_t m_MaterialIDs[kCanvasMaxSubMeshes] = {};
    SubMesh m_SubMeshes[kCanvasMaxSubMeshes];
    int32_t m_DrawCount = 0;
    int32_t m_TextureID = 0;
    int32_t m_AlphaTextureID = 0;
    Vector4f m_TexelSize = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    /// One counted reference; for a nested canvas whatever the canvas stores there, uncounted.
    SharedMeshGeometry* m_SharedGeometry = nullptr;
    int32_t m_OrderIndex = 0;
    /// Local to the root canvas.
    Matrix4x4f m_Matrix = Matrix4x4f::identity;
    MinMaxAABB m_LocalBounds;
    MinMaxAABB m_CanvasBounds;
    /// (min.x, min.y, -max.x, -max.y) and (max.x, max.y, -min.x, -min.y) of the canvas bounds: one
    /// lane-wise "less than" of A against B tests two rectangles for overlap.
    Vector4f m_SortingRectA = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    Vector4f m_SortingRectB = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    ColorRGBAf m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    float m_InheritedAlpha = 1.0f;
    /// x, y, width, height.
    Vector4f m_ClipRect = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    bool m_AlphaOnlyTexture = false;
    bool m_ClipEnabled = false;
    bool m_NestedCanvas = false;
    bool m_Coplanar = true;
    bool m_Culled = false;

    /// Stores the canvas bounds with the sorting rectangles and the coplanar flag derived from them.
    void SetCanvasBounds(const MinMaxAABB& bounds);
};

struct CanvasRenderEntryList
{
    enum Flags : uint16_t
    {
        /// Entries changed: the geometry must be rebuilt.
        kGeometryChanged = 2,
        /// Order or membership changed: the canvas must rebuild its entry list.
        kOrderChanged = 4,
    };

    explicit CanvasRenderEntryList(MemLabelIdentifier label = kMemRenderer);
    ~CanvasRenderEntryList();
    CanvasRenderEntryList(const CanvasRenderEntryList&) = delete;
    CanvasRenderEntryList& operator=(const CanvasRenderEntryList&) = delete;

    /// Appends an entry with the defaults and points `handle` at it (a handle that already has an
    /// entry loses it first).
    void AddEntry(CanvasRenderEntryHandle& handle);
    /// Waits for `fence`, resets every handle still pointing here, releases every entry's geometry
    /// and empties both arrays (storage kept); totals and flags 0.
    void ClearEntries(JobFence& fence);
    /// ClearEntries, and frees the arrays' storage.
    void DestroyEntries(JobFence& fence);

    /// The handle's entry in this list, or null for a handle of another list or without one.
    CanvasRenderEntry* GetEntry(const CanvasRenderEntryHandle& handle);

    Matrix4x4f m_CanvasMatrix = Matrix4x4f::identity;
    dynamic_array<CanvasRenderEntryHandle*> m_Handles;
    dynamic_array<CanvasRenderEntry> m_Entries;
    int32_t m_VertexTotal = 0;
    int32_t m_IndexTotal = 0;
    uint16_t m_Flags = 0;
};

/// Drops the handle's entry from its list: the geometry reference is released, the handle slot
/// freed and the handle reset; the record stays until the canvas rebuilds the list. Nothing for a
/// handle without an entry.
void RemoveCanvasRenderEntry(CanvasRenderEntryHandle& handle);
