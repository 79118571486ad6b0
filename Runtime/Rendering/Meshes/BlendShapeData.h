#pragma once
// The blend shapes of a mesh: sparse per-vertex deltas grouped into frames, frames grouped into
// named channels, one full weight per frame. Stored as "BlendShapeData" (the mesh's "m_Shapes").
// Stored ranges are hostile: Validate drops channels whose frames or deltas fall outside the arrays.
#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/IsByteRelocatable.h"
#include "Runtime/Memory/Containers/String.h"

struct BlendShapeVertex
{
    Vector3f vertex = Vector3f(0, 0, 0);
    Vector3f normal = Vector3f(0, 0, 0);
    Vector3f tangent = Vector3f(0, 0, 0);
    uint32_t index = 0;

    static const char* GetTypeString() { return "BlendShapeVertex"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

/// One frame: a run of deltas.
struct MeshBlendShape
{
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    bool hasNormals = false;
    bool hasTangents = false;

    static const char* GetTypeString() { return "MeshBlendShape"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    /// Recomputes hasNormals/hasTangents from the frame's records in `vertices`.
    void UpdateFlags(const dynamic_array<BlendShapeVertex>& vertices);
};

/// One blend shape: a name and a run of frames.
struct MeshBlendShapeChannel
{
    core::string name{kMemString};
    uint32_t nameHash = 0;
    int32_t frameIndex = 0;
    int32_t frameCount = 0;

    static const char* GetTypeString() { return "MeshBlendShapeChannel"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

/// Its one non-trivial member is an engine string, which may move by byte copy.
template<>
struct IsByteRelocatable<MeshBlendShapeChannel> : std::true_type
{
};

/// Whether a delta counts: longer than 1e-5.
bool IsMeaningfulBlendShapeDelta(const Vector3f& delta);

struct BlendShapeData
{
    dynamic_array<BlendShapeVertex> vertices{kMemDynamicArray};
    dynamic_array<MeshBlendShape> shapes{kMemDynamicArray};
    dynamic_array<MeshBlendShapeChannel> channels{kMemDynamicArray};
    dynamic_array<float> fullWeights{kMemDynamicArray};

    static const char* GetTypeString() { return "BlendShapeData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Clear();
    /// Drops (with one error each) every channel whose frames pass `shapes`/`fullWeights`, whose
    /// frames' deltas pass `vertices` or name a vertex at or past `meshVertexCount`, or whose full
    /// weights do not strictly increase. Answers the number dropped.
    uint32_t Validate(uint32_t meshVertexCount);
    /// The first channel whose name hash is `hash`, or -1.
    int32_t FindChannelByHash(uint32_t hash) const;
};
