#pragma once
// The geometry records of a mesh: sub-meshes, skins and the reference-counted SharedMeshGeometry
// that holds them with the vertex data. A mesh copies the record before it writes it (UnshareGeometry);
// draw data, skinning work and the graphics worker hold references and drop them on any thread, and
// the last holder frees the record under the label stored in it.
#include <atomic>
#include <cstdint>

#include "Runtime/GfxDevice/Services/MeshDrawServices.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Rendering/Meshes/BlendShapeData.h"
#include "Runtime/Player/Geometry/BoneWeights4.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/Meshes/VertexData.h"

/// Primitive topology of a sub-mesh.
enum MeshTopology : int32_t
{
    kPrimitiveTriangles = 0,
    kPrimitiveTriangleStrip = 1,
    kPrimitiveQuads = 2,
    kPrimitiveLines = 3,
    kPrimitiveLineStrip = 4,
    kPrimitivePoints = 5,
};

/// Vertices first to last, both included.
struct SubMeshVertexRange
{
    uint32_t first = 0;
    uint32_t last = 0;
};

/// One range of the index buffer drawn with one topology.
struct SubMesh
{
    /// The triangle-list copy the upload makes of quads and strips (never stored).
    uint32_t trianglesFirstByte = 0;
    uint32_t trianglesIndexCount = 0;
    AABB localAABB = AABB::zero;
    uint32_t firstByte = 0;
    uint32_t indexCount = 0;
    int32_t topology = kPrimitiveTriangles;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;

    static const char* GetTypeString() { return "SubMesh"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};


/// Two bone influences, derived from the skin on request.
struct BoneWeights2
{
    float weight[2] = {};
    int32_t boneIndex[2] = {};
};

struct SharedMeshGeometry;

/// What the device layer reads of a shared geometry (sub-meshes, vertex data, CPU indices), kept
/// in the geometry itself. It is rebuilt on the main thread when draw data is built, only while no
/// other holder can be reading it: when the mesh is the geometry's only holder, or after a change
/// marked it stale (changes happen only on an exclusive geometry).
struct SharedMeshData
{
    SharedMeshGeometry* m_Geometry = nullptr;
    dynamic_array<MeshSubMeshInfo> m_SubMeshes{kMemVertexData};
    MeshVertexDataInfo m_VertexData;
    bool m_Current = false;
};

/// The shared geometry of one mesh.
struct SharedMeshGeometry
{
    /// A record of one empty sub-mesh, reference count 1, allocated under `label`.
    static SharedMeshGeometry* Create(MemLabelIdentifier label);
    /// An exclusive copy of `source` under `label` (vertex data with the same layout, every array
    /// element for element under the label the source array had).
    static SharedMeshGeometry* CreateCopy(const SharedMeshGeometry& source, MemLabelIdentifier label);
    /// Adds `count` holders. Any thread.
    void AddRef(int32_t count = 1) { m_RefCount.fetch_add(count, std::memory_order_relaxed); }
    /// Drops a holder; the last one frees the record under its stored label. Any thread.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    explicit SharedMeshGeometry(MemLabelIdentifier label);

    MemLabelIdentifier m_Label;
    std::atomic<int32_t> m_RefCount{1};
    VertexData m_VertexData;
    dynamic_array<uint8_t> m_IndexBuffer{kMemVertexData};
    dynamic_array<SubMesh> m_SubMeshes;
    dynamic_array<Matrix4x4f> m_BindPoses{kMemVertexData};
    dynamic_array<BoneWeights4> m_Skin{kMemVertexData};
    dynamic_array<BoneWeights2> m_Skin2{kMemVertexData};
    dynamic_array<int32_t> m_Skin1{kMemVertexData};
    /// With the vertices they move, so a deformation that holds the geometry reads both alive.
    BlendShapeData m_Shapes;
    SharedMeshData m_DeviceView;
};

/// What is wrong with a loaded geometry, as a phrase for the reader's error ("the index buffer holds
/// an odd byte count", a sub-mesh range past the index buffer or the vertices, an unknown topology,
/// an index reaching the vertex count); null when nothing is. Stored geometry is hostile until this
/// answers null.
const char* FindLoadedGeometryFault(const SharedMeshGeometry& geometry);
