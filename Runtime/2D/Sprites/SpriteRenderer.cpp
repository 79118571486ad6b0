/*
 * Keeps a sprite renderer's mesh, local bounds, property block and transform scale in step with
 * its sprite reference and drawing settings. The setters store a value and then go through
 * Regenerate, UpdateLocalBounds or UpdatePropertyBlock, depending on what the value affects. In
 * simple mode the sprite's own render data is drawn. In the other modes a job fills the renderer's
 * generated render data, and m_GenerationFence must be synced before that geometry is read or
 * generated again. For drawing, PrepareRenderData brings the device buffers up to date and
 * AddAsRenderNode turns the result into a node.
 */
#include "Runtime/2D/Sprites/SpriteRenderer.h"

#include <cmath>
#include <new>

#include "Runtime/2D/Sprites/GeneratedSpriteRenderDataList.h"
#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/2D/Sprites/SpriteReference.h"
#include "Runtime/2D/Sprites/SpriteRenderData.h"
#include "Runtime/2D/Sprites/SpriteRenderNodes.h"
#include "Runtime/2D/Sprites/SpriteTiling.h"
#include "Runtime/2D/Sprites/SpriteTransformUpdate.h"
#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceObjectCallbacks.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageParameterIdentities.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Core/RendererUpdateManager.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Renderers/RendererAnimationBindings.h"
#include "Runtime/Rendering/Sprites/MaskInteractionStencilStates.h"
#include "Runtime/Rendering/Textures/Texture.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS_WITH_CALLBACKS(SpriteRenderer, 212, &SpriteRenderer::InitializeClass, nullptr,
    &SpriteRenderer::CleanupClass)

namespace
{
// The ids are -1 until the constructor of s_SpriteRendererPropertyNames interns the names during
// static initialisation. UpdatePropertyBlock relies on them being set by then.
int32_t s_MainTexName = -1;
int32_t s_MainTexTexelSizeName = -1;
int32_t s_MaskInteractionEnabledName = -1;
struct SpriteRendererPropertyNames
{
    SpriteRendererPropertyNames()
    {
        InternPropertyName(s_MainTexName, "_MainTex");
        InternPropertyName(s_MainTexTexelSizeName, "_MainTex_TexelSize");
        InternPropertyName(s_MaskInteractionEnabledName, "_MaskInteractionEnabled");
    }
} s_SpriteRendererPropertyNames;

// True only when all six numbers are finite. PreserveWorldSize uses it to keep a NaN or infinite
// box out of the transform's scale.
bool IsFiniteBox(const AABB& box)
{
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(box.m_Center[i]) || !std::isfinite(box.m_Extent[i]))
            return false;
    return true;
}

// The new data joins the list of generated render data at once, so that a device release reaches
// its buffers through ReleaseGeneratedSpriteRenderDataBuffers. Pair it with
// DeleteGeneratedRenderData and the same label, because the memory comes from AllocateMemory and
// placement new, not from plain new.
SpriteRenderData* NewGeneratedRenderData(MemLabelIdentifier label)
{
    void* memory = AllocateMemory(sizeof(SpriteRenderData), 16, label);
    auto* data = new (memory) SpriteRenderData();
    AddGeneratedSpriteRenderData(*data);
    return data;
}

void DeleteGeneratedRenderData(SpriteRenderData* data, MemLabelIdentifier label)
{
    // The data leaves the list before its destructor runs, so that a walk over the list does not
    // meet a destroyed entry.
    RemoveGeneratedSpriteRenderData(*data);
    data->~SpriteRenderData();
    FreeMemory(data, label);
}
} // namespace

// A rectangle of 200 by 100 pixels at 100 pixels per unit gives (2, 1).
Vector2f GetSpriteSizeInUnits(const Sprite& sprite)
{
    const float ppu = sprite.GetPixelsToUnits();
    const Rectf& rect = sprite.GetRect();
    return Vector2f(rect.width / ppu, rect.height / ppu);
}

