/*
 * Keeps visible trees in an intrusive circular list and writes their wind into their renderers'
 * property blocks. A visibility message lists the tree and updates it at once; after that the
 * camera callback updates each listed tree at most once per rendered frame. UpdateWind takes one
 * of two paths: without a wind asset the zones' force goes into "_Wind", with one a SpeedTree
 * sheet is filled. In an LOD group, trees with the same asset share one master, whose wind state,
 * time stamp and sheet serve them all. Unlisting and releasing may be repeated, as both
 * destruction paths run them.
 */
#include "Runtime/Terrain/Trees/Tree.h"

#include <limits>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Rendering/Culling/LODGroup.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Renderers/BillboardRenderer.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Serialization/TransferKind.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindAsset.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindManager.h"
#include "Runtime/Terrain/Wind/WindManager.h"
#include "Runtime/Terrain/Wind/WindPropertySheets.h"

namespace
{
constexpr PersistentTypeID kTreeClassID = 193;
/// The children of the wind asset reference are hidden from the inspector.
constexpr uint32_t kTreeWindAssetMetaFlags = 1;

// Supplies the type string under which the asset reference is stored; the stored form names the
// referenced class through it.
struct SpeedTreeWindAssetReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<SpeedTreeWindAsset>";
};

// Interns both names once during static initialization, so the per-frame code works with integer
// IDs and not with strings.
struct TreePropertyNames
{
    int32_t wind = -1, windQuality = -1;
    TreePropertyNames()
    {
        InternPropertyName(wind, "_Wind");
        InternPropertyName(windQuality, "_WindQuality");
    }
};
TreePropertyNames s_TreePropertyNames;

/// The list's head; its links are set when the first tree is listed, so the list is usable before
/// main and never needs a constructor to have run.
VisibleTreeNode s_VisibleTrees;

// An empty list is a head linked to itself, so linking and unlinking need no special case for the
// first or last node. Go through this function rather than the variable, whose links may still be
// null. The head belongs to no tree: compare a node with it before reading the owner.
VisibleTreeNode& VisibleTreeHead()
{
    if (s_VisibleTrees.next == nullptr)
        s_VisibleTrees.previous = s_VisibleTrees.next = &s_VisibleTrees;
    return s_VisibleTrees;
}

void HandleTreeBecameVisible(Object* receiver, int32_t, MessageData*)
{
    static_cast<Tree*>(receiver)->OnBecameVisible();
}

void HandleTreeBecameInvisible(Object* receiver, int32_t, MessageData*)
{
    static_cast<Tree*>(receiver)->OnBecameInvisible();
}

Renderer* FindTreeRenderer(const GameObject* gameObject)
{
    return gameObject != nullptr
        ? static_cast<Renderer*>(FindComponentOfType(*gameObject, *Renderer::GetClassTypeRecord()))
        : nullptr;
}

Tree* FindTree(const GameObject* gameObject)
{
    return gameObject != nullptr ? static_cast<Tree*>(FindComponentOfType(*gameObject, *Tree::GetClassTypeRecord()))
                                 : nullptr;
}

// Demands the very same type, so a class derived from MeshRenderer does not pass, unlike with the
// IsDerivedFrom test in UpdateWind.
bool IsExactly(const Object& object, const TypeRecord* type)
{
    return object.GetTypeRecord() == type;
}

// Falls back to 0 without a time manager, which still differs from the -1 of a tree that was never
// updated.
int32_t RenderedFrameCount()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetRenderedFrameCount() : 0;
}

/// The first material asks for SpeedTree wind when it saved a non-zero "_WindQuality".
bool MaterialAsksForWind(const Renderer& renderer)
{
    if (renderer.GetMaterialCount() == 0)
        return false;
    const auto* material =
        static_cast<const Material*>(ResolveReferenceOfClass(renderer.GetMaterial(0), Material::GetClassTypeRecord()));
    if (material == nullptr)
        return false;
    // Looks only at values saved in the material. A shader default for "_WindQuality" does not
    // count, and a missing entry means no wind.
    const auto& floats = material->GetSavedProperties().m_Floats;
    const auto found = floats.find(s_TreePropertyNames.windQuality);
    return found != floats.end() && found->second != 0.0f;
}
} // namespace

