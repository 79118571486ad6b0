/*
 * Stands in for another controller, its target: questions about the state machine, strings and
 * behaviours are passed on to the target, while its clips are replaced through a table of original
 * and override pairs. The sorted original clips, the effective clips and the binding set are
 * caches derived from target and table, built on demand and dropped together by ClearCaches. Edits
 * change the table or target first, then clear the caches, then notify users, so that a user who
 * asks again during the message gets new data. The target is held as an instance ID and resolved
 * on each use, so it may be missing at any time, and the queries then return empty results. A
 * target that is itself an override controller is refused both on load and on assignment.
 */
#include "Runtime/Animation/Controllers/AnimatorOverrideController.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Animation/Binding/AnimationSetBindingsBuilder.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Controllers/AnimatorOverrideControllerOperations.h"
#include "Runtime/Animation/Controllers/StateMachineBehaviourVectorDescription.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"

// The animation module's registration registers the class, in the module's class order.
QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(AnimatorOverrideController, 221)

void AnimatorOverrideController::RegisterClass()
{
    // The class ID must match the one given to the macro above. InitializeClass is handed over as
    // a callback, and through it the message handlers get registered.
    RegisterCatalogueClass(221, &AnimatorOverrideController::CreateInstance, int32_t(sizeof(AnimatorOverrideController)), ClassCallbacks{&AnimatorOverrideController::InitializeClass, nullptr, nullptr});
}

namespace
{
struct OverriddenControllerNames
{
    static constexpr const char* kTypeString = "PPtr<RuntimeAnimatorController>";
};
struct OverrideClipNames
{
    static constexpr const char* kTypeString = "PPtr<AnimationClip>";
};

/// An instance ID member moved as a stored reference of one class, in place: a read that does
/// not find the field leaves the member, a remap that writes back stores into it.
template<class Names>
struct InstanceIDField
{
    // Points at the owner's member, so a read writes straight through to it. The field object
    // itself lives only for the one transfer call.
    int32_t* id;
    static const char* GetTypeString() { return Names::kTypeString; }
    static constexpr size_t kTransferMinimumBytes = 12;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferObjectReference(*id);
    }
};

// Wraps a plain integer ID so that it is stored as a typed object reference; Names chooses the
// type string written for it.
template<class Names, class TransferFunction>
void TransferInstanceID(TransferFunction& transfer, int32_t& id, const char* name)
{
    InstanceIDField<Names> field{&id};
    transfer.Transfer(field, name);
}

Object* LiveObjectOf(int32_t id)
{
    return id != 0 ? ResolveInstanceID(id) : nullptr;
}

// Gives null for ID 0, for an object that no longer exists and for one of another class, so the
// cast is reached only with a controller.
RuntimeAnimatorController* OverrideTargetOf(int32_t id)
{
    Object* object = LiveObjectOf(id);
    if (object == nullptr || !object->IsDerivedFrom(*RuntimeAnimatorController::GetClassTypeRecord()))
        return nullptr;
    return static_cast<RuntimeAnimatorController*>(object);
}

bool IsOverrideControllerObject(const Object& object)
{
    return object.IsDerivedFrom(*AnimatorOverrideController::GetClassTypeRecord());
}

// The caller picks the severity: a warning when stored data is corrected on load, an error when an
// assignment is refused.
void ReportNesting(const RuntimeAnimatorController& target, const AnimatorOverrideController& self, LogMode mode)
{
    const core::string message =
        FormatString("Cannot nest AnimatorOverrideController '%s' with '%s'.", target.GetName(), self.GetName());
    ReportLogEntry(message.c_str(), 0, "", 0, mode, 0);
}

// The cast relies on RegisterMessageHandlers, which installs this handler for the override
// controller type.
void HandleControllerOrClipChanged(Object* receiver, int32_t, MessageData*)
{
    static_cast<AnimatorOverrideController*>(receiver)->NotifyControllerModified();
}

// Callers receive a reference, so the empty answer needs an object that outlives the call. The
// static is built on first use.
const dynamic_array<int32_t>& NoBehaviours()
{
    static const dynamic_array<int32_t> none(kMemDynamicArray);
    return none;
}