SpriteRenderer::SpriteRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Renderer(kRendererTypeSprite, label, mode)
    , m_GeneratedRenderData(NewGeneratedRenderData(label))
{
    // The node in the sprite's users list needs this back pointer to reach the renderer, so it is
    // set before any sprite can be linked.
    m_UserNode.m_User = this;
    SetShadowCastingMode(0);
    SetReceiveShadows(false);
    GetRendererData().m_LocalBounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
}

SpriteRenderer::~SpriteRenderer()
{
    // A renderer destroyed without ReleaseBeforeDestroy (never fully made) still frees its data.
    FreeGeneratedRenderData();
}

namespace
{
void CreateSpriteMaskInteractionStencilStates()
{
    GetSpriteMaskInteractionStencilStates().Create();
}

// The generated meshes upload again at their next draw; the device owns the states.
void ReleaseGeneratedRenderDataBuffers()
{
    ReleaseGeneratedSpriteRenderDataBuffers();
    GetSpriteMaskInteractionStencilStates().Forget();
}
} // namespace

void SpriteRenderer::InitializeClass()
{
    RegisterSpriteRenderNodeCallbacks();
    // Class initialisation may run again after a clean-up: each entry is registered once.
    CallbackArray<>& graphics = GetCallbackRegistry().engineGraphicsInitialized;
    if (!graphics.Contains(&CreateSpriteMaskInteractionStencilStates))
        graphics.Register(&CreateSpriteMaskInteractionStencilStates);
    CallbackArray<>& recreate = GetRecreateDeviceObjectsCallbacks();
    if (!recreate.Contains(&CreateSpriteMaskInteractionStencilStates))
        recreate.Register(&CreateSpriteMaskInteractionStencilStates);
    CallbackArray<>& release = GetReleaseDeviceObjectsCallbacks();
    if (!release.Contains(&ReleaseGeneratedRenderDataBuffers))
        release.Register(&ReleaseGeneratedRenderDataBuffers);
    RendererUpdateManager* updates = GetRendererUpdateManager();
    // The slot's change callback tells whether type 3 is already registered, which makes a second
    // class initialisation harmless. Without an update manager the step is skipped.
    if (updates != nullptr && updates->GetSlot(kRendererTypeSprite).m_Change != &SpriteRenderer::UpdateTransforms)
        RegisterRendererTypeUpdates(*updates, kRendererTypeSprite, &SpriteRenderer::UpdateTransforms,
            &BeginStandardRendererUpdate, &BeginStandardSingleRendererUpdate, &EndStandardRendererUpdate);
    // An animated sprite goes through SetSprite, which refreshes what the renderer takes from it.
    SpriteBindingAccess access;
    access.getSprite = [](const Object& renderer) { return static_cast<const SpriteRenderer&>(renderer).GetSpriteInstanceID(); };
    access.setSprite = [](Object& renderer, int32_t sprite) { static_cast<SpriteRenderer&>(renderer).SetSprite(sprite); };
    RegisterSpriteRendererAnimationBinding(*GetClassTypeRecord(), *Sprite::GetClassTypeRecord(), access);
}

void SpriteRenderer::CleanupClass()
{
    GetCallbackRegistry().engineGraphicsInitialized.Unregister(&CreateSpriteMaskInteractionStencilStates);
    GetRecreateDeviceObjectsCallbacks().Unregister(&CreateSpriteMaskInteractionStencilStates);
    GetReleaseDeviceObjectsCallbacks().Unregister(&ReleaseGeneratedRenderDataBuffers);
    // With the release entry gone, states kept past the clean-up could outlive their device.
    GetSpriteMaskInteractionStencilStates().Forget();
    UnregisterSpriteRendererAnimationBinding();
    ReleaseSpriteBatchProperties();
}

