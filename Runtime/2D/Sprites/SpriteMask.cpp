/*
 * Draws sprite-shaped masks into the stencil buffer, so that what sorts between a mask's two ends
 * meets a raised count. Batch building turns a mask into two render nodes: the back end increments
 * the stencil and the front end decrements it again. Setters and loading store the sprite, cutoff
 * and range and refresh the property block, bounds and sorting entries that depend on them. Node
 * building takes references to the sprite's geometry and buffers, drawing uses them, and the
 * release callback gives them back. The stencil states and the material are shared between masks
 * and set up once graphics are initialised.
 */
#include "Runtime/2D/Sprites/SpriteMask.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/2D/Sprites/SpriteReference.h"
#include "Runtime/2D/Sprites/SpriteRenderData.h"
#include "Runtime/2D/Sprites/SpriteTransformUpdate.h"
#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceObjectCallbacks.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStates.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Services/MeshDrawServices.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Memory/Pools/PageAllocator.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Tags/TagManager.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Core/RenderBatchBuilder.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/MeshBuffers.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Renderers/RendererSortingGroupHook.h"
#include "Runtime/Rendering/Shaders/ErrorShader.h"
#include "Runtime/Rendering/Shaders/ScriptMapper.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Textures/Texture.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS_WITH_CALLBACKS(SpriteMask, 331, &SpriteMask::InitializeClass, nullptr,
    &SpriteMask::CleanupClass)

namespace
{
constexpr uint32_t kSpriteMaskMaterialHideFlags = 61;
constexpr int32_t kStencilCompareAlways = 8;
constexpr int32_t kStencilIncrementSaturate = 3;
constexpr int32_t kStencilDecrementSaturate = 4;

// Held as an instance ID, with 0 for none, so a destroyed material shows up as one that no longer
// resolves.
int32_t s_SpriteMaskMaterial = 0;
int32_t s_MaskMainTexName = -1;
int32_t s_MaskCutoffName = -1;
struct SpriteMaskPropertyNames
{
    SpriteMaskPropertyNames()
    {
        InternPropertyName(s_MaskMainTexName, "_MainTex");
        InternPropertyName(s_MaskCutoffName, "_Cutoff");
    }
} s_SpriteMaskPropertyNames;

uint32_t SortingKeyOf(int16_t layer, int16_t order)
{
    // Adding 0x8000 turns signed order into unsigned order, so keys compare as plain integers with
    // the layer first. Layer 0, order 0 gives 0x80008000; layer -1, order 5 gives 0x7FFF8005 and
    // sorts before it.
    return (uint32_t(uint16_t(uint32_t(int32_t(layer)) + 0x8000u)) << 16) | uint16_t(uint32_t(int32_t(order)) + 0x8000u);
}

// The increment and the decrement state; the device owns them.
const DeviceStencilState* s_MaskStencilStates[2] = {};

const DeviceStencilState* MaskEndStencilState(GfxDevice& device, bool increment)
{
    // Before the graphics are initialised, or between a release and the re-creation, the device's
    // own (interned) state; the table is written only on the main thread.
    const DeviceStencilState* state = s_MaskStencilStates[increment ? 0 : 1];
    return state != nullptr ? state : device.CreateStencilState(GetSpriteMaskStencilDescription(increment));
}

void SetupSpriteMaskGraphicsCallback()
{
    SetupSpriteMaskGraphics();
}
} // namespace

// The comparison always passes, so no earlier stencil value can block a mask, and saturation holds
// the count at 255 or 0 instead of wrapping. Both faces get the same state, so a sprite mirrored
// by a negative scale still counts.
GfxStencilState GetSpriteMaskStencilDescription(bool increment)
{
    GfxStencilState state;
    state.stencilEnable = true;
    state.readMask = 255;
    state.writeMask = 255;
    for (GfxStencilFaceState* face : {&state.front, &state.back})
    {
        face->compareFunction = kStencilCompareAlways;
        face->passOperation = increment ? kStencilIncrementSaturate : kStencilDecrementSaturate;
        face->failOperation = face->depthFailOperation = 0;
    }
    return state;
}