const StateMachineBehaviourVectorDescription& NoBehaviourDescription()
{
    static const StateMachineBehaviourVectorDescription none;
    return none;
}
} // namespace

template<>
struct SerializeTraits<AnimationClipOverridePair>
{
    static const char* GetTypeString() { return "AnimationClipOverride"; }
    template<class TransferFunction>
    static void Transfer(AnimationClipOverridePair& data, TransferFunction& transfer)
    {
        // The two strings are the stored field names. Changing one would make existing data miss
        // the field, and the member would keep its earlier value.
        TransferInstanceID<OverrideClipNames>(transfer, data.originalClip, "m_OriginalClip");
        TransferInstanceID<OverrideClipNames>(transfer, data.overrideClip, "m_OverrideClip");
    }
};
// Twice the 12 bytes of InstanceIDField, one for each reference in the pair. It has to follow any
// change to the fields transferred above.
template<>
inline constexpr size_t kTransferMinimumBytes<AnimationClipOverridePair> = 24;

AnimatorOverrideController::AnimatorOverrideController(MemLabelIdentifier label, ObjectCreationMode mode)
    : RuntimeAnimatorController(label, mode), m_Allocator(label), m_OriginalClips(label), m_EffectiveClips(label)
{
}

// Only the binding set needs explicit release, because it is a raw pointer allocated from
// m_Allocator.
AnimatorOverrideController::~AnimatorOverrideController()
{
    DestroyBindingSet();
}

void AnimatorOverrideController::InitializeClass()
{
    RegisterMessageHandlers(GetMessageHandlerTable());
}

// Changes to a controller, changes to a motion and deletion of a motion share one handler, because
// each can make the cached clips or bindings stale.
void AnimatorOverrideController::RegisterMessageHandlers(MessageHandlerTable& table)
{
    const TypeRecord& type = *GetClassTypeRecord();
    table.RegisterHandler(type, g_OnDidModifyAnimatorControllerMessage, &HandleControllerOrClipChanged, nullptr);
    table.RegisterHandler(type, g_OnDidModifyMotionMessage, &HandleControllerOrClipChanged, nullptr);
    table.RegisterHandler(type, g_OnDidDeleteMotionMessage, &HandleControllerOrClipChanged, nullptr);
}

// Leaves the target's user list before the base class releases its part, so the target no longer
// counts this object among its users.
void AnimatorOverrideController::ReleaseBeforeDestroy()
{
    m_ControllerLink.Unlink();
    Super::ReleaseBeforeDestroy();
}

// Joins the controller's user list, which is how its change messages reach this object. Null
// leaves the current list instead.
void AnimatorOverrideController::LinkToController(RuntimeAnimatorController* controller)
{
    if (controller != nullptr)
        m_ControllerLink.LinkTo(controller->GetUsers());
    else
        m_ControllerLink.Unlink();
}

// Turns freshly read data into a working object: resolve the target, refuse nesting, link, notify.
// The bindings are built last, and only if none exist by then, since a user reacting to the
// message may already have asked for them.
void AnimatorOverrideController::ApplyLoadedState(int32_t)
{
    RuntimeAnimatorController* controller = OverrideTargetOf(m_Controller);
    // Setting a controller refuses nesting, but stored data is read as it is: an override
    // controller as the target could close a loop in which each would forward messages and
    // questions to the other without end.
    if (controller != nullptr && IsOverrideControllerObject(*controller))
    {
        ReportNesting(*controller, *this, kLogModeWarning);
        m_Controller = 0;
        controller = nullptr;
    }
    LinkToController(controller);
    NotifyObjectUsers(g_OnDidModifyAnimatorControllerMessage);
    if (m_BindingSet == nullptr)
        RebuildCaches();
}

// Resolves the stored ID anew on each call, so a destroyed target shows up as null instead of a
// dangling pointer. The forwarding methods depend on this and must test the result.
RuntimeAnimatorController* AnimatorOverrideController::Target() const
{
    RuntimeAnimatorController* controller = OverrideTargetOf(m_Controller);
    if (controller == nullptr || !IsOverrideControllerObject(*controller))
        return controller;
    // Only data not yet applied points here; the bounded walk finds what lies at the end.
    return ResolvePlainController(controller);
}

