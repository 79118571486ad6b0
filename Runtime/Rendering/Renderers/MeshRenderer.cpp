/*
 * Turns two instance IDs, the mesh to draw and an optional mesh of additional vertex streams, into
 * cached Mesh pointers and derives the renderer's local bounds from the drawn one. The setters and
 * ApplyLoadedState lead to UpdateCachedMeshes, which resolves both IDs, moves the user nodes to
 * the new meshes, clamps the static-batch range and then computes the bounds. Messages about
 * modified or deleted meshes arrive at the handlers, which refresh the bounds or forget a pointer
 * without resolving the IDs again. Each change of bounds is followed by ScheduleTransformUpdate.
 */
#include "Runtime/Rendering/Renderers/MeshRenderer.h"

#include <algorithm>
#include <limits>

#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Player/Unloading/UnloadClassScans.h"
#include "Runtime/Player/Unloading/UnloadMarker.h"
#include "Runtime/Rendering/Renderers/MeshReference.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS_WITH_CALLBACKS(MeshRenderer, 23, &MeshRenderer::InitializeClass, nullptr,
    &MeshRenderer::CleanupClass)

namespace
{
constexpr uint32_t kAdditionalStreamsMetaFlags = 1;

const AABB kEmptyMeshRendererBounds(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));

Mesh* ResolveMesh(int32_t instanceID)
{
    return static_cast<Mesh*>(ResolveReferenceOfClass(instanceID, Mesh::GetClassTypeRecord()));
}

void HandleMeshRendererMeshModified(Object* receiver, int32_t messageIndex, MessageData* data)
{
    (void)messageIndex;
    (void)data;
    static_cast<MeshRenderer*>(receiver)->RefreshLocalAABB();
}

void HandleMeshRendererMeshDeleted(Object* receiver, int32_t messageIndex, MessageData* data)
{
    (void)messageIndex;
    // A message without data passes null, which OnMeshDeleted treats as both meshes going.
    static_cast<MeshRenderer*>(receiver)->OnMeshDeleted(data != nullptr ? data->GetValue<Object*>() : nullptr);
}
// The unload scan's path: what every renderer marks, then the additional-streams mesh.
void MarkMeshRendererReferences(Object& object, bool persistent, UnloadMarker& marker)
{
    Renderer::MarkRendererReferences(object, persistent, marker);
    // The drawn mesh's ID is not marked on this line; a MeshFilter marks the ID it supplies in its
    // own scan.
    marker.MarkInstanceID(static_cast<const MeshRenderer&>(object).GetAdditionalVertexStreamsID());
}
} // namespace

MeshRenderer::MeshRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Renderer(kRendererType, label, mode)
{
    // Both nodes must point back to this renderer before UpdateCachedMeshes hands them to a mesh.
    m_MeshUserNode.m_Target = this;
    m_StreamsUserNode.m_Target = this;
    GetRendererData().m_LocalBounds = kEmptyMeshRendererBounds;
    ScheduleTransformUpdate();
}

MeshRenderer::~MeshRenderer() = default;

void MeshRenderer::InitializeClass()
{
    MessageHandlerTable& table = GetMessageHandlerTable();
    const TypeRecord& type = *GetClassTypeRecord();
    table.RegisterHandler(type, g_OnDidModifyMeshBoundsMessage, &HandleMeshRendererMeshModified,
        g_OnDidModifyMeshBoundsMessage.m_ParameterType);
    table.RegisterHandler(type, g_OnDidModifyMeshDeleteMessage, &HandleMeshRendererMeshDeleted,
        g_OnDidModifyMeshDeleteMessage.m_ParameterType);
    table.RegisterHandler(type, g_OnDidModifyMeshMessage, &HandleMeshRendererMeshModified,
        g_OnDidModifyMeshMessage.m_ParameterType);
    RegisterMeshRendererTypeCallbacks();
    SetUnloadClassScan(type, &MarkMeshRendererReferences);
}

void MeshRenderer::CleanupClass()
{
    SetUnloadClassScan(*GetClassTypeRecord(), nullptr);
}