// Fills only empty slots, so the graphics setup and the device re-creation may both call it.
// Without a device the slots stay null and drawing relies on the fallback in MaskEndStencilState.
void CreateSpriteMaskStencilStates()
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    for (const bool increment : {true, false})
    {
        const DeviceStencilState*& state = s_MaskStencilStates[increment ? 0 : 1];
        if (state == nullptr)
            state = device->CreateStencilState(GetSpriteMaskStencilDescription(increment));
    }
}

// Nothing is released here, because the device owns the states; only the pointers are dropped.
void ForgetSpriteMaskStencilStates()
{
    s_MaskStencilStates[0] = s_MaskStencilStates[1] = nullptr;
}

const DeviceStencilState* GetSpriteMaskStencilState(bool increment)
{
    return s_MaskStencilStates[increment ? 0 : 1];
}

int32_t GetSpriteMaskMaterial()
{
    return s_SpriteMaskMaterial;
}

void SetupSpriteMaskGraphics()
{
    // Comes before the early return so that the states are filled even when the material already
    // exists.
    CreateSpriteMaskStencilStates();
    if (s_SpriteMaskMaterial != 0 && DereferencePPtr(s_SpriteMaskMaterial) != nullptr)
        return;
    // If the mask shader is missing the error shader takes its place; with neither, the ID becomes
    // 0 and the next call tries again.
    const ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader(core::string("Sprites/Mask")) : nullptr;
    if (shader == nullptr)
        shader = GetErrorShader();
    Material* material = shader != nullptr ? Material::CreateMaterial(shader, kSpriteMaskMaterialHideFlags) : nullptr;
    s_SpriteMaskMaterial = material != nullptr ? material->GetInstanceID() : 0;
}

SpriteMask::SpriteMask(MemLabelIdentifier label, ObjectCreationMode mode) : Renderer(kRendererTypeSpriteMask, label, mode)
{
    // The node is what gets linked into a sprite's list of users; m_User leads from there back to
    // this mask.
    m_UserNode.m_User = this;
    GetRendererData().m_LocalBounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
}

SpriteMask::~SpriteMask() = default;

// The update slot and the three callback arrays are tested before each registration, so a second
// run adds no duplicates.
void SpriteMask::InitializeClass()
{
    RegisterRenderNodeCallbacks(kRendererTypeSpriteMask, &BuildSpriteMaskNodes, &CollectSpriteMaskNodes);
    RendererUpdateManager* updates = GetRendererUpdateManager();
    if (updates != nullptr && updates->GetSlot(kRendererTypeSpriteMask).m_Change != &SpriteMask::UpdateTransforms)
        RegisterRendererTypeUpdates(*updates, kRendererTypeSpriteMask, &SpriteMask::UpdateTransforms,
            &BeginStandardRendererUpdate, &BeginStandardSingleRendererUpdate, &EndStandardRendererUpdate);
    CallbackArray<>& graphics = GetCallbackRegistry().engineGraphicsInitialized;
    if (!graphics.Contains(&SetupSpriteMaskGraphicsCallback))
        graphics.Register(&SetupSpriteMaskGraphicsCallback);
    CallbackArray<>& recreate = GetRecreateDeviceObjectsCallbacks();
    if (!recreate.Contains(&CreateSpriteMaskStencilStates))
        recreate.Register(&CreateSpriteMaskStencilStates);
    CallbackArray<>& release = GetReleaseDeviceObjectsCallbacks();
    if (!release.Contains(&ForgetSpriteMaskStencilStates))
        release.Register(&ForgetSpriteMaskStencilStates);
}

void SpriteMask::CleanupClass()
{
    GetCallbackRegistry().engineGraphicsInitialized.Unregister(&SetupSpriteMaskGraphicsCallback);
    GetRecreateDeviceObjectsCallbacks().Unregister(&CreateSpriteMaskStencilStates);
    GetReleaseDeviceObjectsCallbacks().Unregister(&ForgetSpriteMaskStencilStates);
    // With the release entry gone, states kept past the clean-up could outlive their device.
    ForgetSpriteMaskStencilStates();
    s_SpriteMaskMaterial = 0;
}

void SpriteMask::UpdateTransforms(void* jobData, int32_t, const TransformHandle* handles, const uint64_t*, int32_t count)
{
    // A mask only writes the stencil: its transform type is kept as it is.
    UpdateSpriteComponentTransforms<SpriteMask>(jobData, handles, count, 0);
}

void SpriteMask::Reset()
{
    Super::Reset();
    m_Sprite = 0;
    m_CachedSprite = nullptr;
    m_MaskAlphaCutoff = 0.2f;
}