const ControllerConstant* AnimatorOverrideController::GetControllerConstant(bool prepare)
{
    RuntimeAnimatorController* controller = Target();
    return controller != nullptr ? controller->GetControllerConstant(prepare) : nullptr;
}

// Builds on first use. The result may still be null when there is no usable target, and the next
// call then tries again. ClearCaches destroys the set, so the pointer must not be kept across an
// edit.
const AnimationSetBindings* AnimatorOverrideController::GetAnimationSetBindings()
{
    if (m_BindingSet == nullptr)
        RebuildCaches();
    return m_BindingSet;
}

const char* AnimatorOverrideController::StringFromID(uint32_t id) const
{
    const RuntimeAnimatorController* controller = Target();
    return controller != nullptr ? controller->StringFromID(id) : "";
}

const dynamic_array<int32_t>& AnimatorOverrideController::GetStateMachineBehaviours() const
{
    const RuntimeAnimatorController* controller = Target();
    return controller != nullptr ? controller->GetStateMachineBehaviours() : NoBehaviours();
}

const StateMachineBehaviourVectorDescription& AnimatorOverrideController::GetStateMachineBehaviourVectorDescription() const
{
    const RuntimeAnimatorController* controller = Target();
    return controller != nullptr ? controller->GetStateMachineBehaviourVectorDescription() : NoBehaviourDescription();
}

bool AnimatorOverrideController::GetMultiThreadedStateMachine() const
{
    const RuntimeAnimatorController* controller = Target();
    return controller != nullptr && controller->GetMultiThreadedStateMachine();
}

// A linear search that settles duplicates: if two pairs share an original, the first one counts.
// SetOverride updates that same first pair, so reads and writes agree.
const AnimationClipOverridePair* AnimatorOverrideController::FirstEntryFor(int32_t originalClip) const
{
    for (const AnimationClipOverridePair& entry : m_Clips)
        if (entry.originalClip == originalClip)
            return &entry;
    return nullptr;
}

namespace
{
// The override when it names a live clip, else the original.
int32_t EffectiveClipOf(const AnimationClipOverridePair& entry)
{
    // With pair 7 to 9, the result is 9 while clip 9 is live, and 7 once it is gone or when the
    // override is 0. The pair itself stays in the table.
    return entry.overrideClip != 0 && LiveObjectOf(entry.overrideClip) != nullptr ? entry.overrideClip : entry.originalClip;
}
} // namespace

// Keeps the target's order and its duplicates, so position i matches the target's clip i. Target
// clips 5, 7, 5 with pair 7 to 9 give 5, 9, 5. The list is cached, and the caller receives a copy
// of its own.
dynamic_array<int32_t> AnimatorOverrideController::GetAnimationClips() const
{
    // Empty doubles as not yet built, so a target without clips is asked again on each call.
    if (m_EffectiveClips.empty())
    {
        if (const RuntimeAnimatorController* controller = Target())
        {
            const dynamic_array<int32_t> clips = controller->GetAnimationClips();
            m_EffectiveClips.reserve(clips.size());
            for (const int32_t clip : clips)
            {
                const AnimationClipOverridePair* entry = FirstEntryFor(clip);
                m_EffectiveClips.push_back(entry != nullptr ? EffectiveClipOf(*entry) : clip);
            }
        }
    }
    dynamic_array<int32_t> clips(kMemDynamicArray);
    clips = m_EffectiveClips;
    return clips;
}

// Returns the target's clips sorted by ID and without duplicates: 7, 5, 7 becomes 5, 7.
// PurgeUnusedOverrides needs the sorted order for its binary search. The reference points into the
// cache, and ClearCaches empties it.
const dynamic_array<int32_t>& AnimatorOverrideController::GetOriginalClips() const
{
    if (m_OriginalClips.empty())
    {
        if (const RuntimeAnimatorController* controller = Target())
        {
            const dynamic_array<int32_t> clips = controller->GetAnimationClips();
            m_OriginalClips = clips;
            // Sorting has to come first, because std::unique removes only neighbouring duplicates.
            std::sort(m_OriginalClips.begin(), m_OriginalClips.end());
            m_OriginalClips.resize_uninitialized(
                size_t(std::unique(m_OriginalClips.begin(), m_OriginalClips.end()) - m_OriginalClips.begin()));
            m_OriginalClips.shrink_to_fit();
        }
    }
    return m_OriginalClips;
}