void MeshRenderer::ReleaseBeforeDestroy()
{
    // The nodes are members of this renderer, so they leave the meshes' user lists before its
    // memory goes; a mesh would otherwise keep links into a destroyed object.
    m_MeshUserNode.Unlink();
    m_StreamsUserNode.Unlink();
    Super::ReleaseBeforeDestroy();
}

void MeshRenderer::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    // Loading fills in only the bare streams ID, so the pointers, the range and the bounds are
    // brought up to date once the base class has applied its state.
    UpdateCachedMeshes();
}

void MeshRenderer::BecameVisible()
{
    // Without a mesh there is nothing to draw, so the base class is not told.
    if (m_CachedMesh == nullptr)
        return;
    Super::BecameVisible();
}

void MeshRenderer::BecameInvisible()
{
    // Only the renderer made visible (before its mesh went) is told it is no longer.
    if (m_CachedMesh == nullptr && !IsVisibleInScene())
        return;
    Super::BecameInvisible();
}

void MeshRenderer::SetCachedMeshID(int32_t meshInstanceID)
{
    // The ID is kept even when it resolves to no mesh, so a later update can still find one.
    m_CachedMeshID = meshInstanceID;
    UpdateCachedMeshes();
}

void MeshRenderer::SetAdditionalVertexStreams(Mesh* mesh)
{
    m_AdditionalVertexStreams = InstanceIDOrZero(mesh);
    UpdateCachedMeshes();
}

Mesh* MeshRenderer::GetAdditionalVertexStreams() const
{
    return ResolveMesh(m_AdditionalVertexStreams);
}

Mesh* MeshRenderer::GetDrawnAdditionalStreams() const
{
    if (m_CachedMesh == nullptr || m_CachedAdditionalStreams == nullptr)
        return nullptr;
    // The streams are read per vertex of the drawn mesh, so they need at least as many: for a mesh
    // of 120 vertices, streams of 100 are left out and streams of 120 or more are used.
    return m_CachedAdditionalStreams->GetVertexCount() >= m_CachedMesh->GetVertexCount() ? m_CachedAdditionalStreams
                                                                                          : nullptr;
}

void MeshRenderer::UpdateCachedMeshes()
{
    Mesh* mesh = ResolveMesh(m_CachedMeshID);
    if (mesh != m_CachedMesh)
    {
        // A range counts the sub-meshes of the mesh being left, so it is dropped with that mesh.
        // When no mesh was cached, as on the first update after loading, the range stays, which
        // lets a stored one survive until the clamp below.
        if (m_CachedMesh != nullptr)
            ClearStaticBatchInfo();
        m_CachedMesh = mesh;
        m_MeshUserNode.Unlink();
        if (mesh != nullptr)
            mesh->AddUser(m_MeshUserNode);
    }
    Mesh* streams = ResolveMesh(m_AdditionalVertexStreams);
    // Handled apart from the drawn mesh: new streams leave the batch range alone.
    if (streams != m_CachedAdditionalStreams)
    {
        m_CachedAdditionalStreams = streams;
        m_StreamsUserNode.Unlink();
        if (streams != nullptr)
            streams->AddUser(m_StreamsUserNode);
    }
    // This comes before the bounds, which are computed from the range. It also runs when the mesh
    // is unchanged, since the range may have been loaded since.
    if (m_CachedMesh != nullptr)
        ClampStaticBatchRangeToMesh(*m_CachedMesh);
    GetRendererData().m_LocalBounds = ComputeCachedLocalBounds();
    ScheduleTransformUpdate();
}

void MeshRenderer::ClampStaticBatchRangeToMesh(const Mesh& mesh)
{
    // A stored range is file data: one past the mesh's sub-meshes would read bounds and draw
    // ranges that do not exist. It is held inside the mesh (no range when the mesh has none).
    const StaticBatchInfo range = GetStaticBatchInfo();
    if (range.subMeshCount == 0)
        return;
    const size_t subMeshes = mesh.GetSubMeshCount();
    if (subMeshes == 0)
    {
        SetStaticBatchInfo(0, 0);
        return;
    }
    // There is at least one sub-mesh here, so the subtraction cannot wrap and the count stays at
    // least 1. With 6 sub-meshes, first 4 and count 5 become 4 and 2; first 9 and count 2 become 5
    // and 1.
    const size_t first = std::min<size_t>(range.firstSubMesh, subMeshes - 1);
    const size_t count = std::min<size_t>(range.subMeshCount, subMeshes - first);
    if (first != range.firstSubMesh || count != range.subMeshCount)
        SetStaticBatchInfo(uint16_t(first), uint16_t(count));
}