void SpriteMask::PostReset()
{
    Super::PostReset();
    SetMaterialCount(1);
    SetMaterial(s_SpriteMaskMaterial, 0);
    if (m_IsCustomRangeActive)
    {
        m_IsCustomRangeActive = false;
        UpdateSortingKey();
    }
    const TagManager* tags = GetTagManager();
    const int32_t defaultLayer = tags != nullptr ? int32_t(tags->SortingLayerNameToID(core::string("Default"))) : 0;
    // Front goes first because the setters clamp the back end to it. With the front at layer -3, a
    // back end set to 0 first would be cut to -3 and stay there when the front moved to 0.
    for (int32_t end : {kFrontEnd, kBackEnd})
    {
        SetRangeSortingLayerID(end, defaultLayer);
        SetRangeSortingOrder(end, 0);
    }
}

void SpriteMask::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    // With bit 0x20 set only the base class's part runs; the property block, sprite link and
    // bounds are not refreshed here.
    if ((mode & 0x20) != 0)
        return;
    UpdatePropertyBlock();
    RefreshSprite(true);
}

void SpriteMask::CheckConsistency()
{
    Super::CheckConsistency();
    // NaN is taken as the lower end.
    m_MaskAlphaCutoff = m_MaskAlphaCutoff > 1.0f ? 1.0f : (m_MaskAlphaCutoff >= 0.0f ? m_MaskAlphaCutoff : 0.0f);
    ClampRange();
}

void SpriteMask::ReleaseBeforeDestroy()
{
    // The user node lives inside this object, so it must leave the sprite's list before the memory
    // goes, or the sprite would keep a pointer to a dead node.
    if (m_CachedSprite != nullptr)
        m_CachedSprite->RemoveUser(m_UserNode);
    m_CachedSprite = nullptr;
    Super::ReleaseBeforeDestroy();
}

void SpriteMask::OnSpriteChanged()
{
    UpdatePropertyBlock();
    RefreshSprite(true);
}

void SpriteMask::RefreshSprite(bool recomputeBounds)
{
    // FollowSpriteReference is the left operand, so it gets the cached pointer and the user node
    // to work on even when the bounds are not wanted.
    if (!FollowSpriteReference(m_Sprite, m_CachedSprite, m_UserNode) || !recomputeBounds)
        return;
    GetRendererData().m_LocalBounds = GetBounds();
    ScheduleTransformUpdate();
}

AABB SpriteMask::GetBounds() const
{
    // Goes through the instance ID and not m_CachedSprite, so the answer does not depend on
    // RefreshSprite having run. No sprite gives an empty box at the origin.
    const Sprite* sprite = ResolveSpriteReference(m_Sprite);
    return sprite != nullptr ? sprite->GetBounds() : AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
}

// Keeps the back end at or below the front end by moving the back only, layer first and then
// order. Front (2, 5) turns back (3, 1) into (2, 1) and back (2, 9) into (2, 5); back (1, 9)
// stays, since orders are compared only within an equal layer.
void SpriteMask::ClampRange()
{
    m_BackSortingLayer = std::min(m_FrontSortingLayer, m_BackSortingLayer);
    if (m_BackSortingLayer == m_FrontSortingLayer)
        m_BackSortingOrder = std::min(m_FrontSortingOrder, m_BackSortingOrder);
}

void SpriteMask::UpdateSortingKey()
{
    Super::UpdateSortingKey();
    ClampRange();
    // Without a custom range the ends are 0 and 0xFFFFFFFF, which enclose every possible key. Only
    // the low 32 bits of each entry change; the high half holds the sorting group and must
    // survive.
    const uint32_t front = m_IsCustomRangeActive ? SortingKeyOf(m_FrontSortingLayer, m_FrontSortingOrder) : 0xFFFFFFFFu;
    const uint32_t back = m_IsCustomRangeActive ? SortingKeyOf(m_BackSortingLayer, m_BackSortingOrder) : 0u;
    m_Entries[kFrontEnd] = (m_Entries[kFrontEnd] & 0xFFFFFFFF00000000ull) | front;
    m_Entries[kBackEnd] = (m_Entries[kBackEnd] & 0xFFFFFFFF00000000ull) | back;
    if (GetSortingGroupID(kBackEnd) != kSortingGroupIDNone || GetSortingGroupID(kFrontEnd) != kSortingGroupIDNone)
        if (RendererSortingGroupHook hook = GetRendererSortingGroupHook())
            hook(*this);
}