// The index refers to the sorted list, not to the target's own order. Out-of-range indices give 0.
int32_t AnimatorOverrideController::GetOriginalClip(int32_t index) const
{
    const dynamic_array<int32_t>& originals = GetOriginalClips();
    return index >= 0 && size_t(index) < originals.size() ? originals[size_t(index)] : 0;
}

// Returns the stored ID without checking that the clip is live. A 0 can mean no pair or a pair
// with an empty override.
int32_t AnimatorOverrideController::GetOverrideClip(int32_t originalClip) const
{
    const AnimationClipOverridePair* entry = FirstEntryFor(originalClip);
    return entry != nullptr ? entry->overrideClip : 0;
}

// Asks the target directly instead of the cache, so the answer holds even when the caches are out
// of date.
bool AnimatorOverrideController::IsOriginalClip(int32_t clip) const
{
    const RuntimeAnimatorController* controller = Target();
    if (controller == nullptr || clip == 0 || LiveObjectOf(clip) == nullptr)
        return false;
    const dynamic_array<int32_t> clips = controller->GetAnimationClips();
    return std::find(clips.begin(), clips.end(), clip) != clips.end();
}

// Gives 0 for a clip the target does not use, and the original when no pair exists, whatever the
// flag says. For a pair 7 to 0, effective gives 7 and non-effective gives 0.
int32_t AnimatorOverrideController::GetClip(int32_t originalClip, bool effective) const
{
    if (!IsOriginalClip(originalClip))
        return 0;
    const AnimationClipOverridePair* entry = FirstEntryFor(originalClip);
    if (entry == nullptr)
        return originalClip;
    return effective ? EffectiveClipOf(*entry) : entry->overrideClip;
}

// Matches the names of the target's clips, not those of the overrides, so a clip keeps its lookup
// name after being replaced. If names repeat, the first in the target's order wins.
int32_t AnimatorOverrideController::FindClipByName(const char* name) const
{
    const RuntimeAnimatorController* controller = Target();
    if (controller == nullptr || name == nullptr || name[0] == '\0')
        return 0;
    for (const int32_t clip : controller->GetAnimationClips())
    {
        const Object* object = LiveObjectOf(clip);
        if (object != nullptr && std::strcmp(object->GetName(), name) == 0)
            return clip;
    }
    return 0;
}

int32_t AnimatorOverrideController::GetClipByName(const char* name, bool effective) const
{
    const int32_t clip = FindClipByName(name);
    if (clip == 0 || LiveObjectOf(clip) == nullptr)
        return 0;
    return GetClip(clip, effective);
}

// Updates the pair or adds one, without checking that the target uses the original; SetClip and
// SetClipByName do that beforehand. An override of 0 keeps the pair but brings the original back
// into effect. With clearCaches false, cached clips and bindings stay as they were, which lets a
// caller make several edits and finish with SendNotification.
void AnimatorOverrideController::SetOverride(int32_t originalClip, int32_t overrideClip, bool clearCaches)
{
    bool found = false;
    for (AnimationClipOverridePair& entry : m_Clips)
        if (entry.originalClip == originalClip)
        {
            entry.overrideClip = overrideClip;
            found = true;
            break;
        }
    if (!found)
    {
        // Grows by doubling, so adding pairs one at a time takes the capacity through 1, 2, 4 and
        // 8 instead of reallocating for each.
        if (m_Clips.size() == m_Clips.capacity())
            m_Clips.reserve(m_Clips.empty() ? 1 : m_Clips.capacity() * 2);
        m_Clips.push_back(AnimationClipOverridePair{originalClip, overrideClip});
    }
    if (clearCaches)
        ClearCaches();
    NotifyObjectUsers(g_OnDidModifyOverrideClipMessage);
}

