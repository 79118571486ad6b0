#pragma once
// The geometry asset (class 43, a NamedObject): vertex data, 16-bit indices split into sub-meshes,
// bind poses and skin in one shared, copy-on-write SharedMeshGeometry, plus bounds, flags and the
// lists of the users and listeners that hear of its changes. Edits only record what changed (the
// change bits); the device upload consumes them. Main thread, except that a loading thread fills
// the mesh it reads and geometry references are dropped on any thread.
#include <cstdint>
#include <span>

#include "Runtime/GfxDevice/RenderNodes/DeviceIntermediateRenderer.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/StringFwd.h"
#include "Runtime/Objects/BaseLevels/NamedObject.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"
#include "Runtime/Rendering/Meshes/BlendShapeData.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"

class GfxDevice;
class Matrix4x4f;
class Mesh;
struct ColorRGBA32;
struct ColorRGBAf;
struct Vector2f;
struct Vector4f;
struct GfxBuffer;
struct MeshDrawBuffers;
class MessageHandlerTable;
struct MeshBuffers;
struct MessageDescriptor;
struct PhysicsCollisionMesh;

/// A non-object that follows a mesh. Its callbacks must not unlink it.
class MeshListener
{
public:
    virtual void OnMeshReleased(Mesh& mesh) = 0;
    virtual void OnMeshBoundsChanged(Mesh& mesh) = 0;

protected:
    ~MeshListener() = default;
};

/// A node of a mesh's users or listeners list, embedded in the user.
template<class Target>
struct MeshLinkNode
{
    MeshLinkNode* m_Previous = nullptr;
    MeshLinkNode* m_Next = nullptr;
    Target* m_Target = nullptr;

    bool IsLinked() const { return m_Next != nullptr; }
    /// Takes the node out of its list (nothing when not linked).
    void Unlink()
    {
        if (!IsLinked())
            return;
        m_Previous->m_Next = m_Next;
        m_Next->m_Previous = m_Previous;
        m_Previous = m_Next = nullptr;
    }
};
using MeshUserNode = MeshLinkNode<Object>;
using MeshListenerNode = MeshLinkNode<MeshListener>;

/// A channel's bytes in the vertex block and the step between vertices.
struct MeshChannelIterator
{
    uint8_t* data = nullptr;
    uint32_t stride = 0;
};

/// The mesh's change bits and state flags.
enum MeshFlags : uint8_t
{
    kMeshVertexDataChanged = 1 << 0,
    kMeshIndicesChanged = 1 << 1,
    kMeshDynamic = 1 << 2,
    kMeshSecondUsage = 1 << 3,
    kMeshColorsSwizzled = 1 << 4,
};

/// The load-time requests of "m_MeshUsageFlags"; its other bits are kept and mean nothing here.
enum MeshUsageFlags : int32_t
{
    kMeshUsageConvexCollision = 2,
    kMeshUsageTriangleCollision = 4,
};

/// The flags word of Mesh::SetIndices (a sum of these).
enum MeshSetIndicesFlags : uint32_t
{
    /// The source indices are 16-bit (else 32-bit, stored as their low 16 bits).
    kMeshIndices16Bit = 1,
    /// The collision data is to be rebuilt.
    kMeshIndicesRebuildCollision = 4,
    /// Only make room (zeroed), without copying or checking the indices.
    kMeshIndicesReserveOnly = 8,
    /// Sub-mesh 0 covers every vertex and takes the mesh's bounds.
    kMeshIndicesWholeMeshRange = 16,
    /// Leave the sub-mesh bounds as they are.
    kMeshIndicesKeepBounds = 32,
};

