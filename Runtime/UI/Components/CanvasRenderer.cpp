/*
 * Collects what a GameObject wants drawn and hands it to the canvas in two stages. Setters store a
 * value and raise bits through SetDirty, which also puts the renderer in the UIManager's dirty
 * set; SyncDirtyState later copies the flagged parts into the main and pop entries and clears the
 * bits. Changes that affect the order of entries take another path: they raise kOrderChanged on
 * the entry list, and AttachToCanvas then takes new entries and flags nearly everything for
 * copying. Transform changes are not pushed but polled, for all renderers at once, by
 * ProcessTransformChanges. The renderer and each of its entries hold their own reference to the
 * mesh geometry, so each has to release its own.
 */
#include "Runtime/UI/Components/CanvasRenderer.h"

#include <algorithm>
#include <cstdio>

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHandle.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeDispatch.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeKind.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Textures/Texture.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Runtime/UI/Components/Canvas.h"
#include "Runtime/UI/Components/CanvasGroup.h"
#include "Runtime/UI/Manager/UIManager.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS_WITH_CALLBACKS(CanvasRenderer, 222, &CanvasRenderer::InitializeClass, nullptr, nullptr)

namespace
{
// The three transform-change systems, registered once by the class's initialisation.
int32_t s_PoseSystem = -1;
// -1 stands for a system that is not registered; the code that sets interest or reads changes
// skips negative values.
int32_t s_ParentSystem = -1;
int32_t s_SiblingSystem = -1;

constexpr const char* kMaterialIndexError = "Failed setting material. Index is out of bounds.";

void HandleCanvasGroupChanged(Object* receiver, int32_t messageIndex, MessageData* data)
{
    (void)messageIndex;
    (void)data;
    static_cast<CanvasRenderer*>(receiver)->OnCanvasGroupChanged();
}

void HandleCanvasHierarchyChanged(Object* receiver, int32_t messageIndex, MessageData* data)
{
    (void)messageIndex;
    (void)data;
    static_cast<CanvasRenderer*>(receiver)->OnCanvasHierarchyChanged();
}

// The sub-meshes a renderer draws: at most the entry's limit.
size_t DrawnSubMeshCount(const SharedMeshGeometry* geometry)
{
    if (geometry == nullptr)
        return 0;
    // Shared by the totals and the entries, so both apply the same limit: a mesh with 10
    // sub-meshes is treated as one with 8, and a missing geometry as one with none.
    return std::min<size_t>(geometry->m_SubMeshes.size(), kCanvasMaxSubMeshes);
}

Material* ResolveMaterial(const dynamic_array<int32_t>& materials, int32_t index)
{
    // Compared unsigned, so a negative index is outside too.
    if (static_cast<uint32_t>(index) >= materials.size())
        return nullptr;
    return static_cast<Material*>(ResolveReferenceOfClass(materials[static_cast<size_t>(index)], Material::GetClassTypeRecord()));
}
} // namespace

CanvasRenderer::CanvasRenderer(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}

CanvasRenderer::~CanvasRenderer()
{
    // Covers a renderer destroyed without ReleaseBeforeDestroy. After that call the pointer is
    // already null and nothing is released twice.
    ReleaseSharedGeometry();
}

void CanvasRenderer::InitializeClass()
{
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
    {
        // The -1 tests keep a second initialisation from registering another system and losing the
        // first one's number.
        if (s_PoseSystem == -1)
            s_PoseSystem = dispatch->RegisterSystem(kPositionChanged | kRotationChanged | kScaleChanged);
        if (s_ParentSystem == -1)
            s_ParentSystem = dispatch->RegisterSystem(kParentChanged);
        if (s_SiblingSystem == -1)
            s_SiblingSystem = dispatch->RegisterSystem(kSiblingOrderChanged);
    }
    GetMessageHandlerTable().RegisterHandler(*GetClassTypeRecord(), g_OnCanvasGroupChangedMessage, &HandleCanvasGroupChanged, nullptr);
    GetMessageHandlerTable().RegisterHandler(*GetClassTypeRecord(), g_OnCanvasHierarchyChangedMessage, &HandleCanvasHierarchyChanged, nullptr);
}