void AnimatorOverrideController::SetClip(int32_t originalClip, int32_t overrideClip, bool clearCaches)
{
    if (IsOriginalClip(originalClip))
        SetOverride(originalClip, overrideClip, clearCaches);
}

void AnimatorOverrideController::SetClipByName(const char* name, int32_t overrideClip, bool clearCaches)
{
    const int32_t clip = FindClipByName(name);
    if (clip != 0 && LiveObjectOf(clip) != nullptr)
        SetOverride(clip, overrideClip, clearCaches);
}

// Closes a run of edits made without clearing: the caches go first, so users rebuilding on the
// message see the new table.
void AnimatorOverrideController::SendNotification()
{
    ClearCaches();
    NotifyObjectUsers(g_OnDidModifyOverrideClipMessage);
}

// Passes a change in the target or a clip on to this object's own users, after dropping what was
// derived from the old state.
void AnimatorOverrideController::NotifyControllerModified()
{
    ClearCaches();
    NotifyObjectUsers(g_OnDidModifyAnimatorControllerMessage);
}

// Drops pairs whose original or override is not live, including overrides of 0, and pairs whose
// original the target does not use. Without a target the original list is empty, so the whole
// table goes. The notification is sent even when nothing was removed.
void AnimatorOverrideController::PurgeUnusedOverrides()
{
    const dynamic_array<int32_t>& originals = GetOriginalClips();
    dynamic_array<int32_t> unused(kMemDynamicArray);
    for (const AnimationClipOverridePair& entry : m_Clips)
    {
        const bool missing = LiveObjectOf(entry.originalClip) == nullptr || LiveObjectOf(entry.overrideClip) == nullptr;
        if (missing || !std::binary_search(originals.begin(), originals.end(), entry.originalClip))
            unused.push_back(entry.originalClip);
    }
    // Removal waits until the scan is over, because shifting elements during it would make the
    // scan skip pairs. Each original is looked up again here, as earlier removals have moved the
    // positions.
    for (const int32_t original : unused)
    {
        const AnimationClipOverridePair* entry = FirstEntryFor(original);
        if (entry == nullptr)
            continue;
        // Moves later pairs down one place, which preserves their order; the last slot is then a
        // duplicate and is popped.
        for (size_t i = size_t(entry - m_Clips.data()); i + 1 < m_Clips.size(); ++i)
            m_Clips[i] = m_Clips[i + 1];
        m_Clips.pop_back();
    }
    if (!unused.empty())
        ClearCaches();
    NotifyObjectUsers(g_OnDidModifyAnimatorControllerMessage);
}

void AnimatorOverrideController::SetController(int32_t controller)
{
    RuntimeAnimatorController* target = OverrideTargetOf(controller);
    // Nesting is refused before anything is changed, so a rejected call leaves the old target,
    // link and caches in place.
    if (target != nullptr && IsOverrideControllerObject(*target))
    {
        ReportNesting(*target, *this, kLogModeError);
        return;
    }
    if (controller == m_Controller)
        return;
    m_ControllerLink.Unlink();
    // The ID is stored even when it resolves to no controller; the link is then left empty and the
    // queries answer as if no target were set. The override pairs are not touched here.
    m_Controller = controller;
    LinkToController(target);
    ClearCaches();
    NotifyObjectUsers(g_OnDidModifyAnimatorControllerMessage);
}

// The result runs parallel to GetOriginalClips, with 0 where nothing is overridden: originals 5
// and 7 with pair 7 to 9 give 0, 9.
dynamic_array<int32_t> AnimatorOverrideController::CollectReferencedClips() const
{
    const dynamic_array<int32_t>& originals = GetOriginalClips();
    dynamic_array<int32_t> dependencies(kMemDynamicArray);
    dependencies.reserve(originals.size());
    for (const int32_t original : originals)
        dependencies.push_back(GetOverrideClip(original));
    return dependencies;
}

// Must use the same allocator that RebuildCaches passed when building. Resetting the pointer
// prevents a second release and makes the next request rebuild.
void AnimatorOverrideController::DestroyBindingSet()
{
    DestroyAnimationSetBindings(m_BindingSet, m_Allocator);
    m_BindingSet = nullptr;
}