// May be called repeatedly: the pointer is cleared after the first call, so the destructor does
// nothing when ReleaseBeforeDestroy has already freed the data.
void SpriteRenderer::FreeGeneratedRenderData()
{
    if (m_GeneratedRenderData == nullptr)
        return;
    DeleteGeneratedRenderData(m_GeneratedRenderData, GetMemoryLabel());
    m_GeneratedRenderData = nullptr;
}

// The object itself changes, not just its content, so a pointer obtained earlier from
// GetRenderData or GetGeneratedRenderData in a generated mode is dead after this call.
void SpriteRenderer::ReplaceGeneratedRenderData()
{
    FreeGeneratedRenderData();
    m_GeneratedRenderData = NewGeneratedRenderData(GetMemoryLabel());
}

void SpriteRenderer::Reset()
{
    // The sprite reference, colour and flips are not touched here. m_LastAppliedDrawMode is reset
    // along with m_DrawMode, so that a later load does not take the reset for a change of mode.
    Super::Reset();
    m_DrawMode = kSpriteDrawModeSimple;
    m_LastAppliedDrawMode = kSpriteDrawModeSimple;
    m_SpriteTileMode = kSpriteTileModeContinuous;
    m_AdaptiveModeThreshold = 0.5f;
    m_Size = Vector2f(1.0f, 1.0f);
    m_MaskInteraction = 0;
}

void SpriteRenderer::PostReset()
{
    Super::PostReset();
    SetMaterialCount(1);
    // Without graphics settings (a bare object model) the slot stays empty: the fallback material.
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    SetMaterial(settings != nullptr ? settings->GetSpritesDefaultMaterial(0) : 0, 0);
    if (m_DrawMode != kSpriteDrawModeSimple)
    {
        // Passing true lets the transform's scale absorb the difference between the sliced or
        // tiled size and the sprite's own, so the object keeps its size in the world.
        m_DrawMode = kSpriteDrawModeSimple;
        Regenerate(true);
    }
    // The size can be set last without another Regenerate, because the bounds of simple mode do
    // not read m_Size.
    if (const Sprite* sprite = ResolveSpriteReference(m_Sprite))
        m_Size = GetSpriteSizeInUnits(*sprite);
}

void SpriteRenderer::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    UpdatePropertyBlock();
    RefreshSprite(true);
    bool preserve = false;
    // Only when the low three mode bits are all clear may a load adjust the size or the scale.
    // With any of them set, the loaded values stand as they are and only the mesh and bounds are
    // rebuilt.
    if ((mode & 7) == 0)
    {
        if (!m_WasSpriteAssigned && m_CachedSprite != nullptr)
            m_Size = GetSpriteSizeInUnits(*m_CachedSprite);
        // Compares the loaded mode with the one last applied here. If RefreshSprite has just
        // recomputed the bounds, they already belong to the loaded mode, so with an unchanged size
        // the old and new extents match and the scale stays as it was.
        preserve = m_DrawMode != m_LastAppliedDrawMode;
    }
    m_LastAppliedDrawMode = m_DrawMode;
    // A job started before the load may still be writing the generated geometry, which Regenerate
    // reads or replaces, so it has to finish first.
    if (!m_GenerationFence.IsEmpty())
        SyncFence(m_GenerationFence);
    Regenerate(preserve);
}

void SpriteRenderer::ReleaseBeforeDestroy()
{
    // Unlinking comes first: a sprite that still listed this renderer could call back into it
    // after it is gone.
    if (m_CachedSprite != nullptr)
        m_CachedSprite->RemoveUser(m_UserNode);
    m_CachedSprite = nullptr;
    Super::ReleaseBeforeDestroy();
    // A running job holds its own geometry reference.
    ClearFenceWithoutSync(m_GenerationFence);
    FreeGeneratedRenderData();
}

void SpriteRenderer::OnSpriteChanged()
{
    // A changed sprite may have another texture, so the block is rewritten before the mesh.
    // Regenerate then recomputes the bounds even if RefreshSprite found the same sprite and left
    // them alone.
    UpdatePropertyBlock();
    RefreshSprite(true);
    Regenerate(false);
}