// The terrain module's registration registers the class: it has no registrar of its own.
QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(Tree, kTreeClassID)

void RegisterTreeClass()
{
    // Hands over the size, the factory and the two class callbacks, so that setting up and
    // cleaning up the class run the functions below.
    RegisterCatalogueClass(kTreeClassID, &Tree::CreateInstance, int32_t(sizeof(Tree)),
        ClassCallbacks{&Tree::InitializeClass, nullptr, &Tree::CleanupClass});
}

// Connects the class to its two sources of control: the callback before a camera renders, and the
// visibility messages of the renderer on the same GameObject.
void Tree::InitializeClass()
{
    GetCallbackRegistry().cameraPreRender.Register(&UpdateVisibleTreesWind);
    MessageHandlerTable& handlers = GetMessageHandlerTable();
    handlers.RegisterHandler(*GetClassTypeRecord(), g_OnBecameVisibleMessage, &HandleTreeBecameVisible,
        g_OnBecameVisibleMessage.m_ParameterType);
    handlers.RegisterHandler(*GetClassTypeRecord(), g_OnBecameInvisibleMessage, &HandleTreeBecameInvisible,
        g_OnBecameInvisibleMessage.m_ParameterType);
}

// Takes back only the camera callback; the message handlers stay in their table.
void Tree::CleanupClass()
{
    GetCallbackRegistry().cameraPreRender.Unregister(&UpdateVisibleTreesWind);
}

Tree::Tree(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode)
{
    // The list links nodes, not trees, and this back pointer is how a walk gets from a node to its
    // tree.
    m_VisibleNode.owner = this;
    ClearTreeWindState(m_WindState);
}

Tree::~Tree()
{
    // A tree removed without its GameObject's destruction must not stay in the list.
    Unlist();
    // Does nothing when OnGameObjectDestroying has already released the wind, because the pointer
    // is null by then.
    ReleaseWind();
}

template<class TransferFunction>
void Tree::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The reference is transferred through a local wrapper, so the new ID must be copied back by
    // hand. That is done just for transfers that can change it, reading and remapping; the others
    // leave the member alone.
    StoredReference<SpeedTreeWindAssetReferenceNames> asset{m_SpeedTreeWindAsset};
    transfer.Transfer(asset, "m_SpeedTreeWindAsset", kTreeWindAssetMetaFlags);
    if constexpr (TransferFunction::kIsReading || TransferFunction::kKind == TransferKind::ReferenceRemap)
        m_SpeedTreeWindAsset = asset.m_InstanceID;
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(Tree)

void Tree::Unlist()
{
    // A null link marks a tree that is not listed. Both links are reset below, which makes a
    // second call harmless.
    if (m_VisibleNode.next == nullptr)
        return;
    m_VisibleNode.previous->next = m_VisibleNode.next;
    m_VisibleNode.next->previous = m_VisibleNode.previous;
    m_VisibleNode.previous = m_VisibleNode.next = nullptr;
}

// The local wind belongs to the manager, so it is handed back and not deleted here. If the manager
// is already gone, the pointer is just dropped.
void Tree::ReleaseWind()
{
    if (m_LocalWind == nullptr)
        return;
    if (SpeedTreeWindManager* manager = GetSpeedTreeWindManager())
        manager->ReleaseLocalWind(m_LocalWind);
    m_LocalWind = nullptr;
}

