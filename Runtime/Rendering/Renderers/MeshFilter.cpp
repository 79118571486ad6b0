/*
 * Carries a mesh's instance ID from the filter to the MeshRenderer on the same GameObject. A
 * change of mesh is stored in m_Mesh first, pushed with SetCachedMeshID second and announced last,
 * so a component that reacts to the message finds the renderer already updated. The renderer is
 * looked up anew for each push and may be absent, in which case only the message goes out. Loading
 * and the adding of components go through SyncMeshRenderer, which repairs a renderer that missed
 * an earlier push.
 */
#include "Runtime/Rendering/Renderers/MeshFilter.h"

#include <type_traits>

#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Player/Unloading/UnloadClassScans.h"
#include "Runtime/Player/Unloading/UnloadMarker.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Renderers/MeshReference.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS_WITH_CALLBACKS(MeshFilter, 33, &MeshFilter::InitializeClass, nullptr,
    &MeshFilter::CleanupClass)

namespace
{
// A MeshRenderer added after the filter missed the earlier pushes and gets the stored mesh here.
// The message data is ignored, so the sync runs whichever component was added.
void HandleMeshFilterDidAddComponent(Object* receiver, int32_t messageIndex, MessageData* data)
{
    (void)messageIndex;
    (void)data;
    static_cast<MeshFilter*>(receiver)->SyncMeshRenderer();
}

// The unload scan's path: the GameObject and the mesh are a filter's only references.
void MarkMeshFilterReferences(Object& object, bool persistent, UnloadMarker& marker)
{
    const MeshFilter& filter = static_cast<const MeshFilter&>(object);
    MarkComponentGameObject(filter, persistent, marker);
    marker.MarkInstanceID(filter.GetSharedMesh());
}
} // namespace

MeshFilter::MeshFilter(MemLabelIdentifier label, ObjectCreationMode mode)
    : Component(label, mode)
{
}

MeshFilter::~MeshFilter() = default;

void MeshFilter::InitializeClass()
{
    RegisterFieldRename("MeshFilter", "m_LodMesh", "m_Mesh");
    GetMessageHandlerTable().RegisterHandler(*GetClassTypeRecord(), g_OnDidAddComponentMessage,
        &HandleMeshFilterDidAddComponent, g_OnDidAddComponentMessage.m_ParameterType);
    SetUnloadClassScan(*GetClassTypeRecord(), &MarkMeshFilterReferences);
}

void MeshFilter::CleanupClass()
{
    SetUnloadClassScan(*GetClassTypeRecord(), nullptr);
}

MeshRenderer* MeshFilter::FindMeshRenderer() const
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return nullptr;
    return static_cast<MeshRenderer*>(FindComponentOfType(*gameObject, *MeshRenderer::GetClassTypeRecord()));
}

void MeshFilter::SendMeshFilterChanged()
{
    MessageData data;
    SendMessage(g_OnMeshFilterChangedMessage, data);
}

void MeshFilter::SetSharedMesh(int32_t meshInstanceID)
{
    m_Mesh = meshInstanceID;
    // There is no test against the old ID: the push makes the renderer resolve it again, so even
    // an unchanged ID can bring in a mesh it did not resolve to before.
    if (MeshRenderer* renderer = FindMeshRenderer())
        renderer->SetCachedMeshID(m_Mesh);
    SendMeshFilterChanged();
}

void MeshFilter::SetMesh(Mesh* mesh)
{
    SetSharedMesh(InstanceIDOrZero(mesh));
}

Mesh* MeshFilter::GetInstantiatedMesh()
{
    Mesh* stored = static_cast<Mesh*>(ResolveReferenceOfClass(m_Mesh, Mesh::GetClassTypeRecord()));
    Mesh* own = InstantiateMeshForOwner(stored, this);
    const int32_t ownID = InstanceIDOrZero(own);
    // The same ID coming back means the stored mesh is already the filter's own, so nothing is
    // pushed or announced.
    if (ownID == m_Mesh)
        return own;
    m_Mesh = ownID;
    if (MeshRenderer* renderer = FindMeshRenderer())
    {
        // The copy is the same geometry, so a statically batched renderer keeps drawing its range
        // of it: the range the mesh change drops is put back as it was.
        const StaticBatchInfo range = renderer->GetStaticBatchInfo();
        // Changing the renderer's mesh clears its batch range in UpdateCachedMeshes, which is why
        // the range was read before this call.
        renderer->SetCachedMeshID(m_Mesh);
        SendMeshFilterChanged();
        renderer->SetStaticBatchInfo(range.firstSubMesh, range.subMeshCount);
    }
    else
        SendMeshFilterChanged();
    return own;
}

void MeshFilter::SyncMeshRenderer()
{
    if (GetGameObjectPtr() == nullptr)
        return;
    MeshRenderer* renderer = FindMeshRenderer();
    // SetCachedMeshID recomputes bounds and schedules an update even for an equal ID, so the
    // comparison saves that work.
    if (renderer != nullptr && renderer->GetCachedMeshID() != m_Mesh)
        renderer->SetCachedMeshID(m_Mesh);
    SendMeshFilterChanged();
}

void MeshFilter::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    // Transfer writes m_Mesh without telling the renderer, so a loaded ID reaches it only here.
    SyncMeshRenderer();
}

void MeshFilter::OnGameObjectDestroying()
{
    Super::OnGameObjectDestroying();
    if (GetGameObjectPtr() == nullptr)
        return;
    MeshRenderer* renderer = FindMeshRenderer();
    // Only the renderer's ID goes to 0; m_Mesh keeps its value.
    if (renderer != nullptr && renderer->GetCachedMeshID() != 0)
        renderer->SetCachedMeshID(0);
    SendMeshFilterChanged();
}

template<class TransferFunction>
void MeshFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // A read that does not find the field leaves the current ID standing.
    TransferMeshReference(transfer, m_Mesh, "m_Mesh", 0);
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(MeshFilter)