class Mesh : public NamedObject, public IntermediateRendererMesh
{
    QUELT_DECLARE_OBJECT_CLASS(Mesh, NamedObject)

public:
    /// One empty sub-mesh, readable, both change bits set.
    Mesh(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Mesh() override;

    /// Tells users and listeners the mesh goes, then drops the geometry.
    void ReleaseBeforeDestroy() override;
    /// Checks the loaded geometry, uploads it through the calling thread's device (a mesh no longer
    /// readable then frees its CPU copies) and takes a mesh ID.
    void ApplyLoadedState(int32_t mode) override;
    /// Back to a new mesh's state (geometry, bounds, flags).
    void Reset() override;

    /// "Mesh" version 8 (see Mesh.cpp for the field list).
    QUELT_DECLARE_OBJECT_TRANSFERS

    // Geometry.
    SharedMeshGeometry& GetGeometry() { return *m_Geometry; }
    const SharedMeshGeometry& GetGeometry() const { return *m_Geometry; }
    /// Copies the geometry when another holder shares it, so the caller may write it.
    void UnshareGeometry();
    /// A reference for another holder, who releases it later. Main thread.
    SharedMeshGeometry* AcquireSharedGeometry();
    const VertexData& GetVertexData() const { return m_Geometry->m_VertexData; }
    uint32_t GetVertexCount() const { return m_Geometry->m_VertexData.GetVertexCount(); }
    /// Re-lays the vertex data: channels not in `wanted` go, missing ones and those in `reformat`
    /// take `formats`. The skin follows the count. Records a vertex change, tells nobody.
    void ResizeVertices(uint32_t vertexCount, uint32_t wanted, uint32_t reformat, const VertexChannelFormats& formats,
        const uint32_t streams[kMaxVertexStreams]);
    /// ResizeVertices in the current stream layout with the default formats.
    void ResizeVertices(uint32_t vertexCount, uint32_t wanted);
    /// Four stream masks for re-laying the vertex data (two streams for skinned or blend-shaped meshes).
    void GetStreamsLayout(uint32_t streams[kMaxVertexStreams]) const;
    /// Empties the geometry to one empty sub-mesh; keeps the channel set with 0 vertices when asked.
    void Clear(bool keepVertexLayout);

    // Sub-meshes and indices.
    size_t GetSubMeshCount() const { return m_Geometry->m_SubMeshes.size(); }
    const SubMesh& GetSubMesh(size_t index) const { return m_Geometry->m_SubMeshes[index]; }
    /// The sub-mesh's first index, or null for an index not below the count or a first byte past the buffer.
    const uint16_t* GetSubMeshIndexPointer(size_t index) const;
    /// True when every index is below `vertexCount`; null tests the mesh's own buffer.
    bool AreIndicesBelow(uint32_t vertexCount, const uint16_t* indices = nullptr, size_t count = 0) const;
    /// Sum of the primitives of every sub-mesh.
    uint32_t GetPrimitiveCount() const;
    /// Replaces index buffer and sub-meshes (helper of builders and tests), recording an index change.
    void SetIndexData(const dynamic_array<uint8_t>& indexBuffer, const dynamic_array<SubMesh>& subMeshes);
    /// The sub-mesh's box from its indexed positions.
    void RecalculateSubMeshBounds(size_t index);
    /// The same box from the positions of [first, last] vertex ranges, for a caller that knows the
    /// sub-mesh's indices name each of those vertices and no other. False, the box left alone,
    /// where that could differ from the indexed box (a NaN, an infinity or a negative zero among
    /// the positions, whose results depend on the order), or a range reaches past the vertices.
    bool SubMeshBoundsFromVertexRanges(size_t index, std::span<const SubMeshVertexRange> ranges);
    /// Grows (empty sub-meshes at the end of the index buffer) or shrinks (buffer cut at the
    /// first dropped sub-mesh) the sub-mesh array; records no change.
    void SetSubMeshCount(uint32_t count, bool recalculateBounds);
    /// Writes `count` indices into sub-mesh `subMesh` with `topology`, moving the following
    /// sub-meshes; false (after a message, index data as before) for bad input.
    bool SetIndices(const void* indices, uint32_t count, uint32_t subMesh, int32_t topology, uint32_t flags);
    bool SetIndices16(const uint16_t* indices, uint32_t count, uint32_t subMesh, int32_t topology, bool calculateBounds);
    bool SetIndices32(const uint32_t* indices, uint32_t count, uint32_t subMesh, int32_t topology, bool calculateBounds);
    /// The sub-mesh's triangles (strips and quads converted); empty after a message for a bad
    /// index or a line or point sub-mesh.
    void GetTriangles(uint32_t subMesh, dynamic_array<uint32_t>& out) const;
    /// The triangles of every sub-mesh in order (line and point sub-meshes reported and skipped).
    void GetAllTriangles(dynamic_array<uint32_t>& out) const;
    /// Triangle `triangle` of the list of all triangles; false past its end.
    bool GetTriangle(uint32_t triangle, uint32_t& a, uint32_t& b, uint32_t& c) const;
    /// The sub-mesh's stored indices widened, whatever its topology.
    void GetIndices(uint32_t subMesh, dynamic_array<uint32_t>& out) const;
    /// Reverses the two bytes of every stored index.
    void SwapIndexBytes();

    // Derived geometry.
    /// Mesh and sub-mesh bounds from the positions (blend-shape deltas at full weight included);
    /// tells users and listeners.
    /// `subMeshes` false keeps the sub-meshes' boxes as they are.
    void RecalculateBounds(bool subMeshes = true);
    /// Area-weighted smooth normals from the triangles.
    void RecalculateNormals();
    /// Tangents from positions, normals and uv set 0, handedness in w; (1, 0, 0, 1) without them.
    void RecalculateTangents();

    // Blend-shape frames. Errors raise the script argument exception, then answer false, 0, -1
    // or null; a span whose data() is null stands for a null array.
    bool AddBlendShapeFrame(const char* name, float weight, std::span<const Vector3f> deltaVertices,
        std::span<const Vector3f> deltaNormals, std::span<const Vector3f> deltaTangents);
    int32_t GetBlendShapeCount() const;
    const char* GetBlendShapeName(int32_t channel);
    /// The first channel with exactly this name, or -1.
    int32_t GetBlendShapeIndex(const char* name) const;
    int32_t GetBlendShapeFrameCount(int32_t channel);
    float GetBlendShapeFrameWeight(int32_t channel, int32_t frame);
    /// Fills the given arrays densely (zeros where the frame stores nothing).
    bool GetBlendShapeFrameVertices(int32_t channel, int32_t frame, std::span<Vector3f> deltaVertices,
        std::span<Vector3f> deltaNormals, std::span<Vector3f> deltaTangents);
    void ClearBlendShapes();

    // Vertex channel editing. A null array or a count of 0 removes the channel.
    void SetVertices(const Vector3f* positions, uint32_t count);
    void SetNormals(const Vector3f* normals, uint32_t count);
    void SetTangents(const Vector4f* tangents, uint32_t count);
    void SetColors(const ColorRGBAf* colors, uint32_t count);
    void SetColors32(const ColorRGBA32* colors, uint32_t count);
    void SetUVs(int32_t uvIndex, const float* values, int32_t dimension, uint32_t count);
    void SetUVs(int32_t uvIndex, const Vector2f* values, uint32_t count);
    bool SetBoneWeights(const BoneWeights4* weights, uint32_t count);
    void SetBindposes(const Matrix4x4f* poses, uint32_t count);
    void RemoveChannel(int channel);
    void CopyTransformed(const Mesh& source, const Matrix4x4f& matrix);
    /// The streams of the draw buffers, pending changes uploaded first.
    uint32_t GetVertexBufferCount(GfxDevice& device);

    // Channel readers: outputs hold one element per vertex. The colour order of the device is undone.
    /// Positions as three floats each, whatever their format.
    void GetVertices(Vector3f* out) const;
    /// Byte colours (r, g, b, a); colours of another format converted.
    void GetColors32(ColorRGBA32* out) const;
    /// Colours as four floats each.
    void GetColors(float* out) const;
    /// Texture coordinate set `set` (0-3) as `dimension` floats each.
    void GetUVs(int set, float* out, uint8_t dimension) const;
    /// The colour channel when it holds Color data of at least 4 components; (null, 1) without a
    /// vertex block and (null, 0) for any other colour channel.
    MeshChannelIterator GetColor32Iterator();
    /// Takes the device's colour order (red and blue exchanged or not), exchanging the byte colours
    /// when `convert` and the order changes.
    void SetColorOrderForDevice(bool convert);
    /// Generated meshes rewritten as a whole now and then (text meshes) take the second buffer usage.
    void MarkSecondUsage() { m_Flags |= kMeshSecondUsage; }
    /// Re-lays channels the device cannot read in their format as Float (normals as Float3), then
    /// the device's colour order for byte colours.
    void ConvertVertexFormatsForDevice();

    // Skins.
    /// The one-bone indices (1), the two-bone weights (2) or the skin (4); null otherwise or empty.
    const void* GetSkinForBoneCount(int bones);
    /// Whether every bone index of the skin is below `boneCount` (cached).
    bool CheckBoneIndices(int32_t boneCount);
    /// Frees the derived skins and the bone bounds, clears the bone-index cache and deletes the
    /// skin buffers (through the calling thread's device).
    void ReleaseDerivedSkinData();
    /// One box per bind pose of the vertices each bone moves, in that bone's bind-pose space;
    /// cached until positions or indices change. Empty (after an error) when a bone index is not
    /// below the bind-pose count.
    const dynamic_array<MinMaxAABB>& GetBoneBounds();
    /// Widens `out[b]` (one per bind pose, reset by the caller) by every vertex bone b influences,
    /// moved into its bind pose; with blend-shape deltas by the low and high corners they reach.
    static void CalculateBoneBounds(const Matrix4x4f* bindPoses, size_t bindPoseCount, const uint8_t* positions,
        uint32_t positionStride, const BoneWeights4* skin, uint32_t vertexCount, const BlendShapeData& shapes,
        MinMaxAABB* out);
    /// The skin as a device buffer for `bones` per vertex (1, 2 or 4), made on first use; null for
    /// an empty skin, another count, or indices not yet on the device.
    GfxBuffer* GetSkinBuffer(GfxDevice& device, int bones);
    /// Deletes the three skin buffers.
    void DeleteSkinBuffers(GfxDevice& device);

    // Bounds and change notification.
    const AABB& GetBounds() const { return m_LocalAABB; }
    /// Sets the bounds and tells users and listeners; the change bits stay.
    void SetBounds(const AABB& bounds);
    /// Records the changed channels and/or indices, drops bounds derived from positions and tells users.
    void MarkDataChanged(uint32_t channels, bool indicesChanged);
    /// The check of the first upload step: a centre whose squared length is not finite clears the
    /// mesh (layout kept) and zeroes its bounds after an error; false then.
    bool ValidateBounds();
    /// The check after a load: sub-mesh ranges inside the index buffer, indices below the vertex
    /// count, skin empty or one per vertex. A failing mesh is reported once and cleared; false then.
    bool ValidateLoadedGeometry();

    /// Links a user (told oldest first). The node must outlive its link.
    void AddUser(MeshUserNode& node);
    void AddListener(MeshListenerNode& node);
    /// The table users' messages go through (tests give one of their own); null for the process-wide one.
    void SetMessageTable(const MessageHandlerTable* table) { m_MessageTable = table; }

    // What the instanced and indirect draws' renderers take of the mesh.
    AABB GetLocalBounds() const override { return m_LocalAABB; }
    uint32_t GetDrawKey() const override { return m_MeshID; }
    /// Uploads pending changes through the calling thread's device.
    void PrepareForDrawing() override;
    void InitMeshDrawData(MeshDrawData& data) override;

    // Device buffers.
    /// Uploads what changed since the last upload (bounds check first; the abnormal case clears
    /// the mesh and uploads nothing). Main thread.
    void UpdateDeviceBuffers(GfxDevice& device);
    /// Uploads pending changes; a mesh no longer readable then frees its CPU copies unless it has a
    /// skin or keeps them.
    void UploadMeshData(GfxDevice& device, bool markNoLongerReadable);
    /// Sets the dynamic flag and records every channel and the indices as changed, once.
    void MarkDynamic();
    /// The mesh's own streams and declaration for the requested channels, the channels
    /// `additionalStreams` holds taken from it when given (pending changes of both uploaded first
    /// while the CPU copies exist); false for a mesh without vertex layout or vertices.
    bool FillDrawBuffers(GfxDevice& device, MeshDrawBuffers& out, uint32_t requestedChannels, Mesh* additionalStreams,
        bool appendOnly);
    MeshBuffers& GetMeshBuffers() { return *m_Buffers; }
    /// Another reference to the buffers record, released by its taker.
    MeshBuffers* AcquireMeshBuffers();
    /// Copies the buffers record when another holder shares it.
    void UnshareMeshBuffers();
    /// Deletes the device buffers (the release does this with the device it is given).
    void ReleaseDeviceBuffers(GfxDevice& device);

    uint8_t GetFlags() const { return m_Flags; }
    void ClearChangeBits() { m_Flags &= uint8_t(~(kMeshVertexDataChanged | kMeshIndicesChanged)); }
    bool IsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    void SetKeepIndices(bool keep) { m_KeepIndices = keep; }
    uint32_t GetRootBoneNameHash() const { return m_RootBoneNameHash; }
    void SetRootBoneNameHash(uint32_t hash) { m_RootBoneNameHash = hash; }
    uint8_t GetMeshCompression() const { return m_MeshCompression; }
    void SetMeshCompression(uint8_t level) { m_MeshCompression = level; }
    int32_t GetOwnerInstanceID() const { return m_Owner; }
    void SetOwnerInstanceID(int32_t owner) { m_Owner = owner; }
    /// What ends a message about the mesh: "Mesh asset path \"...\"" (the path is empty in the
    /// player) and "Mesh name \"...\"", joined by a space.
    core::string DescribeForLog() const;
    const dynamic_array<MinMaxAABB>& GetCachedBoneBounds() const { return m_BoneBounds; }
    dynamic_array<MinMaxAABB>& GetCachedBoneBoundsForWrite() { return m_BoneBounds; }
    dynamic_array<uint32_t>& GetBoneNameHashes() { return m_BoneNameHashes; }
    /// For writing: the geometry is made exclusive first, so a holder (a queued deformation) keeps
    /// reading the shapes it was given.
    BlendShapeData& GetBlendShapeData()
    {
        UnshareGeometry();
        return m_Geometry->m_Shapes;
    }
    const BlendShapeData& GetBlendShapeData() const { return m_Geometry->m_Shapes; }
    uint32_t GetMeshID() const { return m_MeshID; }

    // The collision meshes the physics module cooks for this mesh's colliders, kept until the
    // mesh goes.
    /// The kept triangle / convex collision mesh, cooked through the physics module when there is
    /// none (triangles or hull, no inflation, no transform); null when cooking fails or there is
    /// no physics module.
    PhysicsCollisionMesh* GetTriangleCollisionMesh();
    PhysicsCollisionMesh* GetConvexCollisionMesh();
    /// Set once positions or indices change while a collision mesh is kept: the kept ones no longer
    /// match the geometry, so colliders cook their own.
    bool GetCollisionRebuildNeeded() const { return m_CollisionRebuildNeeded; }
    /// Swaps red and blue of byte colours when asked and clears the colour-order flag.
    void RestoreColorOrder(bool convert);

private:
    void SendToUsers(const MessageDescriptor& message);
    void SwapColorBytes();
    void CopyChannelOut(int channel, uint8_t format, uint8_t dimension, void* out) const;
    /// The channel as at least `dimension` floats per vertex: in place when stored so, else
    /// converted into `scratch`. Null data for an absent channel.
    MeshChannelIterator ReadChannelAsFloats(int channel, uint8_t dimension, dynamic_array<float>& scratch) const;
    // The per-channel arrays of meshes stored at version 5 or lower, in place of the vertex data.
    template<class TransferFunction>
    void ReadOldChannelArrays(TransferFunction& transfer, bool swapBytes);
    void ResetFields();
    void ReleaseCollisionMeshes();
    /// After a read: the collision meshes made from the stored cooked bytes (a block the physics
    /// module refuses is reported and left to be cooked from the geometry), then, with
    /// `cookRequested`, the ones "m_MeshUsageFlags" asks for (4 triangles, 2 hull) that are still
    /// missing, cooked.
    void CreateStoredCollisionMeshes(const dynamic_array<uint8_t>& bakedConvex, const dynamic_array<uint8_t>& bakedTriangles,
        bool cookRequested);

    SharedMeshGeometry* m_Geometry = nullptr;
    MeshBuffers* m_Buffers = nullptr;
    uint8_t m_MeshCompression = 0;
    bool m_IsReadable = true;
    bool m_KeepVertices = false;
    bool m_KeepIndices = false;
    uint8_t m_Flags = kMeshVertexDataChanged | kMeshIndicesChanged;
    AABB m_LocalAABB = AABB::zero;
    dynamic_array<uint32_t> m_BoneNameHashes;
    dynamic_array<MinMaxAABB> m_BoneBounds;
    uint32_t m_RootBoneNameHash = 0;
    int32_t m_HighestBoneIndex = -1;
    /// For 4, 2 and 1 bones per vertex.
    GfxBuffer* m_SkinBuffers[3] = {};
    int32_t m_MeshUsageFlags = 0;
    uint32_t m_MeshID = 0;
    MeshUserNode m_Users;
    MeshListenerNode m_Listeners;
    int32_t m_Owner = 0;
    const MessageHandlerTable* m_MessageTable = nullptr;
    PhysicsCollisionMesh* m_ConvexCollisionMesh = nullptr;
    PhysicsCollisionMesh* m_TriangleCollisionMesh = nullptr;
    bool m_CollisionRebuildNeeded = false;
};

/// The owner's own mesh: `mesh` itself when it already belongs to the owner, an empty mesh taken
/// over in place, or a copy named "<name> Instance".
Mesh* InstantiateMeshForOwner(Mesh* mesh, Object* owner);
