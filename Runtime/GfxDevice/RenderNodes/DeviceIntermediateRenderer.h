#pragma once
// The base of the device layer's own intermediate renderers (the instanced and indirect mesh
// kinds of the GPU-instancing code): a short-lived renderer that joins the scene for one frame
// (transform, bounds, material, layer, shadow flags, a shared property block), the frame's
// render-node queue it flattens into, and the mesh such a renderer draws, which tells its users
// when it goes away. The rendering core's IntermediateRenderer, on the renderer interface and in
// the registry's and the cameras' lists, is the base of the mesh and canvas kinds; these two wait
// in the frame's device list kept here until they move onto it. Main thread, except flattening
// and drawing (render jobs).
#include <cstdint>

#include "Runtime/GfxDevice/Services/MeshDrawServices.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class DeviceIntermediateRenderer;
class FixedSizePool;
class IntermediateRendererMesh;
struct DrawBuffersRange;
struct MeshBuffers;
struct MeshDrawBuffers;
struct SharedVertexBuffer;

/// A renderer's use of a mesh: the mesh calls ForgetMesh on every user when it is destroyed.
class MeshIntermediateUser
{
public:
    virtual void ForgetMesh() = 0;
    /// The second operation of the user interface; does nothing.
    virtual void MeshUserNoOp() {}

protected:
    ~MeshIntermediateUser() = default;

private:
    friend class IntermediateRendererMesh;
    MeshIntermediateUser* m_NextUser = nullptr;
    MeshIntermediateUser* m_PreviousUser = nullptr;
};

/// The mesh an intermediate renderer draws. Its destructor tells every user to forget it. Nodes
/// draw from its shared mesh data through the mesh draw services.
class IntermediateRendererMesh
{
public:
    IntermediateRendererMesh() = default;
    virtual ~IntermediateRendererMesh();
    IntermediateRendererMesh(const IntermediateRendererMesh&) = delete;
    IntermediateRendererMesh& operator=(const IntermediateRendererMesh&) = delete;

    virtual AABB GetLocalBounds() const = 0;
    /// The mesh's draw ID: nodes with the same ID draw the same mesh.
    virtual uint32_t GetDrawKey() const = 0;
    /// Readies the mesh's buffers, as mesh renderers do before they flatten.
    virtual void PrepareForDrawing() {}
    /// Fills a node's draw data from the mesh (shared data null when it has none), with references
    /// of the node's own that its clean-up drops through the mesh draw services.
    virtual void InitMeshDrawData(MeshDrawData& data) = 0;

    void AddIntermediateUser(MeshIntermediateUser& user);
    void RemoveIntermediateUser(MeshIntermediateUser& user);
    int32_t GetIntermediateUserCount() const;

protected:
    /// Tells every user to forget the mesh and empties the list (a mesh released before it is
    /// deleted calls it then).
    void ForgetIntermediateUsers();

private:
    MeshIntermediateUser* m_FirstUser = nullptr;
};

class DeviceIntermediateRenderer
{
public:
    DeviceIntermediateRenderer();
    /// Releases the property block.
    virtual ~DeviceIntermediateRenderer();
    DeviceIntermediateRenderer(const DeviceIntermediateRenderer&) = delete;
    DeviceIntermediateRenderer& operator=(const DeviceIntermediateRenderer&) = delete;

    void Initialize(const Matrix4x4f& transform, const AABB& localBounds, int32_t materialInstanceID, int32_t layer,
        int32_t sceneHandle, int32_t shadowCastingMode, bool receiveShadows);
    /// Shares `block` (one reference taken; the previous one dropped); null clears it.
    void SetPropertyBlock(ShaderParameterSheet* block);
    /// Joins the frame's scene for `cameraInstanceID` (0 for every camera); true when it did.
    bool AddToScene(int32_t cameraInstanceID);

    /// Flattens into a node of `queue`; the node index, or -1 for none.
    virtual int32_t AddAsRenderNode(RenderNodeQueue& queue) = 0;
    /// The sub-mesh drawn for a material slot.
    virtual int32_t GetSubMeshIndexForMaterial(int32_t materialIndex) const { return materialIndex; }
    virtual void ForgetMesh() {}
    virtual void IntermediateNoOp() {}

    const Matrix4x4f& GetTransform() const { return m_Transform; }
    const AABB& GetLocalBounds() const { return m_LocalBounds; }
    /// The local bounds moved by the transform.
    AABB GetWorldBounds() const;
    int32_t GetMaterialInstanceID() const { return m_MaterialInstanceID; }
    int32_t GetLayer() const { return m_Layer; }
    int32_t GetSceneHandle() const { return m_SceneHandle; }
    int32_t GetShadowCastingMode() const { return m_ShadowCastingMode; }
    bool GetReceiveShadows() const { return m_ReceiveShadows; }
    int32_t GetCameraInstanceID() const { return m_CameraInstanceID; }
    ShaderParameterSheet* GetPropertyBlock() const { return m_PropertyBlock; }

private:
    Matrix4x4f m_Transform{};
    AABB m_LocalBounds;
    int32_t m_MaterialInstanceID = 0;
    int32_t m_Layer = 0;
    int32_t m_SceneHandle = -1;
    int32_t m_ShadowCastingMode = 0;
    bool m_ReceiveShadows = false;
    int32_t m_CameraInstanceID = 0;
    ShaderParameterSheet* m_PropertyBlock = nullptr;
};

/// Appends a node filled from what an intermediate renderer of the device layer has (world matrix
/// and bounds, layer, shadow flags, its property block with one more reference and its hashes)
/// and returns its index. The rendering core's FlattenRendererToRenderNode is the flatten path of
/// renderer components; this one serves the device layer's intermediate renderers until they
/// derive from the renderer interface.
int32_t FlattenIntermediateRendererToRenderNode(RenderNodeQueue& queue, const DeviceIntermediateRenderer& renderer);
/// The renderers that joined this frame's scene, oldest first.
const dynamic_array<DeviceIntermediateRenderer*>& GetFrameIntermediateRenderers();
/// Deletes every renderer of the frame's scene (end of frame). Main thread.
void ClearFrameIntermediateRenderers();
/// Deletes the renderers of the frame's scene meant for camera `cameraInstanceID` alone (after
/// that camera rendered); those for every camera stay. Nothing for 0. Main thread.
void ClearFrameIntermediateRenderersOfCamera(int32_t cameraInstanceID);

/// A pool of intermediate renderers of one kind: blocks of `blockSize` aligned to 16 from chunks of
/// `chunkSize` taken on demand, the pool object and its chunks under "PoolAlloc". Main thread.
FixedSizePool* CreateIntermediateRendererPool(const char* name, uint32_t blockSize, uint32_t chunkSize);
/// Releases the pool's chunks, frees it and clears the pointer; nothing for null.
void DestroyIntermediateRendererPool(FixedSizePool*& pool);
