#pragma once
// A draw item: one drawn sub-mesh of a render entry, copied out of the entry so that sorting and
// batching read nothing the main thread may change. An item holds one counted reference on its
// shared geometry (none for a nested canvas's placeholder item).
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"

struct CanvasRenderEntry;

struct alignas(16) CanvasDrawItem
{
    int32_t m_MaterialID = 0;
    int32_t m_TextureID = 0;
    int32_t m_AlphaTextureID = 0;
    Vector4f m_TexelSize = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    SharedMeshGeometry* m_SharedGeometry = nullptr;
    SubMesh m_SubMesh;
    /// Position in hierarchy order, which is also the item's index in the array that is sorted.
    int32_t m_OrderIndex = 0;
    Matrix4x4f m_Matrix = Matrix4x4f::identity;
    Vector4f m_SortingRectA = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    Vector4f m_SortingRectB = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    MinMaxAABB m_CanvasBounds;
    ColorRGBAf m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    float m_InheritedAlpha = 1.0f;
    Vector4f m_ClipRect = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    bool m_AlphaOnlyTexture = false;
    bool m_ClipEnabled = false;
    bool m_NestedCanvas = false;
    bool m_Coplanar = true;
    bool m_HasGeometry = false;

    /// Drops the geometry reference an item with geometry holds. Any thread.
    void ReleaseGeometry();
};

/// Answers whether a material instance ID names a loaded object. The default reads the object
/// registry under its lock; tests of the batching alone install their own.
using CanvasMaterialLoadedQuery = bool (*)(int32_t materialID);
bool IsCanvasMaterialLoaded(int32_t materialID);

/// Fills `item` from sub-mesh `subMeshIndex` of `entry`. A nested canvas gives a placeholder with
/// geometry; a culled, geometry-less, transparent or empty sub-mesh, one whose material is not
/// loaded, and (outside world space) one with zero-width canvas bounds give an item without
/// geometry. Any thread; the entry is not changed meanwhile.
void ExpandRenderEntry(CanvasDrawItem& item, const CanvasRenderEntry& entry, int32_t subMeshIndex, bool screenSpace,
    CanvasMaterialLoadedQuery isMaterialLoaded = IsCanvasMaterialLoaded);