void CanvasRenderer::SetDirty(uint16_t flags)
{
    // Bits only accumulate here; SyncDirtyState is the one place that clears them. A change made
    // while there is no entry, or while the GameObject is inactive, therefore stays pending
    // instead of being lost.
    m_DirtyFlags = static_cast<uint16_t>(m_DirtyFlags | flags | kCanvasDirtyNeedsRebuild);
    if (UIManager* manager = GetUIManager())
        manager->AddDirtyRenderer(m_Canvas, *this);
}

CanvasRenderEntryList* CanvasRenderer::GetCanvasList() const
{
    return m_Canvas != nullptr ? &m_Canvas->GetRenderEntryList() : nullptr;
}

void CanvasRenderer::OnCanvasHierarchyChanged()
{
    if (m_Canvas != nullptr)
    {
        // The walk starts at the parent of the renderer's canvas and flags each list before
        // testing it, so the first canvas that holds entries is flagged as well and the walk ends
        // there. It has to come before the detach, which clears the canvas pointer it starts from.
        for (Canvas* canvas = m_Canvas->GetParentCanvas(); canvas != nullptr; canvas = canvas->GetParentCanvas())
        {
            CanvasRenderEntryList& list = canvas->GetRenderEntryList();
            list.m_Flags |= CanvasRenderEntryList::kOrderChanged;
            if (!list.m_Entries.empty())
                break;
        }
    }
    DetachFromCanvas();
}

template<class TransferFunction>
void CanvasRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(CanvasRenderer)

void CanvasRenderer::ReleaseSharedGeometry()
{
    if (m_SharedGeometry != nullptr)
        m_SharedGeometry->Release();
    // Nulling the pointer makes a repeated call harmless, which SetMesh, Clear and the destructor
    // rely on.
    m_SharedGeometry = nullptr;
}

void CanvasRenderer::ReleaseBeforeDestroy()
{
    if (m_RenderEntry.HasEntry() || m_PopEntry.HasEntry())
    {
        // The batch jobs read the entries and their geometry references.
        if (m_Canvas != nullptr)
            SyncFence(m_Canvas->GetBatchFence());
        RemoveCanvasRenderEntry(m_RenderEntry);
        RemoveCanvasRenderEntry(m_PopEntry);
    }
    // The order matters. Clear drops the geometry but also puts the renderer back in the dirty
    // set; UpdateCounts still needs the canvas to take this share out of the totals, so 24
    // vertices in a total of 100 leave 76. Only then does the detach remove the renderer from the
    // dirty set and forget the canvas.
    Clear();
    // Without geometry the share of the list's totals is 0: the list this renderer leaves keeps
    // only its other renderers' counts.
    UpdateCounts();
    DetachFromCanvas();
    Super::ReleaseBeforeDestroy();
}

void CanvasRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    // Goes through the entry's own list and not through the canvas pointer, because an entry can
    // outlive DetachFromCanvas, which clears only the pointer.
    if (m_RenderEntry.m_List != nullptr)
        m_RenderEntry.m_List->m_Flags |= CanvasRenderEntryList::kOrderChanged;
}

void CanvasRenderer::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    const GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    // The flag pairs this with Deactivate: repeated loads on an active GameObject do not register
    // interest again, and Deactivate does nothing for a renderer that never listened.
    if (!m_ListensToTransform)
    {
        m_ListensToTransform = true;
        SetTransformInterest(true);
        // The extra bit lets the first copy happen even if the GameObject is deactivated again
        // before the next SyncDirtyState.
        SetDirty(kCanvasDirtyTransform | kCanvasDirtyEvenIfInactive);
    }
}

void CanvasRenderer::Deactivate(int32_t deactivationMode)
{
    Super::Deactivate(deactivationMode);
    if (!m_ListensToTransform)
        return;
    m_ListensToTransform = false;
    // An ordinary deactivation keeps what moved before it; a destroyed renderer needs none of it.
    if (deactivationMode == 0)
        ProcessTransformChanges();
    // Interest is dropped only after the pending changes are read. That read is static and handles
    // the changes of every renderer, not just this one.
    SetTransformInterest(false);
}

void CanvasRenderer::SetTransformInterest(bool interested)
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (dispatch == nullptr || transform == nullptr)
        return;
    const TransformHandle handle = transform->GetTransformAccess();
    if (handle.hierarchy == nullptr)
        return;
    // Interest is kept per Transform, as a hierarchy and an index in it, and separately for each
    // of the three systems.
    for (int32_t system : {s_PoseSystem, s_ParentSystem, s_SiblingSystem})
    {
        if (system >= 0)
            dispatch->SetSystemInterested(handle.hierarchy, handle.index, system, interested);
    }
}