// Each entry is one 64-bit value: the sorting key in the low half and the group word in the high
// half, with the group id from bit kSortingGroupIDShift up and the group order in the bits of
// kSortingGroupOrderMask. The & 1 keeps the index inside the two entries.
uint32_t SpriteMask::GetSortingGroupID(int32_t entry) const
{
    return uint32_t(m_Entries[entry & 1] >> 32) >> kSortingGroupIDShift;
}

void SpriteMask::SetSortingGroupID(uint32_t id, int32_t entry)
{
    uint64_t& value = m_Entries[entry & 1];
    // kSortingGroupIDNone doubles as the bit mask of the id, so a wider id is cut to it. The order
    // bits and the sorting key are carried over.
    const uint32_t word = (uint32_t(value >> 32) & kSortingGroupOrderMask) | ((id & kSortingGroupIDNone) << kSortingGroupIDShift);
    value = (uint64_t(word) << 32) | uint32_t(value);
}

uint32_t SpriteMask::GetSortingGroupOrder(int32_t entry) const
{
    return uint32_t(m_Entries[entry & 1] >> 32) & kSortingGroupOrderMask;
}

void SpriteMask::SetSortingGroupOrder(uint32_t order, int32_t entry)
{
    uint64_t& value = m_Entries[entry & 1];
    const uint32_t word = (uint32_t(value >> 32) & ~kSortingGroupOrderMask) | (order & kSortingGroupOrderMask);
    value = (uint64_t(word) << 32) | uint32_t(value);
}

uint64_t SpriteMask::GetSortingData(int32_t entry) const
{
    return m_Entries[entry & 1];
}

void SpriteMask::SetSortingData(uint64_t value, int32_t entry)
{
    m_Entries[entry & 1] = value;
}

void SpriteMask::SetSprite(int32_t spriteInstanceID)
{
    if (spriteInstanceID == m_Sprite)
        return;
    m_Sprite = spriteInstanceID;
    RefreshSprite(true);
    UpdatePropertyBlock();
}

void SpriteMask::SetAlphaCutoff(float cutoff)
{
    // Compares with the stored, already clamped value. NaN fails this test and goes on to be
    // stored as 0; 1.5 is stored as 1.
    if (std::fabs(m_MaskAlphaCutoff - cutoff) <= 1e-6f)
        return;
    m_MaskAlphaCutoff = cutoff > 1.0f ? 1.0f : (cutoff >= 0.0f ? cutoff : 0.0f);
    UpdatePropertyBlock();
}

void SpriteMask::SetCustomRangeActive(bool active)
{
    if (active == m_IsCustomRangeActive)
        return;
    m_IsCustomRangeActive = active;
    UpdateSortingKey();
}

void SpriteMask::SetRangeSortingLayerID(int32_t end, int32_t uniqueID)
{
    const TagManager* tags = GetTagManager();
    // ID 0 is accepted even without a tag manager; other IDs need one to confirm them. A rejected
    // ID is reported and leaves the range unchanged.
    const bool valid = uniqueID == 0 || (tags != nullptr && tags->IsValidSortingLayerID(uint32_t(uniqueID)));
    if (!valid)
    {
        ReportError(FormatString("Invalid layer id. Please use the unique id of the layer (which is not the same as its index "
                                 "in the list). UniqueID : %d Node : %d",
            uniqueID, end)
                        .c_str());
        return;
    }
    // The layer's value is stored, not its ID, because the clamping and the sorting key compare
    // layers by magnitude.
    const int16_t value = int16_t(tags != nullptr ? tags->SortingLayerIDToValue(uint32_t(uniqueID)) : 0);
    (end == kFrontEnd ? m_FrontSortingLayer : m_BackSortingLayer) = value;
    ClampRange();
    UpdateSortingKey();
}

int32_t SpriteMask::GetRangeSortingLayerID(int32_t end) const
{
    const TagManager* tags = GetTagManager();
    return tags != nullptr ? int32_t(tags->SortingLayerValueToID(GetRangeSortingLayer(end))) : 0;
}