void SpriteRenderer::RefreshSprite(bool recomputeBounds)
{
    // The call must stay on the left of the condition: it does the relinking, which has to happen
    // even when recomputeBounds is false.
    if (FollowSpriteReference(m_Sprite, m_CachedSprite, m_UserNode) && recomputeBounds)
        UpdateLocalBounds();
}

void SpriteRenderer::SetSprite(int32_t spriteInstanceID)
{
    if (spriteInstanceID == m_Sprite)
        return;
    // The old reference has to be tested before it is overwritten. Only a renderer whose current
    // reference resolves to nothing takes the new sprite's size; swapping one sprite for another
    // keeps m_Size, so a size set for a sliced or tiled sprite survives.
    if (ResolveSpriteReference(m_Sprite) == nullptr)
        if (const Sprite* sprite = ResolveSpriteReference(spriteInstanceID))
            m_Size = GetSpriteSizeInUnits(*sprite);
    m_Sprite = spriteInstanceID;
    OnSpriteChanged();
}

AABB SpriteRenderer::GetSpriteBounds(int32_t drawMode) const
{
    const Sprite* sprite = m_CachedSprite;
    if (sprite == nullptr)
        return AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    if (drawMode == kSpriteDrawModeSimple)
        return sprite->GetBounds(Vector2f(0.0f, 0.0f), m_FlipX, m_FlipY);
    // A flip mirrors the box about the pivot, which sits at the local origin. With pivot x 0.25
    // and width 4 the box runs from -1 to 3; flipped, x0 is 1 and x1 is -4 + 1 = -3, so it runs
    // from -3 to 1.
    const float sx = m_FlipX ? -1.0f : 1.0f;
    const float sy = m_FlipY ? -1.0f : 1.0f;
    const Vector2f& pivot = sprite->GetPivot();
    const float x0 = -pivot.x * m_Size.x * sx;
    const float x1 = sx * m_Size.x + x0;
    const float y0 = -pivot.y * m_Size.y * sy;
    const float y1 = sy * m_Size.y + y0;
    // A flip or a negative size puts x1 below x0, and likewise for y, so the ends are sorted here
    // to keep the extents from turning negative.
    const Vector3f low(std::fmin(x0, x1), std::fmin(y0, y1), -0.1f);
    const Vector3f high(std::fmax(x0, x1), std::fmax(y0, y1), 0.1f);
    return AABB((low + high) * 0.5f, (high - low) * 0.5f);
}

void SpriteRenderer::UpdateLocalBounds()
{
    GetRendererData().m_LocalBounds = GetSpriteBounds(m_DrawMode);
    // World bounds are derived from the local ones by the transform update. Without scheduling it,
    // the renderer would keep its old world bounds until its transform next moved.
    ScheduleTransformUpdate();
}