void CanvasRenderer::ProcessTransformChanges()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    if (dispatch == nullptr)
        return;
    dynamic_array<TransformHandle> changed(kMemTempAlloc);
    // Parent first: a renderer that moved to another list is flagged there before its pose counts.
    for (int32_t system : {s_ParentSystem, s_SiblingSystem, s_PoseSystem})
    {
        if (system < 0)
            continue;
        dispatch->GetChangedTransformHandles(system, changed);
        for (const TransformHandle& handle : changed)
        {
            // The systems report Transforms, so the renderer is found by going from the handle to
            // the Transform, its GameObject and then the component. A gap anywhere on that path
            // skips the handle.
            const Transform* transform = handle.hierarchy != nullptr ? handle.hierarchy->transformObjects[handle.index] : nullptr;
            const GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
            Component* component = gameObject != nullptr ? FindComponentOfType(*gameObject, *GetClassTypeRecord()) : nullptr;
            if (component == nullptr)
                continue;
            CanvasRenderer& renderer = static_cast<CanvasRenderer&>(*component);
            // Canvas bounds are computed from the matrix, so a new pose must flag both, or the
            // bounds would stay at the old place. A re-parented or re-ordered renderer with an
            // entry only needs its list re-ordered; without an entry, a new parent counts as a new
            // pose and a new sibling place needs nothing.
            if (system == s_PoseSystem)
                renderer.SetDirty(kCanvasDirtyBounds | kCanvasDirtyTransform | kCanvasDirtyClipRect);
            else if (renderer.m_RenderEntry.m_List != nullptr)
                renderer.m_RenderEntry.m_List->m_Flags |= CanvasRenderEntryList::kOrderChanged;
            else if (system == s_ParentSystem)
                renderer.SetDirty(kCanvasDirtyBounds | kCanvasDirtyTransform | kCanvasDirtyClipRect);
        }
    }
}

void CanvasRenderer::SetColor(const ColorRGBAf& color)
{
    if (!(color == m_Color))
        m_Color = color;
    SetDirty(kCanvasDirtyColor);
}

void CanvasRenderer::SetAlpha(float alpha)
{
    // Changes the alpha on a copy and goes through SetColor, so the red, green and blue parts stay
    // and the colour is flagged even when the alpha is the same.
    ColorRGBAf color = m_Color;
    color.a = alpha;
    SetColor(color);
}

void CanvasRenderer::SetMesh(Mesh* mesh)
{
    // Gives up only the renderer's own reference. The entries hold theirs until the next SyncEntry
    // with the mesh bit, so geometry that a batch job may be reading stays alive.
    ReleaseSharedGeometry();
    m_LocalBounds = MinMaxAABB();
    if (mesh != nullptr)
    {
        m_SharedGeometry = mesh->AcquireSharedGeometry();
        m_LocalBounds = MinMaxAABB(mesh->GetBounds());
        // Only warns: the whole geometry is kept, and DrawnSubMeshCount applies the limit later. A
        // long mesh name is cut to fit the buffer.
        if (mesh->GetSubMeshCount() > static_cast<size_t>(kCanvasMaxSubMeshes))
        {
            char message[512];
            std::snprintf(message, sizeof(message), "Mesh '%s' has more than the %d submeshes. Extra submeshes will be ignored.",
                mesh->GetName(), kCanvasMaxSubMeshes);
            ReportFixedPlace(message, kLogModeWarning, "", 0, mesh->GetInstanceID());
        }
    }
    SetDirty(kCanvasDirtyBounds | kCanvasDirtyLocalBounds | kCanvasDirtyMesh);
}

void CanvasRenderer::SetMaterialIn(dynamic_array<int32_t>& materials, Material* material, int32_t index)
{
    if (static_cast<uint32_t>(index) >= materials.size())
    {
        ReportError(kMaterialIndexError);
        return;
    }
    // Resolved before the slot is overwritten, and compared as objects rather than IDs, so an ID
    // that resolves to nothing counts as an empty slot. Both material arrays come through here and
    // raise the same bit.
    Material* previous = ResolveMaterial(materials, index);
    materials[static_cast<size_t>(index)] = InstanceIDOrZero(material);
    if (previous != material)
        SetDirty(kCanvasDirtyMaterials);
}