void Tree::OnBecameVisible()
{
    // A repeated message would otherwise link the node twice and break the ring. The tree is taken
    // out first and appended again at the tail.
    Unlist();
    VisibleTreeNode& head = VisibleTreeHead();
    m_VisibleNode.previous = head.previous;
    m_VisibleNode.next = &head;
    head.previous->next = &m_VisibleNode;
    head.previous = &m_VisibleNode;
    // Asks for the wind state to be brought up to date after the time out of sight; the flag must
    // be set before UpdateWind, which passes it on to the master's state.
    m_WindState.resync = true;
    // Updates now instead of waiting for the next camera callback, then stamps the frame so that a
    // camera of this same frame does not repeat the work.
    UpdateWind();
    m_LastUpdateFrame = RenderedFrameCount();
}

// The block and the local wind are kept, so a hidden tree holds its last values until it is seen
// again.
void Tree::OnBecameInvisible()
{
    Unlist();
}

// Runs while the GameObject can still be searched for its renderer. The block and the wind flag
// are reset on a MeshRenderer, so that no wind values of the tree remain there.
void Tree::OnGameObjectDestroying()
{
    Super::OnGameObjectDestroying();
    Unlist();
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr)
        if (auto* meshRenderer =
                static_cast<MeshRenderer*>(FindComponentOfType(*gameObject, *MeshRenderer::GetClassTypeRecord())))
        {
            meshRenderer->ClearPropertyBlock();
            meshRenderer->SetUsesSpeedTreeWind(false);
        }
    ReleaseWind();
}

SpeedTreeWindAsset* Tree::GetSpeedTreeWindAssetObject() const
{
    if (m_SpeedTreeWindAsset == 0)
        return nullptr;
    return static_cast<SpeedTreeWindAsset*>(
        ResolveReferenceOfClass(m_SpeedTreeWindAsset, SpeedTreeWindAsset::GetClassTypeRecord()));
}

// Returns whether SpeedTree wind is in effect, and passes the same answer to mesh renderers. The
// legacy path reports false even while the wind blows. A tree without a renderer does nothing.
bool Tree::UpdateWind()
{
    Renderer* renderer = FindTreeRenderer(GetGameObjectPtr());
    if (renderer == nullptr)
        return false;
    SpeedTreeWindAsset* asset = GetSpeedTreeWindAssetObject();
    const bool result = asset != nullptr ? UpdateSpeedTreeWind(*asset, *renderer) : UpdateLegacyWind(*renderer);
    if (renderer->GetTypeRecord()->IsDerivedFrom(*MeshRenderer::GetClassTypeRecord()))
        static_cast<MeshRenderer*>(renderer)->SetUsesSpeedTreeWind(result);
    return result;
}

bool Tree::UpdateLegacyWind(Renderer& renderer)
{
    Vector4f wind = GetWindManager().ComputeWindForce(renderer.GetWorldAABB());
    ShaderParameterSheet& block = renderer.GetWritablePropertyBlock();
    // Emptied first, so that values of an earlier SpeedTree update do not stay beside "_Wind".
    block.Clear(true);
    // A zero force needs no rotation. Otherwise the direction goes into the tree's space while w
    // is kept: (0, 0, 2, w) on a tree turned 90 degrees about y becomes (−2, 0, 0, w).
    if (wind.x != 0.0f || wind.y != 0.0f || wind.z != 0.0f || wind.w != 0.0f)
        if (const Transform* transform = GetGameObjectPtr()->GetTransform())
        {
            const Vector3f local = transform->InverseTransformDirection(Vector3f(wind.x, wind.y, wind.z));
            wind = Vector4f(local.x, local.y, local.z, wind.w);
        }
    block.SetVector(s_TreePropertyNames.wind, wind);
    // The hash has to follow the last change to the sheet, or it would describe the old values.
    block.ComputeHash();
    return false;
}