// The common path after a change of sprite, mode, size or tiling. The generated mesh is rebuilt
// only outside simple mode, but with a sprite present the bounds and the tiling message are
// refreshed in every mode.
void SpriteRenderer::Regenerate(bool preserveWorldSize)
{
    if (m_CachedSprite == nullptr)
    {
        m_WasSpriteAssigned = false;
        // Generated data that is already empty is kept, which spares an allocation each time a
        // renderer without a sprite comes through here.
        if (m_GeneratedRenderData->GetGeometry().m_VertexData.GetVertexCount() != 0)
            ReplaceGeneratedRenderData();
        // The colliders hear that the sprite is gone (a zeroed record) while drawn simple.
        SendTilingPropertyChange();
        return;
    }
    m_WasSpriteAssigned = true;
    // Must run before UpdateLocalBounds below, because it reads the old size from the local bounds
    // still stored there.
    if (preserveWorldSize)
        PreserveWorldSize();
    if (m_DrawMode != kSpriteDrawModeSimple)
    {
        const SpriteRenderData& source = m_CachedSprite->GetRenderData();
        m_GeneratedRenderData->m_Texture = source.m_Texture;
        m_GeneratedRenderData->m_AlphaTexture = source.m_AlphaTexture;
        // There is one fence for one generated mesh, so the previous job must end before the next
        // is started into the same fence.
        if (!m_GenerationFence.IsEmpty())
            SyncFence(m_GenerationFence);
        SpriteTiling::GenerateMesh(m_GenerationFence, m_GeneratedRenderData->AcquireUniqueGeometry(), m_Size, m_DrawMode,
            m_SpriteTileMode == kSpriteTileModeAdaptive, *m_CachedSprite, m_AdaptiveModeThreshold);
        m_GeneratedRenderData->ReleaseGPUBuffers();
        // The generator writes the texture coordinates itself: only the buffers are stale.
        m_GeneratedRenderData->m_UVDirty = false;
    }
    UpdateLocalBounds();
    SendTilingPropertyChange();
}

void SpriteRenderer::PreserveWorldSize()
{
    if (ResolveSpriteReference(m_Sprite) == nullptr)
        return;
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetTransform() : nullptr;
    const AABB& current = GetRendererData().m_LocalBounds;
    if (transform == nullptr || !IsFiniteBox(current))
        return;
    const AABB next = GetSpriteBounds(m_DrawMode);
    // The new scale is old extent times old scale over new extent. With a half width of 1 at scale
    // 2, a new half width of 0.5 gives 1 * 2 / 0.5 = 4, and the world half width is 2 before and
    // after. The z scale is left alone.
    Vector3f scale = transform->GetLocalScale();
    // A new extent of zero (a zero size) has no scale that keeps the world size: the axis keeps
    // its scale instead of taking an infinite or NaN one.
    if (next.m_Extent.x > 0.0f)
        scale.x = current.m_Extent.x * scale.x / next.m_Extent.x;
    if (next.m_Extent.y > 0.0f)
        scale.y = current.m_Extent.y * scale.y / next.m_Extent.y;
    transform->SetLocalScale(scale);
}

// Converts the border from pixels to units: 16 pixels at 100 pixels per unit become 0.16. The draw
// mode is not filled in here; both callers set it themselves.
void SpriteRenderer::FillTilingProperty(const Sprite& sprite, SpriteTilingProperty& out) const
{
    const float k = 1.0f / sprite.GetPixelsToUnits();
    const Vector4f& border = sprite.GetBorder();
    out.border = Vector4f(border.x * k, border.y * k, border.z * k, border.w * k);
    out.pivot = sprite.GetPivot();
    out.oldSize = GetSpriteSizeInUnits(sprite);
    out.newSize = m_Size;
    out.adaptiveTiling = m_SpriteTileMode == kSpriteTileModeAdaptive;
    out.adaptiveTilingThreshold = m_AdaptiveModeThreshold;
}

void SpriteRenderer::SendTilingPropertyChange()
{
    // With a sprite the full record is sent. Without one, simple mode still sends the message,
    // while sliced and tiled modes send nothing.
    SpriteTilingProperty record;
    record.drawMode = m_DrawMode;
    if (m_CachedSprite != nullptr)
        FillTilingProperty(*m_CachedSprite, record);
    else if (m_DrawMode != kSpriteDrawModeSimple)
        return;
    MessageData data = MessageData::Make(&GetSpriteTilingParameterType(), &record);
    SendMessage(g_OnSpriteTilingPropertyChangeMessage, data);
}

void SpriteRenderer::GetSpriteTilingProperty(SpriteTilingProperty& out) const
{
    // Without a sprite only the draw mode is written, and the other fields keep what the caller
    // put there.
    out.drawMode = m_DrawMode;
    if (m_CachedSprite != nullptr)
        FillTilingProperty(*m_CachedSprite, out);
}