void CanvasRenderer::SetMaterialCountIn(dynamic_array<int32_t>& materials, int32_t count)
{
    if (count < 0)
    {
        ReportError("Material count cannot be negative.");
        return;
    }
    if (static_cast<size_t>(count) == materials.size())
        return;
    // Growing from 1 to 3 keeps the first ID and adds two zeros; shrinking drops the last slots.
    // The array may be longer than 8, but SyncEntry copies no more than that.
    materials.resize_initialized(static_cast<size_t>(count), 0);
    SetDirty(kCanvasDirtyMaterials);
}

void CanvasRenderer::SetMaterial(Material* material, int32_t index)
{
    SetMaterialIn(m_Materials, material, index);
}

Material* CanvasRenderer::GetMaterial(int32_t index) const
{
    return ResolveMaterial(m_Materials, index);
}

void CanvasRenderer::SetMaterialCount(int32_t count)
{
    SetMaterialCountIn(m_Materials, count);
}

void CanvasRenderer::SetPopMaterial(Material* material, int32_t index)
{
    SetMaterialIn(m_PopMaterials, material, index);
}

Material* CanvasRenderer::GetPopMaterial(int32_t index) const
{
    return ResolveMaterial(m_PopMaterials, index);
}

void CanvasRenderer::SetPopMaterialCount(int32_t count)
{
    SetMaterialCountIn(m_PopMaterials, count);
}

void CanvasRenderer::SetTexture(Texture* texture)
{
    int32_t textureID = 0;
    bool alphaOnly = false;
    Vector4f texelSize(0.0f, 0.0f, 0.0f, 0.0f);
    if (texture != nullptr)
    {
        // The texel size takes x and y from the texture and its width and height as z and w, so a
        // 256 by 128 texture stores 256 and 128 there. Without a texture all four stay 0.
        textureID = static_cast<int32_t>(texture->GetTextureID());
        texture->GetTexelSize(texelSize.x, texelSize.y);
        texelSize.z = static_cast<float>(texture->GetWidth());
        texelSize.w = static_cast<float>(texture->GetHeight());
        // The type must be exactly Texture2D, which also makes the cast after it valid; a texture
        // of another type never counts as alpha only.
        alphaOnly = texture->GetTypeRecord() == Texture2D::GetClassTypeRecord() &&
                    static_cast<const Texture2D*>(texture)->GetTextureFormat() == kTexFormatAlpha8;
    }
    m_TexelSize = texelSize;
    if (textureID == m_TextureID && alphaOnly == m_IsAlphaOnlyTexture)
        return;
    m_TextureID = textureID;
    m_IsAlphaOnlyTexture = alphaOnly;
    SetDirty(kCanvasDirtyMaterials);
}

void CanvasRenderer::SetAlphaTexture(Texture* texture)
{
    const int32_t textureID = texture != nullptr ? static_cast<int32_t>(texture->GetTextureID()) : 0;
    if (textureID == m_AlphaTextureID)
        return;
    m_AlphaTextureID = textureID;
    SetDirty(kCanvasDirtyMaterials);
}

void CanvasRenderer::EnableRectClipping(const Vector4f& rect)
{
    // The enabled flag is tested along with the rectangle because the stored rectangle starts as
    // zeros and survives DisableRectClipping. Without it, enabling with an all-zero rectangle, or
    // again with the previous one, would do nothing.
    if (m_HasRectClipping && rect.x == m_ClipRect.x && rect.y == m_ClipRect.y && rect.z == m_ClipRect.z && rect.w == m_ClipRect.w)
        return;
    m_HasRectClipping = true;
    m_ClipRect = rect;
    SetDirty(kCanvasDirtyClipRect);
}

void CanvasRenderer::DisableRectClipping()
{
    if (!m_HasRectClipping)
        return;
    m_HasRectClipping = false;
    SetDirty(kCanvasDirtyClipRect);
}

void CanvasRenderer::SetCull(bool cull)
{
    if (cull == m_Cull)
        return;
    m_Cull = cull;
    // This bit also makes SyncDirtyState recount, since a culled renderer contributes no vertices
    // or indices to its list.
    SetDirty(kCanvasDirtyCull);
}

void CanvasRenderer::SetHasPopInstruction(bool value)
{
    if (value == m_HasPopInstruction)
        return;
    m_HasPopInstruction = value;
    // Raises no dirty bit of its own. The doubled counts and the pop entry's content follow once
    // AttachToCanvas flags them.
    FlagListOrderChanged();
}