// Clears both clip lists along with the binding set, since the bindings are built from the
// effective clips. The override pairs are source data and stay.
void AnimatorOverrideController::ClearCaches()
{
    m_OriginalClips.clear();
    m_OriginalClips.shrink_to_fit();
    m_EffectiveClips.clear();
    m_EffectiveClips.shrink_to_fit();
    DestroyBindingSet();
}

// Starts from empty caches, so that GetAnimationClips below recomputes the effective list instead
// of returning an old one.
void AnimatorOverrideController::RebuildCaches()
{
    ClearCaches();
    RuntimeAnimatorController* controller = Target();
    // Passing true asks the target to prepare its constant. If none results, the bindings stay
    // null.
    if (controller != nullptr && controller->GetControllerConstant(true) != nullptr)
    {
        LinkAnimationClips();
        const dynamic_array<int32_t> clips = GetAnimationClips();
        m_BindingSet = BuildAnimationSetBindingsFromReferences(clips.data(), clips.size(), m_Allocator);
        return;
    }
    // Without a target that yields a constant, the override pairs themselves are discarded, not
    // just the caches. A call to GetAnimationSetBindings with no set built can therefore empty the
    // table.
    m_Clips.clear();
    m_Clips.shrink_to_fit();
}

// The order of these calls is the stored layout: base data, target reference, pairs, alignment.
// The caches are not transferred, as they can be derived again.
template<class TransferFunction>
void AnimatorOverrideController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferInstanceID<OverriddenControllerNames>(transfer, m_Controller, "m_Controller");
    transfer.Transfer(m_Clips, "m_Clips");
    transfer.Align();
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(AnimatorOverrideController)

namespace
{
// An unchecked downcast: callers must already know that the controller is an override controller,
// which the table's second entry can tell them.
AnimatorOverrideController& OverrideSelf(RuntimeAnimatorController& controller)
{
    return static_cast<AnimatorOverrideController&>(controller);
}

RuntimeAnimatorController* CreateOverride(MemLabelIdentifier label)
{
    const TypeRecord* type = AnimatorOverrideController::GetClassTypeRecord();
    return static_cast<RuntimeAnimatorController*>(CreateObjectOfType(type, type, 0, label, kCreateObjectDefault));
}

// Lets code that knows only the base controller type reach this class. The initialisers are
// positional, so their order must match the members of the operations struct. Setting by name
// always clears the caches, while setting by clip ID leaves that choice to the caller.
const AnimatorOverrideControllerOperations kClassOperations{
    &CreateOverride,
    [](const RuntimeAnimatorController& controller) { return IsOverrideControllerObject(controller); },
    [](const RuntimeAnimatorController& self) { return static_cast<const AnimatorOverrideController&>(self).GetController(); },
    [](RuntimeAnimatorController& self, int32_t controller) { OverrideSelf(self).SetController(controller); },
    [](RuntimeAnimatorController& self, const char* name, bool effective) { return OverrideSelf(self).GetClipByName(name, effective); },
    [](RuntimeAnimatorController& self, const char* name, int32_t clip) { OverrideSelf(self).SetClipByName(name, clip, true); },
    [](RuntimeAnimatorController& self, int32_t original, bool effective) { return OverrideSelf(self).GetClip(original, effective); },
    [](RuntimeAnimatorController& self, int32_t original, int32_t clip, bool clear) { OverrideSelf(self).SetClip(original, clip, clear); },
    [](RuntimeAnimatorController& self) { OverrideSelf(self).SendNotification(); },
    [](RuntimeAnimatorController& self, int32_t index) { return OverrideSelf(self).GetOriginalClip(index); },
    [](RuntimeAnimatorController& self, int32_t original) { return OverrideSelf(self).GetOverrideClip(original); },
    [](RuntimeAnimatorController& self) { return int32_t(OverrideSelf(self).GetOriginalClips().size()); },
};
} // namespace

const AnimatorOverrideControllerOperations& AnimatorOverrideControllerClassOperations()
{
    return kClassOperations;
}