void SpriteMask::SetRangeSortingOrder(int32_t end, int32_t order)
{
    int16_t& stored = end == kFrontEnd ? m_FrontSortingOrder : m_BackSortingOrder;
    if (order == int32_t(stored))
        return;
    stored = int16_t(uint16_t(uint32_t(order)));
    ClampRange();
    UpdateSortingKey();
}

void SpriteMask::UpdatePropertyBlock()
{
    const Sprite* sprite = ResolveSpriteReference(m_Sprite);
    if (sprite == nullptr)
        return;
    // The type is checked before the cast, since an ID can resolve to another kind of object; a
    // missing or different one gives texture 0.
    const Object* object = DereferencePPtr(sprite->GetRenderData().m_Texture);
    const TextureID texture = object != nullptr && object->IsDerivedFrom(*Texture::GetClassTypeRecord())
        ? static_cast<const Texture*>(object)->GetTextureID()
        : TextureID(0);
    ShaderParameterSheet& block = GetWritablePropertyBlock();
    block.Reserve(2);
    block.SetTextureProperty(s_MaskMainTexName, texture, kSheetTextureDimension2D);
    block.SetFloat(s_MaskCutoffName, m_MaskAlphaCutoff);
    block.ComputeHash();
}

// Fills the node for one end of the range. On a false result the callbacks are set but no data was
// attached, and DrawSpriteMaskNode skips a node whose data is null.
bool SpriteMask::BuildRenderNode(RenderNode& node, int32_t end, PageAllocatorCursor& cursor) const
{
    CopyRendererDataToRenderNode(*this, node, 0.0f);
    // The node sorts at its end of the range.
    const uint64_t entry = GetSortingData(end);
    // Written after the general copy so that the key of this end is the one that stands in the
    // node.
    node.m_RendererData.m_SortingValue = uint32_t(entry);
    node.m_RendererData.m_SortingGroupWord = uint32_t(entry >> 32);
    node.m_RendererWord = 0;
    node.m_DrawCallback = &DrawSpriteMaskNode;
    node.m_CleanupCallback = &ReleaseSpriteMaskNode;
    auto* data = AllocateFromPageCursor<SpriteMaskNodeData>(cursor, 1);
    if (data == nullptr || m_CachedSprite == nullptr)
        return false;
    new (data) SpriteMaskNodeData();
    const SpriteRenderData& renderData = m_CachedSprite->GetRenderData();
    // Both references belong to the node, so the buffers and geometry stay alive until
    // ReleaseSpriteMaskNode gives them up, even if the sprite lets go of them earlier.
    renderData.GetBuffers().AddRef();
    data->m_Buffers = &renderData.GetBuffers();
    data->m_Geometry = renderData.AcquireSharedGeometry();
    data->m_Increment = end == kBackEnd ? 1 : 0;
    node.m_CustomData = data;
    return true;
}

// Adds a single node, for the front end; the pair for both ends comes from BuildSpriteMaskNodes.
// Without a cached sprite it returns kNoRenderNode and leaves the queue untouched.
uint32_t SpriteMask::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeFlattenContext& context)
{
    if (m_CachedSprite == nullptr)
        return kNoRenderNode;
    const uint32_t index = FlattenRendererToRenderNode(queue, context);
    PageAllocatorCursor& cursor = context.m_PageCursor != nullptr ? *context.m_PageCursor : queue.GetPageCursor(0);
    BuildRenderNode(queue.GetNode(index), kFrontEnd, cursor);
    return index;
}

void CollectSpriteMaskNodes(RenderBatchBuilder& builder)
{
    // Masks upload their sprite's buffers: every one is made on the main thread.
    for (; builder.HasItem(); ++builder.m_Position)
    {
        const RenderBatchItem& item = builder.GetCurrentItem();
        // Another renderer type ends the run, and m_Position stays on that item so that it is not
        // skipped.
        if (item.m_Renderer == nullptr || item.m_Renderer->GetRendererType() != kRendererTypeSpriteMask)
            return;
        const auto& mask = static_cast<const SpriteMask&>(static_cast<const Renderer&>(*item.m_Renderer));
        if ((item.m_Flags & kRenderBatchItemNoNode) == 0 && mask.GetCachedSprite() != nullptr)
            builder.AppendNode();
    }
}