void SpriteRenderer::SetDrawMode(int32_t drawMode)
{
    if (drawMode == m_DrawMode)
        return;
    m_DrawMode = drawMode;
    // The warning does not stop the change: a tight mesh is still drawn in the new mode.
    if (drawMode != kSpriteDrawModeSimple && m_CachedSprite != nullptr && m_CachedSprite->IsTightMesh())
        ReportWarning("Sprite Tiling might not appear correctly because the Sprite used is not generated with Full Rect. "
                      "To fix this, change the Mesh Type in the Sprite's import setting to Full Rect");
    Regenerate(true);
}

void SpriteRenderer::SetSize(const Vector2f& size)
{
    // Passes false because a new size is meant to show in the world; preserving the world size
    // would cancel it through the scale. Equal sizes are not filtered out, so every call
    // regenerates.
    m_Size = size;
    Regenerate(false);
}

void SpriteRenderer::SetAdaptiveModeThreshold(float threshold)
{
    // Differences up to 1e-6 count as no change, the same tolerance the colliders use when they
    // compare tiling records. Going from 0.5 to 0.5000005 therefore starts no new job.
    if (std::fabs(m_AdaptiveModeThreshold - threshold) <= 1e-6f)
        return;
    m_AdaptiveModeThreshold = threshold;
    Regenerate(false);
}

void SpriteRenderer::SetSpriteTileMode(int32_t tileMode)
{
    if (tileMode == m_SpriteTileMode)
        return;
    m_SpriteTileMode = tileMode;
    Regenerate(false);
}

void SpriteRenderer::SetFlipX(bool flip)
{
    if (flip == m_FlipX)
        return;
    m_FlipX = flip;
    // No mesh is regenerated, since flips are applied to the vertices copied at draw time. The
    // bounds do depend on them whenever the pivot is off centre.
    UpdateLocalBounds();
}

void SpriteRenderer::SetFlipY(bool flip)
{
    if (flip == m_FlipY)
        return;
    m_FlipY = flip;
    UpdateLocalBounds();
}

void SpriteRenderer::SetMaskInteraction(int32_t interaction)
{
    // There is no test for an equal value, because scripts can write the field directly through
    // GetMaskInteractionField. Setting the same value again still brings the block up to date.
    m_MaskInteraction = interaction;
    UpdatePropertyBlock();
}

bool SpriteRenderer::ShouldSupportTiling() const
{
    return m_CachedSprite == nullptr || !m_CachedSprite->IsTightMesh();
}

void SpriteRenderer::UpdatePropertyBlock()
{
    const Sprite* sprite = ResolveSpriteReference(m_Sprite);
    // Without a sprite the block keeps its previous contents.
    if (sprite == nullptr)
        return;
    ShaderParameterSheet& block = GetWritablePropertyBlock();
    // These zeros are written to the block when the sprite has no usable texture, so the id and
    // size of an earlier texture do not linger there.
    TextureID textureID = 0;
    Vector4f texel(0.0f, 0.0f, 0.0f, 0.0f);
    const Object* object = DereferencePPtr(sprite->GetRenderData().m_Texture);
    if (object != nullptr && object->IsDerivedFrom(*Texture::GetClassTypeRecord()))
    {
        const Texture& texture = static_cast<const Texture&>(*object);
        textureID = texture.GetTextureID();
        texture.GetTexelSize(texel.x, texel.y);
        // The second half of the vector holds the size in pixels: a texture of 256 by 128 gives z
        // 256 and w 128.
        texel.z = float(texture.GetWidth());
        texel.w = float(texture.GetHeight());
    }
    block.Reserve(3);
    block.SetTextureProperty(s_MainTexName, textureID, kSheetTextureDimension2D);
    block.SetVector(s_MainTexTexelSizeName, texel);
    block.SetFloat(s_MaskInteractionEnabledName, m_MaskInteraction != 0 ? 1.0f : 0.0f);
    // Comes after the last write, so that the hash covers the values just set.
    block.ComputeHash();
}