void CanvasRenderer::FlagListOrderChanged()
{
    if (CanvasRenderEntryList* list = GetCanvasList())
        list->m_Flags |= CanvasRenderEntryList::kOrderChanged;
}

void CanvasRenderer::Clear()
{
    ReleaseSharedGeometry();
    m_LocalBounds = MinMaxAABB();
    SetDirty(kCanvasDirtyBounds | kCanvasDirtyLocalBounds | kCanvasDirtyMesh);
    const ColorRGBAf white(1.0f, 1.0f, 1.0f, 1.0f);
    if (!(m_Color == white))
        m_Color = white;
    if (!m_Materials.empty())
    {
        m_Materials.clear();
        SetDirty(kCanvasDirtyMaterials);
    }
    if (m_TextureID != 0 || m_IsAlphaOnlyTexture)
        SetDirty(kCanvasDirtyMaterials);
    m_TextureID = 0;
    m_TexelSize = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    m_IsAlphaOnlyTexture = false;
    if (m_AlphaTextureID != 0)
    {
        m_AlphaTextureID = 0;
        SetDirty(kCanvasDirtyMaterials);
    }
    // kCanvasDirtyEvenIfInactive is what lets the cleared state reach the entries of an inactive
    // GameObject; otherwise SyncDirtyState would return early and the entry would keep its old
    // mesh reference. Transform, clipping, culling and inherited alpha are not reset, so their
    // bits are left out.
    SetDirty(kCanvasDirtyBounds | kCanvasDirtyLocalBounds | kCanvasDirtyMaterials | kCanvasDirtyMesh | kCanvasDirtyColor |
             kCanvasDirtyEvenIfInactive);
}

int32_t CanvasRenderer::GetRelativeDepth() const
{
    return m_RenderEntry.HasEntry() ? m_RenderEntry.m_EntryIndex : -1;
}

int32_t CanvasRenderer::GetAbsoluteDepth() const
{
    return m_RenderEntry.HasEntry() ? m_RenderEntry.m_AbsoluteDepth : -1;
}

bool CanvasRenderer::GetHasMoved()
{
    // Not a plain query: it first reads the pending transform changes of all renderers. The bits
    // stay set until SyncDirtyState, so repeated calls keep returning true. A colour change alone
    // gives 0x840, which shares no bit with the tested 0x407, so the result is false.
    ProcessTransformChanges();
    return (m_DirtyFlags & (kCanvasDirtyBounds | kCanvasDirtyTransform | kCanvasDirtyLocalBounds | kCanvasDirtyEvenIfInactive)) != 0;
}

void CanvasRenderer::AttachToCanvas(Canvas* canvas, bool pop)
{
    if (canvas == nullptr)
        return;
    UIManager* manager = GetUIManager();
    // Dirty sets are addressed by canvas, so the renderer has to leave the old one before the
    // pointer changes. Attaching the pop entry to the same canvas skips this.
    if (canvas != m_Canvas && manager != nullptr)
        manager->RemoveDirtyRenderer(m_Canvas, *this);
    m_Canvas = canvas;
    canvas->GetRenderEntryList().AddEntry(pop ? m_PopEntry : m_RenderEntry);
    // Adds 0xbff, every bit but kCanvasDirtyEvenIfInactive, because a new entry holds none of this
    // renderer's state yet. An inactive GameObject still waits, unless that bit was already set.
    m_DirtyFlags = static_cast<uint16_t>(m_DirtyFlags | (0xfff & ~kCanvasDirtyEvenIfInactive));
    // The list was rebuilt with zero totals: this renderer's share is counted again.
    m_VertexCount = 0;
    m_IndexCount = 0;
    if (manager != nullptr)
        manager->AddDirtyRenderer(m_Canvas, *this);
}

void CanvasRenderer::DetachFromCanvas()
{
    // Has to run while the canvas pointer still names the set to leave. Dirty flags and entry
    // handles are kept.
    if (UIManager* manager = GetUIManager())
        manager->RemoveDirtyRenderer(m_Canvas, *this);
    m_Canvas = nullptr;
}

