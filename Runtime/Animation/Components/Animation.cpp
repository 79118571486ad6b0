/*
 * Keeps three things in step: the stored list of clip references, the states built from it, and
 * the component's link in the legacy update lists. States are made from the references on first
 * need, and building them marks the bindings dirty, collects renderers when culling asks for it
 * and tries to join a list. Renderer events change the visibility flag, which leads back through
 * the same joining step and, on a fresh join in play, to one catch-up update. States are owned
 * here through raw pointers that the queue and the stopped list also hold, so they must be deleted
 * through DeleteState.
 */
#include "Runtime/Animation/Components/Animation.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Runtime/Animation/AnimationPlayables/WrapAnimationTime.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Clips/ClipCurveRangeCopy.h"
#include "Runtime/Animation/Legacy/AnimationStateSync.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Cloning/CloneObject.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"
#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"

// The animation module's registration registers the class, in the module's class order.
QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(Animation, 111)

void Animation::RegisterClass()
{
    RegisterCatalogueClass(111, &Animation::CreateInstance, int32_t(sizeof(Animation)), ClassCallbacks{&Animation::InitializeClass, nullptr, &Animation::CleanupClass});
}

namespace
{
constexpr int32_t kAnimationSerializedVersion = 3;

// Other values pass through unchanged: 0 stays 0, 1 stays 1, and 3 becomes 1. Both the transfer
// and SetCullingType go through here, so 2 and 3 do not reach the culling checks.
int32_t StoredCullingType(int32_t type)
{
    return type == 2 || type == 3 ? 1 : type;
}

AnimationClip* ResolveClip(int32_t instanceID)
{
    return static_cast<AnimationClip*>(ResolveReferenceOfClass(instanceID, AnimationClip::GetClassTypeRecord()));
}

// A clip's own mode wins unless it is 0, which defers to the component: clip 0 with component 2
// gives 2, clip 1 with component 2 gives 1.
int32_t StateWrapMode(const AnimationClip& clip, int32_t componentWrapMode)
{
    return clip.GetWrapMode() != 0 ? clip.GetWrapMode() : componentWrapMode;
}
} // namespace

Animation::Animation(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode)
{
    m_Link.owner = this;
}

Animation::~Animation()
{
    // The renderers hold this object as callback data, so they must let go of it before it dies.
    // DeleteStates may park states in the graveyard when an update is running, so the graveyard is
    // freed after it.
    ClearContainedRenderers();
    LegacyAnimationManager::Remove(m_Link);
    DeleteStates();
    FreeGraveyard();
}

void Animation::InitializeClass()
{
    AnimationState::InstallClipStatesHook();
    LegacyAnimationManager::Create();
    AnimationStateSync::Publish();
    // The last argument is the name Transfer asks for, so data stored under the older name still
    // finds its field. The second rename feeds the branch for version 2 and below.
    RegisterFieldRename("Animation", "m_PlayFixedFrameRate", "m_AnimatePhysics");
    RegisterFieldRename("Animation", "m_AnimateIfVisible", "m_AnimateOnlyIfVisible");
}

void Animation::CleanupClass()
{
    AnimationState::UninstallClipStatesHook();
    LegacyAnimationManager::Destroy();
    AnimationStateSync::Withdraw();
}

// The queue is emptied by DeleteStates. m_OwnedClips is kept on purpose of ownership: the copies
// AddClip made still belong to this component until ReleaseBeforeDestroy destroys them.
void Animation::Reset()
{
    Behaviour::Reset();
    m_Animation = AnimationClipReference();
    m_Animations.clear();
    m_WrapMode = 0;
    m_PlayAutomatically = true;
    m_AnimatePhysics = false;
    m_CullingType = 0;
    DeleteStates();
    m_SyncedLayers.clear();
}

template<class TransferFunction>
void Animation::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kAnimationSerializedVersion);
    if constexpr (std::is_same_v<TransferFunction, TypeCheckedReadTransfer>)
    {
        if (transfer.IsVersionAtMost(2))
        {
            bool onlyIfVisible = false;
            transfer.Transfer(onlyIfVisible, "m_AnimateOnlyIfVisible");
            // The value is taken over just when the field was present; otherwise the culling type
            // would be forced to 0 by the local default.
            if (transfer.DidReadLastField())
                m_CullingType = onlyIfVisible ? 1 : 0;
        }
    }
    transfer.Transfer(m_Animation, "m_Animation");
    transfer.Transfer(m_Animations, "m_Animations");
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    transfer.Transfer(m_PlayAutomatically, "m_PlayAutomatically");
    transfer.Transfer(m_AnimatePhysics, "m_AnimatePhysics");
    // The two bools before this can leave the stream off the integer's boundary. Dropping the
    // alignment would move m_CullingType and change the stored layout.
    transfer.Align();
    transfer.Transfer(m_CullingType, "m_CullingType");
    m_CullingType = StoredCullingType(m_CullingType);
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(Animation)