void MeshRenderer::RefreshLocalAABB()
{
    GetRendererData().m_LocalBounds = ComputeCachedLocalBounds();
    ScheduleTransformUpdate();
}

void MeshRenderer::OnMeshDeleted(const Object* mesh)
{
    // Only the mesh that goes is forgotten: the other one is still alive and still drawn.
    if (mesh == nullptr || mesh == m_CachedMesh)
        m_CachedMesh = nullptr;
    // A separate test, not an else, because one mesh may fill both roles. Both pointers are
    // settled before the bounds are computed, so a deleted mesh is not read for them.
    if (mesh == nullptr || mesh == m_CachedAdditionalStreams)
        m_CachedAdditionalStreams = nullptr;
    GetRendererData().m_LocalBounds = ComputeCachedLocalBounds();
    ScheduleTransformUpdate();
}

AABB MeshRenderer::ComputeLocalAABB(const Mesh& mesh) const
{
    const StaticBatchInfo range = GetStaticBatchInfo();
    const size_t subMeshes = mesh.GetSubMeshCount();
    if (range.subMeshCount == 0)
        return mesh.GetBounds();
    // RefreshLocalAABB does not clamp the range, so a mesh modified to have fewer sub-meshes can
    // leave the first index past the end; the whole mesh's bounds then stand in.
    if (range.subMeshCount == 1)
        return range.firstSubMesh < subMeshes ? mesh.GetSubMesh(range.firstSubMesh).localAABB : mesh.GetBounds();
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    Vector3f minimum(kInfinity, kInfinity, kInfinity);
    Vector3f maximum(-kInfinity, -kInfinity, -kInfinity);
    // The sum is taken in size_t so that it does not wrap at 16 bits. First 2 and count 5 on a
    // mesh of 4 sub-meshes give end 4, so 2 and 3 are merged.
    const size_t end = std::min<size_t>(size_t(range.firstSubMesh) + range.subMeshCount, subMeshes);
    // An empty loop would leave the infinities in place, and adding them below would make the
    // centre NaN.
    if (range.firstSubMesh >= end)
        return mesh.GetBounds();
    for (size_t i = range.firstSubMesh; i < end; ++i)
    {
        const AABB& box = mesh.GetSubMesh(i).localAABB;
        const Vector3f low = box.m_Center - box.m_Extent;
        const Vector3f high = box.m_Center + box.m_Extent;
        minimum = Vector3f(std::min(minimum.x, low.x), std::min(minimum.y, low.y), std::min(minimum.z, low.z));
        maximum = Vector3f(std::max(maximum.x, high.x), std::max(maximum.y, high.y), std::max(maximum.z, high.z));
    }
    // Turns the corners back into centre and half size: boxes spanning -1..1 and 3..5 on x merge
    // to -1..5, centre 2 and extent 3.
    return AABB((maximum + minimum) * 0.5f, (maximum - minimum) * 0.5f);
}

AABB MeshRenderer::ComputeCachedLocalBounds() const
{
    return m_CachedMesh != nullptr ? ComputeLocalAABB(*m_CachedMesh) : kEmptyMeshRendererBounds;
}

int32_t MeshRenderer::GetStaticBatchMeshID() const
{
    // The answer is 0 unless there is both a live mesh and a batch range.
    if (m_CachedMesh == nullptr || GetStaticBatchInfo().subMeshCount == 0)
        return 0;
    return m_CachedMesh->GetInstanceID();
}

template<class TransferFunction>
void MeshRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The drawn mesh's ID is not transferred here; after a load it comes from the MeshFilter's
    // sync.
    TransferMeshReference(transfer, m_AdditionalVertexStreams, "m_AdditionalVertexStreams", kAdditionalStreamsMetaFlags);
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(MeshRenderer)