// Works in three steps: find the master, refill its sheet if the time has moved on, then give this
// tree's renderer its share. The return value is the enabled flag of the master's sheet.
bool Tree::UpdateSpeedTreeWind(SpeedTreeWindAsset& asset, Renderer& renderer)
{
    if (!MaterialAsksForWind(renderer))
    {
        // The sheet is dropped, so the stamp is too. With the stamp still at 0 outside play, a
        // material that asks for wind again would find the time unchanged and the sheet would not
        // be refilled.
        m_LastWindTime = -1.0f;
        renderer.ClearPropertyBlock();
        return false;
    }

    // The master: the tree of the group's first plain MeshRenderer with the same species.
    const LODGroup* group = renderer.GetLODGroup();
    // LODs are searched in order and the first match ends both loops, the inner one by its break
    // and the outer one by its condition. With a mesh tree in LOD 0, another in LOD 1 and a
    // billboard in LOD 2, all three trees choose the one in LOD 0.
    Tree* master = nullptr;
    if (group != nullptr)
        for (int32_t lod = 0; lod < group->GetLODCount() && master == nullptr; ++lod)
            for (int32_t id : group->GetLOD(lod).renderers)
            {
                const auto* member =
                    static_cast<const Renderer*>(ResolveReferenceOfClass(id, Renderer::GetClassTypeRecord()));
                if (member == nullptr || !IsExactly(*member, MeshRenderer::GetClassTypeRecord()))
                    continue;
                Tree* candidate = FindTree(member->GetGameObjectPtr());
                if (candidate != nullptr && candidate->m_SpeedTreeWindAsset == m_SpeedTreeWindAsset)
                {
                    master = candidate;
                    break;
                }
            }
    // Without a group, or when the group has no plain MeshRenderer of this species, the tree is
    // its own master. This is how a billboard tree can come to fill a sheet itself.
    if (master == nullptr)
        master = this;
    Renderer* masterRenderer = master == this ? &renderer : FindTreeRenderer(master->GetGameObjectPtr());
    if (masterRenderer == nullptr)
        return false;

    const TimeManager* time = GetTimeManager();
    // Outside play the time is fixed at 0: the first update differs from the initial -1 and
    // computes, and later ones change nothing.
    const float now = IsWorldPlaying() && time != nullptr ? float(time->GetCurTime()) : 0.0f;
    const bool billboard = IsExactly(renderer, BillboardRenderer::GetClassTypeRecord());

    // Whichever tree of the group comes first at a new time does the work for all. Of three trees
    // at time 0, the first finds -1 and computes, and the other two find 0 and go straight to the
    // copying below.
    if (now != master->m_LastWindTime)
    {
        // The group's trees of this species sway as one: the wind is sampled over all of them.
        constexpr float kInfinity = std::numeric_limits<float>::infinity();
        // The box starts inside out, so the first member's corners replace both values. Boxes from
        // 1 to 3 and from 5 to 7 on one axis then give low 1 and high 7, that is centre 4 and
        // extent 3.
        Vector3f low(kInfinity, kInfinity, kInfinity), high(-kInfinity, -kInfinity, -kInfinity);
        if (group != nullptr)
            for (int32_t lod = 0; lod < group->GetLODCount(); ++lod)
                for (int32_t id : group->GetLOD(lod).renderers)
                {
                    auto* member = static_cast<Renderer*>(ResolveReferenceOfClass(id, Renderer::GetClassTypeRecord()));
                    const Tree* tree = member != nullptr ? FindTree(member->GetGameObjectPtr()) : nullptr;
                    if (tree == nullptr || tree->m_SpeedTreeWindAsset != m_SpeedTreeWindAsset)
                        continue;
                    const AABB& box = member->GetWorldAABB();
                    low = Min(low, box.m_Center - box.m_Extent);
                    high = Max(high, box.m_Center + box.m_Extent);
                }
        // Untouched infinities mean that no member counted, and their centre would not be a
        // number. The tree's own bounds are used instead.
        const AABB bounds = low.x == kInfinity && low.y == kInfinity && low.z == kInfinity && high.x == -kInfinity &&
                high.y == -kInfinity && high.z == -kInfinity
            ? renderer.GetWorldAABB()
            : AABB((low + high) * 0.5f, (high - low) * 0.5f);
        // The computation runs on the master's state, but the tree that triggered it may be the
        // one that just became visible, so its request to resync is carried over.
        master->m_WindState.resync = m_WindState.resync;
        SpeedTreeWindManager* manager = GetSpeedTreeWindManager();
        const SpeedTreeWind* wind = manager != nullptr
            ? manager->GetWindForTree(master->m_WindState, master->m_LocalWind, bounds, &asset)
            : nullptr;
        ShaderParameterSheet& sheet = masterRenderer->GetWritablePropertyBlock();
        // The sheet is reduced only for a billboard that is its own master. When a billboard
        // triggers the update for a mesh master, the sheet stays full, because other mesh trees
        // copy it.
        const bool reduced = master == this && billboard;
        SetupWindPropertySheet(sheet, reduced);
        FillWindPropertySheet(sheet, reduced, wind, master->m_WindState);
        master->m_LastWindTime = now;
    }

    // Fetched after the refill, since the block may only have come into being there. It can be
    // null if the master's block was cleared and the time has not changed since.
    const ShaderParameterSheet* masterSheet = masterRenderer->GetPropertyBlock();
    if (master == this)
    {
        if (billboard)
            static_cast<BillboardRenderer&>(renderer).SetWindTime(master->m_WindState.clocks[0]);
    }
    else if (masterSheet != nullptr && IsExactly(renderer, MeshRenderer::GetClassTypeRecord()))
        renderer.SetPropertyBlock(*masterSheet);
    else if (masterSheet != nullptr && billboard)
    {
        // The billboard gets its own smaller sheet, hashed anew because its content differs from
        // the master's. The master's first clock is passed separately, which keeps the billboard
        // in step with the meshes.
        ShaderParameterSheet& own = renderer.GetWritablePropertyBlock();
        CopyReducedWindPropertySheet(own, *masterSheet);
        own.ComputeHash();
        static_cast<BillboardRenderer&>(renderer).SetWindTime(master->m_WindState.clocks[0]);
    }
    if (masterSheet == nullptr)
        return false;
    // The answer is read from the sheet itself, so a copying tree reports the same state as its
    // master. A missing entry counts as not enabled.
    const int32_t enabled = GetWindPropertyNameID(kWindPropertyEnabled);
    const int32_t index = masterSheet->Find(kShaderParamFloat, enabled);
    return index >= 0 && masterSheet->GetFloatAt(index) == 1.0f;
}

// Called for each camera, yet the frame stamp lets only the first camera of a frame do the work.
// The stamp is set whatever UpdateWind returns, so a tree without a renderer is not tried again in
// that frame.
void UpdateVisibleTreesWind(Camera& camera)
{
    (void)camera;
    const int32_t frame = RenderedFrameCount();
    VisibleTreeNode& head = VisibleTreeHead();
    for (VisibleTreeNode* node = head.next; node != &head;)
    {
        // An update may not unlist a tree, but read the next link first all the same.
        VisibleTreeNode* next = node->next;
        Tree& tree = *node->owner;
        if (tree.GetLastUpdateFrame() != frame)
        {
            tree.UpdateWind();
            tree.SetLastUpdateFrame(frame);
        }
        node = next;
    }
}

Tree* GetFirstVisibleTree()
{
    VisibleTreeNode& head = VisibleTreeHead();
    return head.next != &head ? head.next->owner : nullptr;
}

// Gives null both at the end of the list and for a tree that is not listed, so a null result does
// not tell the two apart.
Tree* GetNextVisibleTree(const Tree& tree)
{
    const VisibleTreeNode* next = tree.GetVisibleNode().next;
    return next != nullptr && next != &VisibleTreeHead() ? next->owner : nullptr;
}