// ---------------------------------------------------------------------------------------------
// Lists and culling

void Animation::AddToManager()
{
    // Unlinking first makes this a fresh decision on each call: if a condition below fails, the
    // component ends up in no list. CheckRendererVisibleState relies on that to take a hidden
    // component out.
    LegacyAnimationManager::Remove(m_Link);
    LegacyAnimationManager* manager = GetLegacyAnimationManager();
    GameObject* gameObject = GetGameObjectPtr();
    if (manager == nullptr || gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    // Outside play the enabled flag, the culling, the states and the physics flag are not
    // consulted; an active game object is enough.
    if (!IsWorldPlaying())
    {
        manager->Add(m_Link, false);
        return;
    }
    if (!GetEnabled() || !(m_Visible || m_CullingType == 0) || m_States.empty())
        return;
    manager->Add(m_Link, m_AnimatePhysics);
}

void Animation::RemoveFromManager()
{
    LegacyAnimationManager::Remove(m_Link);
}

void Animation::SetAnimatePhysics(bool animatePhysics)
{
    m_AnimatePhysics = animatePhysics;
    LegacyAnimationManager* manager = GetLegacyAnimationManager();
    if (IsInManagerList() && manager != nullptr)
        manager->Add(m_Link, m_AnimatePhysics);
}

// What the old type set up is undone before the new one is stored. Going from 1 to 0 drops the
// renderer callbacks and joins a list if possible. Going from 0 to 1 in play leaves the list, and
// the renderer scan joins it again if one of them is visible.
void Animation::SetCullingType(int32_t type)
{
    if (m_CullingType == 1)
        ClearContainedRenderers();
    else if (m_CullingType == 0)
        RemoveFromManager();
    m_CullingType = StoredCullingType(type);
    if (m_CullingType == 1 && !m_States.empty())
        RecomputeContainedRenderers();
    if (m_CullingType == 0 && !IsInManagerList())
        AddToManager();
}

void Animation::ClearContainedRenderers()
{
    for (Renderer* renderer : m_CullingRenderers)
        renderer->RemoveEventCallback(&Animation::OnRendererEvent, this);
    m_CullingRenderers.clear();
}

// Walks the hierarchy depth first and takes at most one renderer per game object. The callback
// registered here must be removed by ClearContainedRenderers, since it carries a raw pointer to
// this component.
void Animation::CollectRenderers(Transform& transform)
{
    if (GameObject* gameObject = transform.GetGameObjectPtr())
        if (Component* found = FindComponentOfType(*gameObject, *Renderer::GetClassTypeRecord()))
        {
            Renderer* renderer = static_cast<Renderer*>(found);
            m_CullingRenderers.push_back(renderer);
            renderer->AddEventCallback(&Animation::OnRendererEvent, this);
        }
    for (Transform* child : transform.GetChildren())
        CollectRenderers(*child);
}

// Clearing first keeps a renderer from being registered twice. Without a game object or transform
// the list stays empty, and the check at the end then sets the component to not visible.
void Animation::RecomputeContainedRenderers()
{
    ClearContainedRenderers();
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->GetTransform() != nullptr)
        CollectRenderers(*gameObject->GetTransform());
    CheckRendererVisibleState();
}

void Animation::LinkAndCatchUp()
{
    if (!IsWorldPlaying())
        return;
    // This has to be read before AddToManager, which unlinks and links again; afterwards a
    // component that was listed all along would look the same as one that just joined.
    const bool wasLinked = IsInManagerList();
    AddToManager();
    // Back in view: the states advance by the whole time they missed.
    if (IsInManagerList() && !wasLinked)
        UpdateAnimation(GetLegacyAnimationClock());
}

void Animation::CheckRendererVisibleState()
{
    m_Visible = false;
    for (const Renderer* renderer : m_CullingRenderers)
        m_Visible = m_Visible || renderer->IsVisibleInScene();
    // This is also the way out of the list: with culling on and no renderer visible, AddToManager
    // unlinks the component and does not add it back.
    LinkAndCatchUp();
}