void CanvasRenderer::UpdateCounts()
{
    if (m_Canvas == nullptr)
        return;
    int64_t vertices = 0;
    int64_t indices = 0;
    if (!m_Cull && m_SharedGeometry != nullptr)
    {
        // Counts the sub-meshes that could be drawn, whatever the number of materials: three
        // sub-meshes with one material count all three here, while the entry's draw count is 1.
        const size_t drawn = DrawnSubMeshCount(m_SharedGeometry);
        for (size_t i = 0; i < drawn; ++i)
        {
            vertices += m_SharedGeometry->m_SubMeshes[i].vertexCount;
            indices += m_SharedGeometry->m_SubMeshes[i].indexCount;
        }
    }
    // With a pop instruction the same geometry is counted for the second entry too: 100 vertices
    // and 150 indices become 200 and 300.
    if (m_HasPopInstruction)
    {
        vertices *= 2;
        indices *= 2;
    }
    // Eight unsigned 32-bit counts doubled can pass int32; the totals saturate instead of wrapping.
    const int32_t vertexCount = static_cast<int32_t>(std::min<int64_t>(vertices, INT32_MAX));
    const int32_t indexCount = static_cast<int32_t>(std::min<int64_t>(indices, INT32_MAX));
    CanvasRenderEntryList& list = m_Canvas->GetRenderEntryList();
    // Only the difference from the last share is applied: with a total of 500 and a share going
    // from 100 to 200, the list ends at 600. The stored share must therefore match what the list
    // really contains, or the total drifts.
    if (vertexCount != m_VertexCount)
    {
        list.m_VertexTotal = static_cast<int32_t>(std::clamp<int64_t>(int64_t(list.m_VertexTotal) - m_VertexCount + vertexCount, 0, INT32_MAX));
        m_VertexCount = vertexCount;
    }
    if (indexCount != m_IndexCount)
    {
        list.m_IndexTotal = static_cast<int32_t>(std::clamp<int64_t>(int64_t(list.m_IndexTotal) - m_IndexCount + indexCount, 0, INT32_MAX));
        m_IndexCount = indexCount;
    }
}