void BuildSpriteMaskNodes(RenderBatchBuilder& builder)
{
    PageAllocatorCursor& cursor = *builder.m_PageCursor;
    for (; builder.HasItem(); ++builder.m_Position)
    {
        const RenderBatchItem& item = builder.GetCurrentItem();
        if (item.m_Renderer == nullptr || item.m_Renderer->GetRendererType() != kRendererTypeSpriteMask)
            return;
        auto& mask = static_cast<SpriteMask&>(static_cast<Renderer&>(*item.m_Renderer));
        if ((item.m_Flags & kRenderBatchItemNoNode) != 0 || mask.GetCachedSprite() == nullptr)
            continue;
        // Two nodes: a builder that has room for one defers the mask; the queue grows for it.
        if (!builder.HasNodeRoom(2))
        {
            builder.AppendNode();
            continue;
        }
        // Has to come before the nodes are built, because they take references to the geometry and
        // buffers as they are at that moment.
        mask.GetCachedSprite()->UpdateRenderData(true);
        for (int32_t end : {SpriteMask::kBackEnd, SpriteMask::kFrontEnd})
        {
            RenderNode& node = builder.StartNextNode();
            // m_NodeCount grows only once a node is filled, so one whose materials fail to flatten
            // is not counted.
            if (!FlattenRendererMaterialsShared(mask, cursor, node))
                continue;
            // A node without data draws nothing and is still cleaned up with its materials.
            mask.BuildRenderNode(node, end, cursor);
            ++builder.m_NodeCount;
        }
    }
}

void DrawSpriteMaskNode(const RenderNode* nodes, uint32_t nodeIndex, uint32_t channelMask, int32_t)
{
    GfxDevice* device = GetGfxDevice();
    const RenderNode& node = nodes[nodeIndex];
    const auto* data = static_cast<const SpriteMaskNodeData*>(node.m_CustomData);
    // A node may be queued without data, and releasing clears both pointers, so each is tested
    // before use.
    if (device == nullptr || data == nullptr || data->m_Geometry == nullptr || data->m_Buffers == nullptr)
        return;
    MeshDrawBuffers buffers;
    DrawBuffersRange range;
    if (!GetSpriteDrawBuffers(*device, *data->m_Geometry, *data->m_Buffers, channelMask, false, buffers, range))
        return;
    if (node.m_RendererData.m_CustomProperties != nullptr)
        device->ApplySharedPropertiesToCurrentProgram(*node.m_RendererData.m_CustomProperties);
    // Set only once the buffers are known, so the early returns above leave the device's stencil
    // state alone.
    device->SetStencilState(MaskEndStencilState(*device, data->m_Increment != 0), 0);
    device->DrawBuffers(buffers.m_IndexBuffer, buffers.m_Streams, buffers.m_StreamCount, &range, 1, buffers.m_Declaration,
        channelMask);
}

void ReleaseSpriteMaskNode(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    auto* data = static_cast<SpriteMaskNodeData*>(queue.GetNode(nodeIndex).m_CustomData);
    if (data == nullptr)
        return;
    if (data->m_Geometry != nullptr)
        data->m_Geometry->Release();
    if (data->m_Buffers != nullptr)
        data->m_Buffers->Release();
    // Cleared so that a second call releases nothing. The data block itself is not freed here,
    // since it came from a page cursor.
    data->m_Geometry = nullptr;
    data->m_Buffers = nullptr;
}

template<class TransferFunction>
void SpriteMask::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferSpriteReference(transfer, m_Sprite, "m_Sprite");
    // A remap pass is concerned with object references, and m_Sprite is the only one among these
    // fields.
    if constexpr (TransferFunction::kKind != TransferKind::ReferenceRemap)
    {
        // Names and order make up the stored layout, so renaming or swapping fields affects data
        // already saved.
        transfer.Transfer(m_MaskAlphaCutoff, "m_MaskAlphaCutoff");
        transfer.Transfer(m_FrontSortingLayer, "m_FrontSortingLayer", 1);
        transfer.Transfer(m_BackSortingLayer, "m_BackSortingLayer", 1);
        transfer.Transfer(m_FrontSortingOrder, "m_FrontSortingOrder", 1);
        transfer.Transfer(m_BackSortingOrder, "m_BackSortingOrder", 1);
        transfer.Transfer(m_IsCustomRangeActive, "m_IsCustomRangeActive", 0x800000);
        transfer.Align();
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(SpriteMask)