// Called by a renderer with the pointer given to AddEventCallback as user data, so that pointer
// must be the Animation itself.
void Animation::OnRendererEvent(void* userData, Object* renderer, int32_t eventCode)
{
    Animation& animation = *static_cast<Animation*>(userData);
    switch (eventCode)
    {
    case kObjectEventBecameVisible:
        animation.m_Visible = true;
        animation.LinkAndCatchUp();
        break;
    // Another renderer may still be in view, so the whole list is checked: with two visible
    // renderers, losing one keeps the component running.
    case kObjectEventBecameInvisible:
        animation.CheckRendererVisibleState();
        break;
    case kObjectEventWillDestroy:
    {
        // The dying renderer must leave the array before the visibility check, which calls into
        // every entry. The last entry fills the gap, so the order of the array is not kept.
        dynamic_array<Renderer*>& renderers = animation.m_CullingRenderers;
        for (size_t i = 0; i < renderers.size(); ++i)
            if (static_cast<Object*>(renderers[i]) == renderer)
            {
                renderers[i] = renderers.back();
                renderers.pop_back();
                break;
            }
        animation.CheckRendererVisibleState();
        break;
    }
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

void Animation::ApplyLoadedState(int32_t mode)
{
    Behaviour::ApplyLoadedState(mode);
    ClearContainedRenderers();
    if (m_CullingType == 1 && !m_States.empty())
        RecomputeContainedRenderers();
    GameObject* gameObject = GetGameObjectPtr();
    if (!m_PlayAutomatically || (mode & (0x1 | 0x4 | 0x8)) == 0 || gameObject == nullptr || !gameObject->IsActiveInHierarchy()
        || !IsWorldPlaying())
        return;
    // The default clip is matched to its state by clip pointer, not by name. The message at the
    // end is reached when the clip resolves but has no state, for example because it is not in the
    // list or was skipped for not being legacy.
    AnimationClip* clip = ResolveClip(m_Animation.m_InstanceID);
    if (clip == nullptr)
        return;
    EnsureStates();
    for (AnimationState* state : m_States)
        if (state->GetClip() == clip)
        {
            CrossFadeState(*state, kStopAll, true, 0.0f);
            return;
        }
    ReportLogEntry("Default clip could not be found in attached animations list.", 0, "", 0, kLogModeLog, GetInstanceID());
}

void Animation::Deactivate(int32_t deactivationMode)
{
    Behaviour::Deactivate(deactivationMode);
    for (AnimationState* state : m_States)
        state->Stop();
    // This drops the queue's entries but not their clones, which stay in m_States, now stopped.
    m_Queue.clear();
    m_DirtyFlags |= kDirtyBindings;
    m_Blender.Clear();
}

void Animation::ReleaseBeforeDestroy()
{
    // States go before the clips they play, so none is left holding a copied clip once that is
    // destroyed below.
    DeleteStates();
    LegacyAnimationManager::Remove(m_Link);
    dynamic_array<int32_t> owned(kMemAnimation);
    // The IDs are moved to a local array, so whatever destroying a clip sets off cannot change the
    // array being walked. A clip that is already gone is not found by its ID and is skipped.
    owned.swap(m_OwnedClips);
    for (int32_t id : owned)
        if (Object* clip = FindRegisteredObject(id))
            DestroyObject(clip);
    Behaviour::ReleaseBeforeDestroy();
}

// ---------------------------------------------------------------------------------------------
// States

AnimationState* Animation::NewState()
{
    // The state is built in place in labelled memory, so it must be ended with an explicit
    // destructor call and FreeMemory under the same label, as DeleteState and FreeGraveyard do.
    void* block = AllocateMemory(sizeof(AnimationState), alignof(AnimationState), kMemAnimation);
    return new (block) AnimationState();
}

void Animation::DeleteState(size_t index)
{
    AnimationState* state = m_States[index];
    // No queue entry may outlive its clone.
    for (size_t i = m_Queue.size(); i-- > 0;)
        if (m_Queue[i].state == state)
            m_Queue.erase_at(i);
    m_States.erase_at(index);
    for (size_t i = m_Stopped.size(); i-- > 0;)
        if (m_Stopped[i] == state)
            m_Stopped.erase_at(i);
    if (m_UpdateDepth > 0)
    {
        // During an update the state is cleaned up and leaves every list, but its memory stays
        // valid until FreeGraveyard runs.
        state->Cleanup();
        m_Graveyard.push_back(state);
        return;
    }
    state->~AnimationState();
    FreeMemory(state, kMemAnimation);
}

void Animation::DeleteStates()
{
    while (!m_States.empty())
        DeleteState(m_States.size() - 1);
    m_Queue.clear();
}

void Animation::FreeGraveyard()
{
    for (AnimationState* state : m_Graveyard)
    {
        state->~AnimationState();
        FreeMemory(state, kMemAnimation);
    }
    m_Graveyard.clear();
}

// Only addresses are compared and the pointer is not followed, so a state that may have been
// deleted meanwhile can be asked about.
bool Animation::ContainsState(const AnimationState* state) const
{
    for (const AnimationState* listed : m_States)
        if (listed == state)
            return true;
    return false;
}

void Animation::BuildAnimationStates()
{
    DeleteStates();
    // One clock value is read for all states, so they start from the same time.
    const double now = GetLegacyAnimationClock();
    // Empty, unresolved and non-legacy references are skipped, so m_States can be shorter than
    // m_Animations and their indices need not match. A clip listed twice gets two states, of which
    // FindState returns the first.
    for (const AnimationClipReference& reference : m_Animations)
    {
        if (reference.m_InstanceID == 0)
            continue;
        AnimationClip* clip = ResolveClip(reference.m_InstanceID);
        if (clip == nullptr)
            continue;
        if (!clip->IsLegacy())
        {
            const core::string message = FormatString(
                "The AnimationClip '%s' used by the Animation component '%s' must be marked as Legacy.", clip->GetName(), GetName());
            ReportLogEntry(message.c_str(), 0, "", 0, kLogModeWarning, clip->GetInstanceID());
            continue;
        }
        AnimationState* state = NewState();
        state->Init(clip->GetName(), clip, StateWrapMode(*clip, m_WrapMode), false, now);
        m_States.push_back(state);
    }
    if (m_CullingType == 1)
        RecomputeContainedRenderers();
    m_DirtyFlags |= kDirtyBindings;
    // In play a component without states cannot be listed, so joining has to come after the loop
    // that fills them.
    AddToManager();
}

void Animation::EnsureStates()
{
    // If no listed clip gives a state, m_States stays empty and the next call builds again,
    // repeating the warnings for non-legacy clips.
    if (m_States.empty() && !m_Animations.empty())
        BuildAnimationStates();
}

AnimationState* Animation::FindState(const core::string& name)
{
    EnsureStates();
    for (AnimationState* state : m_States)
        if (state->GetName() == name)
            return state;
    return nullptr;
}

// Unlike at building, a clip's own mode is not considered here: each present state gets the new
// mode. States built later go through StateWrapMode again, where the clip's mode wins.
void Animation::SetWrapMode(int32_t wrapMode)
{
    m_WrapMode = wrapMode;
    for (AnimationState* state : m_States)
        state->SetWrapMode(wrapMode);
}

// ---------------------------------------------------------------------------------------------
// Clips

void Animation::AddClip(AnimationClip& clip, const core::string& name, int32_t firstFrame, int32_t lastFrame, bool addLoopFrame)
{
    if (!clip.IsLegacy())
    {
        const core::string message = FormatString(
            "The AnimationClip '%s' used by the Animation component '%s' must be marked as Legacy.", clip.GetName(), GetName());
        ReportLogEntry(message.c_str(), 0, "", 0, kLogModeWarning, clip.GetInstanceID());
        return;
    }
    const bool fullRange = firstFrame == kFullRangeFirst && lastFrame == kFullRangeLast;
    AnimationClip* used = &clip;
    // The clip itself is used just when nothing about it changes. Adding "walk" under its own name
    // shares it; adding it as "run" makes a copy, because the name belongs to the clip.
    if (addLoopFrame || !fullRange || name != clip.GetName())
    {
        AnimationClip* copy = static_cast<AnimationClip*>(CloneObject(clip));
        if (copy == nullptr)
            return;
        copy->SetName(name.c_str());
        // A clip whose sample rate cannot turn frames into seconds keeps the whole copy.
        const float rate = clip.GetSampleRate();
        if ((addLoopFrame || !fullRange) && std::isfinite(rate) && rate > 0.0f)
        {
            // The clone arrives with its full curves, so they are cleared before the range is
            // copied in. Frames become seconds by the source's rate: at 30 frames a second, frames
            // 15 to 45 give 0.5 to 1.5.
            copy->ClearCurves();
            CopyClipCurvesInRange(clip, *copy, addLoopFrame, static_cast<float>(firstFrame) / rate,
                static_cast<float>(lastFrame) / rate);
        }
        used = copy;
        const int32_t id = copy->GetInstanceID();
        int32_t* at = std::lower_bound(m_OwnedClips.begin(), m_OwnedClips.end(), id);
        // The position is turned into an index before push_back, which may move the storage. The
        // array stays sorted: adding 10 to 3, 8, 12 gives index 2, shifts 12 to the end and writes
        // 10 in its place.
        const size_t index = static_cast<size_t>(at - m_OwnedClips.begin());
        if (index == m_OwnedClips.size() || m_OwnedClips[index] != id)
        {
            m_OwnedClips.push_back(id);
            for (size_t i = m_OwnedClips.size() - 1; i > index; --i)
                m_OwnedClips[i] = m_OwnedClips[i - 1];
            m_OwnedClips[index] = id;
        }
    }
    // The first entry whose clip has the name is replaced and later ones stay. A copy that is
    // replaced remains in m_OwnedClips and lives on until the component is released.
    bool replaced = false;
    for (AnimationClipReference& reference : m_Animations)
    {
        const AnimationClip* listed = ResolveClip(reference.m_InstanceID);
        if (listed != nullptr && name == listed->GetName())
        {
            reference.m_InstanceID = used->GetInstanceID();
            replaced = true;
            break;
        }
    }
    if (!replaced)
    {
        AnimationClipReference reference;
        reference.m_InstanceID = used->GetInstanceID();
        m_Animations.push_back(reference);
    }
    // Without states there is nothing to patch; the next EnsureStates builds them from the list
    // just changed.
    if (m_States.empty())
        return;
    m_DirtyFlags |= kDirtyBindings;
    for (size_t i = 0; i < m_States.size(); ++i)
        if (m_States[i]->GetName() == name)
        {
            DeleteState(i);
            break;
        }
    AnimationState* state = NewState();
    state->Init(name, used, StateWrapMode(*used, m_WrapMode), false, GetLegacyAnimationClock());
    m_States.push_back(state);
}

// The clip test may be handed null for a reference that does not resolve. States are touched only
// if a list entry went, so a state whose clip is not listed stays when nothing matches. Copied
// clips stay in m_OwnedClips.
template<class ClipPredicate, class StatePredicate>
void Animation::RemoveClips(ClipPredicate clipMatches, StatePredicate stateMatches)
{
    bool removed = false;
    for (size_t i = m_Animations.size(); i-- > 0;)
        if (clipMatches(ResolveClip(m_Animations[i].m_InstanceID)))
        {
            m_Animations.erase_at(i);
            removed = true;
        }
    if (!removed)
        return;
    for (size_t i = m_States.size(); i-- > 0;)
        if (stateMatches(*m_States[i]))
            DeleteState(i);
    m_DirtyFlags |= kDirtyBindings;
}

void Animation::RemoveClip(int32_t clipInstanceID)
{
    AnimationClip* clip = ResolveClip(clipInstanceID);
    // Entries are compared by resolved pointer and states by stored ID. An ID that resolves to
    // nothing therefore also matches entries that resolve to nothing.
    RemoveClips([clip](const AnimationClip* listed) { return listed == clip; },
        [clipInstanceID](const AnimationState& state) { return state.GetClipInstanceID() == clipInstanceID; });
}

void Animation::RemoveClip(const core::string& name)
{
    RemoveClips([&name](const AnimationClip* listed) { return listed != nullptr && name == listed->GetName(); },
        [&name](const AnimationState& state) { return state.GetName() == name; });
}

void Animation::SyncLayer(int32_t layer)
{
    // The binary search needs the array sorted and free of duplicates, which the insertion below
    // keeps: adding 1 to 0, 2 gives 0, 1, 2, and adding 1 again changes nothing.
    const int32_t* at = std::lower_bound(m_SyncedLayers.begin(), m_SyncedLayers.end(), layer);
    const size_t index = static_cast<size_t>(at - m_SyncedLayers.begin());
    if (index < m_SyncedLayers.size() && m_SyncedLayers[index] == layer)
        return;
    m_SyncedLayers.push_back(layer);
    for (size_t i = m_SyncedLayers.size() - 1; i > index; --i)
        m_SyncedLayers[i] = m_SyncedLayers[i - 1];
    m_SyncedLayers[index] = layer;
}