void CanvasRenderer::SyncEntry(CanvasRenderEntry& entry, const dynamic_array<int32_t>& materials, uint16_t flags, bool pop)
{
    // Requires a handle that has its list; SyncDirtyState checks HasEntry before each call.
    CanvasRenderEntryList& list = *(pop ? m_PopEntry.m_List : m_RenderEntry.m_List);
    const bool rebuild = (flags & kCanvasDirtyNeedsRebuild) != 0;
    const size_t drawn = DrawnSubMeshCount(m_SharedGeometry);
    const size_t materialCount = std::min<size_t>(materials.size(), kCanvasMaxSubMeshes);
    // A draw needs both a sub-mesh and a material slot: three sub-meshes with two materials give 2
    // draws, and a pop entry without pop materials gives 0. Either side can change alone, so the
    // mesh and the materials steps both store this number.
    const int32_t drawCount = static_cast<int32_t>(std::min(drawn, materialCount));

    // Only AttachToCanvas raises this bit, because the index changes only with a new entry.
    if (flags & kCanvasDirtyOrder)
    {
        entry.m_OrderIndex = (pop ? m_PopEntry : m_RenderEntry).m_EntryIndex;
        list.m_Flags |= CanvasRenderEntryList::kGeometryChanged;
    }
    if (flags & kCanvasDirtyTransform)
    {
        const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetTransform() : nullptr;
        const Matrix4x4f localToWorld = transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f::identity;
        // Combines the list's canvas matrix with the local-to-world matrix and writes the result
        // into the entry. The bounds step below reads it, so this step must stay before that one.
        list.m_CanvasMatrix.MultiplyAffine(localToWorld, entry.m_Matrix);
        if (rebuild)
            list.m_Flags |= CanvasRenderEntryList::kGeometryChanged;
    }
    if (flags & kCanvasDirtyCull)
    {
        entry.m_Culled = m_Cull;
        list.m_Flags |= CanvasRenderEntryList::kGeometryChanged;
    }
    if (flags & kCanvasDirtyMesh)
    {
        // Releasing first is fine even when old and new geometry are the same, because the
        // renderer's own reference keeps it alive until AddRef.
        if (entry.m_SharedGeometry != nullptr)
            entry.m_SharedGeometry->Release();
        entry.m_SharedGeometry = m_SharedGeometry;
        if (m_SharedGeometry != nullptr)
            m_SharedGeometry->AddRef();
        // With no geometry the count is 0, so the null pointer is not read. Slots past the count
        // keep old data, which the draw count excludes.
        for (size_t i = 0; i < drawn; ++i)
            entry.m_SubMeshes[i] = m_SharedGeometry->m_SubMeshes[i];
        entry.m_DrawCount = drawCount;
        list.m_Flags |= CanvasRenderEntryList::kGeometryChanged;
    }
    if (flags & kCanvasDirtyLocalBounds)
    {
        entry.m_LocalBounds = m_LocalBounds;
        list.m_Flags |= CanvasRenderEntryList::kGeometryChanged;
    }
    if (flags & kCanvasDirtyBounds)
    {
        MinMaxAABB canvasBounds;
        // Uses the entry's local bounds and matrix, which the steps above have just refreshed.
        // Invalid local bounds are not transformed, and the default box is stored instead.
        if (entry.m_LocalBounds.IsValid())
            TransformMinMaxAABB(entry.m_LocalBounds, entry.m_Matrix, canvasBounds);
        entry.SetCanvasBounds(canvasBounds);
        if (rebuild)
            list.m_Flags |= CanvasRenderEntryList::kGeometryChanged;
    }
    if (flags & kCanvasDirtyClipRect)
    {
        entry.m_ClipEnabled = m_HasRectClipping;
        entry.m_ClipRect = m_ClipRect;
        if (rebuild)
            list.m_Flags |= CanvasRenderEntryList::kGeometryChanged;
    }
    if (flags & kCanvasDirtyColor)
    {
        entry.m_Color = m_Color;
        list.m_Flags |= CanvasRenderEntryList::kGeometryChanged;
    }
    if (flags & kCanvasDirtyInheritedAlpha)
    {
        const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetTransform() : nullptr;
        const GameObject* canvasObject = m_Canvas != nullptr ? m_Canvas->GetGameObjectPtr() : nullptr;
        const Transform* canvasTransform = canvasObject != nullptr ? canvasObject->GetTransform() : nullptr;
        // The canvas's own Transform ends the walk and is not included. If the renderer was
        // detached but still has its entry, there is no canvas to stop at and the walk goes up to
        // the root.
        entry.m_InheritedAlpha = ComputeCanvasGroupAlpha(transform, canvasTransform, 1.0f);
        list.m_Flags |= CanvasRenderEntryList::kGeometryChanged;
    }
    if (flags & kCanvasDirtyMaterials)
    {
        // Writes all slots, not just the used ones, so a shorter material array leaves no old IDs
        // behind: two materials fill slots 0 and 1 and set the rest to 0.
        for (size_t i = 0; i < kCanvasMaxSubMeshes; ++i)
            entry.m_MaterialIDs[i] = i < materialCount ? materials[i] : 0;
        entry.m_DrawCount = drawCount;
        entry.m_TextureID = m_TextureID;
        entry.m_AlphaTextureID = m_AlphaTextureID;
        entry.m_TexelSize = m_TexelSize;
        entry.m_AlphaOnlyTexture = m_IsAlphaOnlyTexture;
        list.m_Flags |= CanvasRenderEntryList::kGeometryChanged;
    }
}

void CanvasRenderer::SyncDirtyState()
{
    if (!m_RenderEntry.HasEntry() || m_DirtyFlags == 0)
        return;
    const GameObject* gameObject = GetGameObjectPtr();
    // Returning here keeps the flags, so the whole set is copied once the GameObject is active
    // again or the even-if-inactive bit is raised.
    if ((gameObject == nullptr || !gameObject->IsActiveInHierarchy()) && (m_DirtyFlags & kCanvasDirtyEvenIfInactive) == 0)
        return;
    const uint16_t flags = m_DirtyFlags;
    // Culling and geometry are the inputs of the counts that raise bits. A detached renderer
    // leaves the totals alone, since UpdateCounts needs the canvas.
    if (flags & (kCanvasDirtyCull | kCanvasDirtyMesh))
        UpdateCounts();
    if (CanvasRenderEntry* entry = m_RenderEntry.m_List->GetEntry(m_RenderEntry))
        SyncEntry(*entry, m_Materials, flags, false);
    if (m_PopEntry.HasEntry())
    {
        if (CanvasRenderEntry* entry = m_PopEntry.m_List->GetEntry(m_PopEntry))
            SyncEntry(*entry, m_PopMaterials, flags, true);
    }
    // Cleared only after both entries have received the same set of flags, so the pop entry does
    // not miss a change that the main entry got.
    m_DirtyFlags = 0;
}
