#pragma once
// The records a navigation data asset stores besides its tiles: terrain heightmaps and height
// meshes that give the exact ground height on the mesh, and the off-mesh links the build made.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseLevels/ObjectReference.h"

/// A terrain placed at `position` whose data object's heights are sampled.
struct HeightmapData
{
    Vector3f position;
    ObjectReference terrainData;

    /// "position", then "terrainData" ("PPtr<Object>").
    static const char* GetTypeString() { return "HeightmapData"; }
    static constexpr size_t kTransferMinimumBytes = 24;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

/// One node of a height mesh's box tree, stored depth first: a leaf (i >= 0) covers the n
/// triangles from triangle i on; an inner node (i < 0) is skipped with its -i - 1 descendants
/// when its box is missed.
struct HeightMeshBVNode
{
    Vector3f min;
    Vector3f max;
    int32_t i = 0;
    int32_t n = 0;

    static const char* GetTypeString() { return "HeightMeshBVNode"; }
    static constexpr bool kTransferHoldsNoReferences = true;
    static constexpr size_t kTransferMinimumBytes = 32;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
static_assert(sizeof(HeightMeshBVNode) == 32, "six floats and two int32");

/// A fine triangle mesh of the walkable ground, three indices per triangle.
struct HeightMeshData
{
    dynamic_array<Vector3f> m_Vertices{kMemDynamicArray};
    dynamic_array<int32_t> m_Indices{kMemDynamicArray};
    dynamic_array<HeightMeshBVNode> m_Nodes{kMemDynamicArray};
    AABB m_Bounds;

    /// "m_Vertices", "m_Indices", "m_Bounds", then "m_Nodes": the bounds come before the nodes.
    static const char* GetTypeString() { return "HeightMeshData"; }
    static constexpr bool kTransferHoldsNoReferences = true;
    static constexpr size_t kTransferMinimumBytes = 36;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

/// An off-mesh link the build generated; the navigation manager turns it into a connection.
struct AutoOffMeshLinkData
{
    Vector3f m_Start;
    Vector3f m_End;
    float m_Radius = 0.0f;
    uint16_t m_LinkType = 0;
    uint8_t m_Area = 0;
    uint8_t m_LinkDirection = 0;

    static const char* GetTypeString() { return "AutoOffMeshLinkData"; }
    static constexpr bool kTransferHoldsNoReferences = true;
    static constexpr size_t kTransferMinimumBytes = 32;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
static_assert(sizeof(AutoOffMeshLinkData) == 32, "seven floats, one UInt16 and two UInt8");

template<>
struct IsByteRelocatable<HeightMeshData> : std::true_type
{
};