SpriteRenderData* SpriteRenderer::GetRenderData()
{
    if (m_CachedSprite == nullptr)
        return nullptr;
    // This is the sprite's own data, shared by its other simple renderers, so a caller's changes
    // to it are not private to this renderer.
    if (m_DrawMode == kSpriteDrawModeSimple)
        return &m_CachedSprite->GetRenderData();
    if (!m_GenerationFence.IsEmpty())
        SyncFence(m_GenerationFence);
    return m_GeneratedRenderData;
}

bool SpriteRenderer::PrepareRenderData(bool checkOnly)
{
    if (checkOnly)
    {
        // Reports false without a sprite, whereas the full call below reports true because there
        // is nothing to bring up to date.
        if (m_CachedSprite == nullptr)
            return false;
        if (m_DrawMode == kSpriteDrawModeSimple)
            return m_CachedSprite->IsRenderDataUpToDate();
        // The fence is only polled, not waited for: an unfinished job simply makes the answer
        // false.
        return !m_GeneratedRenderData->m_UVDirty && !m_GeneratedRenderData->m_BuffersDirty &&
            IsFenceDone(m_GenerationFence);
    }
    if (m_CachedSprite == nullptr)
        return true;
    if (m_DrawMode == kSpriteDrawModeSimple)
        return m_CachedSprite->UpdateRenderData(true);
    // The buffers are filled from the geometry the job writes, so uploading before it ends would
    // send a half-made mesh.
    if (!m_GenerationFence.IsEmpty())
        SyncFence(m_GenerationFence);
    m_GeneratedRenderData->UpdateGPUBuffers();
    // Generated texture coordinates are current whenever the geometry is (a device release marks
    // them stale with the buffers).
    m_GeneratedRenderData->m_UVDirty = false;
    return true;
}

uint32_t SpriteRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeFlattenContext& context)
{
    // Checked before anything is acquired, so this exit has no reference to give back.
    if (GetMaterialCount() >= 2)
    {
        ReportWarning(FormatString("%s has more than 1 material attached to its SpriteRenderer. Use Debug Inspector to "
                                   "reset the SpriteRenderer's material list.",
            GetName())
                          .c_str());
        return kNoRenderNode;
    }
    SpriteRenderData* data = GetRenderData();
    if (data == nullptr)
        return kNoRenderNode;
    // From here this method owns a geometry reference. It is released by hand if the geometry
    // cannot be drawn; otherwise AttachSpriteNodeData takes it over, even when it fails, so it
    // must not be released again afterwards.
    SharedMeshGeometry* geometry = data->AcquireSharedGeometry();
    if (!IsDrawableSpriteGeometry(*geometry))
    {
        geometry->Release();
        return kNoRenderNode;
    }
    const uint32_t index = FlattenRendererToRenderNode(queue, context);
    PageAllocatorCursor& cursor = context.m_PageCursor != nullptr ? *context.m_PageCursor : queue.GetPageCursor(0);
    RenderNode& node = queue.GetNode(index);
    // The node is already in the queue at this point, so its index is returned even though no
    // sprite data could be attached. Only the kind word is left unset.
    if (!AttachSpriteNodeData(*this, *data, geometry, cursor, node))
        return index;
    node.m_RendererWord = kSpriteRenderNodeKindSingle;
    return index;
}

// InitializeClass compares the update slot with this function's address to tell whether type 3 is
// registered, so a replacement has to be changed in both places there.
void SpriteRenderer::UpdateTransforms(void* jobData, int32_t, const TransformHandle* handles, const uint64_t*, int32_t count)
{
    // Sprites are flat and drawn from both sides: a mirrored transform keeps the winding.
    UpdateSpriteComponentTransforms<SpriteRenderer>(jobData, handles, count, kTransformTypeOddNegativeScale);
}
