/*
 * Moves an animator controller to and from its stored form and turns freshly read data into
 * something usable. Transfer reads the constant into m_Arena along with the string table, the clip
 * and behaviour references and the behaviour ranges; ApplyLoadedState then validates the constant,
 * clamps the ranges, links the clips and builds the bindings in the same arena. Two flags link the
 * steps: m_ReadCorrupt carries the outcome of the read to the validation, and m_Applied keeps the
 * apply step to one run per load. The loaded constant and its bindings share the arena's lifetime,
 * so releasing it means dropping both pointers.
 */
#include "Runtime/Animation/Controllers/AnimatorController.h"

#include <type_traits>

#include "Runtime/Animation/Binding/AnimationSetBindingsBuilder.h"
#include "Runtime/Animation/Clips/ClipStoredReferences.h"
#include "Runtime/Animation/Controllers/ControllerConstantTransfer.h"
#include "Runtime/Animation/Scripting/AnimationModuleClasses.h"
#include "Runtime/Animation/StateMachine/ControllerValidation.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/MapTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/TransferMetaFlags.h"
#include "Runtime/Serialization/TransferReadCorruption.h"

static_assert(!std::is_abstract_v<AnimatorController>, "files create controllers");
// The animation module's registration registers the class, in the module's class order.
QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(AnimatorController, 91)

void AnimatorController::RegisterClass()
{
    RegisterCatalogueClass(91, &AnimatorController::CreateInstance, int32_t(sizeof(AnimatorController)), ClassCallbacks{&AnimatorController::InitializeClass, nullptr, nullptr});
}

namespace
{
constexpr int32_t kAnimatorControllerVersion = 5;

// Passed as a template argument, so that the two reference lists share their code and differ only
// in the type name they are stored under.
struct ControllerClipReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<AnimationClip>";
};
struct MonoBehaviourReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<MonoBehaviour>";
};

/// Instance IDs moved as stored references of one class; an absent field keeps the list.
template<class Names, class TransferFunction>
void TransferInstanceIDList(TransferFunction& transfer, dynamic_array<int32_t>& ids, const char* name)
{
    using Reference = StoredReference<Names>;
    dynamic_array<Reference> references(kMemTempAlloc);
    // A remap pass is not a read, so it too starts from the current IDs.
    if constexpr (!TransferFunction::kIsReading)
    {
        references.resize_initialized(ids.size());
        for (size_t i = 0; i < ids.size(); ++i)
            references[i].m_InstanceID = ids[i];
    }
    transfer.Transfer(references, name);
    bool store = false;
    if constexpr (TransferFunction::kIsReading)
        store = WasFieldRead(transfer);
    else if constexpr (TransferFunction::kKind == TransferKind::ReferenceRemap)
        store = transfer.IsWriteBack();
    // Plain writes leave the list alone; it is replaced only after a read that found the field or
    // a remap that writes back.
    if (store)
    {
        ids.resize_uninitialized(references.size());
        for (size_t i = 0; i < references.size(); ++i)
            ids[i] = references[i].m_InstanceID;
    }
}

struct StoredStateKey
{
    uint32_t m_StateID = 0;
    int32_t m_LayerIndex = -1;
    static const char* GetTypeString() { return "StateKey"; }
    static constexpr bool kTransferHoldsNoReferences = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StateID, "m_StateID");
        transfer.Transfer(m_LayerIndex, "m_LayerIndex");
    }
};

struct StoredStateRange
{
    uint32_t m_StartIndex = 0;
    uint32_t m_Count = 0;
    static const char* GetTypeString() { return "StateRange"; }
    static constexpr bool kTransferHoldsNoReferences = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StartIndex, "m_StartIndex");
        transfer.Transfer(m_Count, "m_Count");
    }
};

struct StoredRangePair
{
    StoredStateKey first;
    StoredStateRange second;
    static const char* GetTypeString() { return "pair"; }
    static constexpr bool kTransferHoldsNoReferences = true;
    // Four fields of four bytes each: state ID, layer index, start index and count.
    static constexpr size_t kTransferMinimumBytes = 16;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

/// The ranges are stored as a "map" but kept, and read back, in their stored order.
struct StoredRangeMap : dynamic_array<StoredRangePair>
{
    StoredRangeMap() : dynamic_array<StoredRangePair>(kMemTempAlloc) {}
};

/// The description as its stored record, over the controller's own lists.
struct StoredBehaviourDescription
{
    // Borrowed for the length of one Transfer call; the controller keeps ownership.
    StateMachineBehaviourVectorDescription* description;
    static const char* GetTypeString() { return "StateMachineBehaviourVectorDescription"; }
    static constexpr bool kTransferHoldsNoReferences = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        StoredRangeMap ranges;
        if constexpr (!TransferFunction::kIsReading)
        {
            ranges.resize_initialized(description->ranges.size());
            for (size_t i = 0; i < ranges.size(); ++i)
            {
                const StateMachineBehaviourRange& range = description->ranges[i];
                // The flat range is split into key and value: state 5, layer 0, start 2, count 3
                // becomes {5, 0} and {2, 3}.
                ranges[i] = StoredRangePair{{range.stateId, range.layerIndex}, {range.start, range.count}};
            }
        }
        transfer.Transfer(ranges, "m_StateMachineBehaviourRanges");
        if constexpr (TransferFunction::kIsReading)
        {
            // Data without this field leaves the description's current ranges as they are.
            if (WasFieldRead(transfer))
            {
                description->ranges.resize_uninitialized(ranges.size());
                for (size_t i = 0; i < ranges.size(); ++i)
                    description->ranges[i] = StateMachineBehaviourRange{ranges[i].first.m_StateID,
                        ranges[i].first.m_LayerIndex, ranges[i].second.m_StartIndex, ranges[i].second.m_Count};
            }
        }
        // These are plain numbers already in their stored shape, so they need no temporary copy.
        transfer.Transfer(description->indices, "m_StateMachineBehaviourIndices");
    }
};

template<class TransferFunction>
uint64_t BytesLeftToRead(TransferFunction& transfer)
{
    const uint64_t position = transfer.GetCache().GetPosition();
    const uint64_t end = transfer.GetCache().GetRangeEnd();
    // The comparison comes first because the subtraction is unsigned: position 120 with end 100
    // gives 0, not a huge count.
    return end > position ? end - position : 0;
}

void HandleMotionChanged(Object* receiver, int32_t, MessageData*)
{
    // The cast relies on RegisterMessageHandlers registering this function for the controller's
    // own type.
    AnimatorController::NotifyAnimatorControllerModified(*static_cast<AnimatorController*>(receiver));
}
} // namespace

template<>
struct SerializeTraits<StoredRangeMap>
{
    static const char* GetTypeString() { return "map"; }
    template<class TransferFunction>
    static void Transfer(StoredRangeMap& data, TransferFunction& transfer)
    {
        // Moved as an array of pairs, so repeated keys survive the read as well;
        // CheckBehaviourRanges reports them later.
        transfer.TransferSTLStyleArray(data);
    }
    static void ResizeSTLStyleArray(StoredRangeMap& data, size_t count) { data.resize_initialized(count); }
};
template<>
inline constexpr size_t kTransferMinimumBytes<StoredRangeMap> = 4;
template<>
inline constexpr bool kTransferMayHoldReferences<StoredRangeMap> = false;

AnimatorController::AnimatorController(MemLabelIdentifier label, ObjectCreationMode mode)
    : RuntimeAnimatorController(label, mode), m_Arena(label)
{
}

AnimatorController::~AnimatorController() = default;

void AnimatorController::InitializeClass()
{
    RegisterMessageHandlers(GetMessageHandlerTable());
}

void AnimatorController::RegisterMessageHandlers(MessageHandlerTable& table)
{
    // A changed clip and a deleted one get the same treatment: the controller tells its own users
    // that it was modified.
    table.RegisterHandler(*GetClassTypeRecord(), g_OnDidModifyMotionMessage, &HandleMotionChanged, nullptr);
    table.RegisterHandler(*GetClassTypeRecord(), g_OnDidDeleteMotionMessage, &HandleMotionChanged, nullptr);
}

void AnimatorController::NotifyAnimatorControllerModified(AnimatorController& controller)
{
    controller.NotifyObjectUsers(g_OnDidModifyAnimatorControllerMessage);
}

void AnimatorController::ClearData()
{
    // A loaded constant and the bindings live in m_Arena, so both pointers are dropped before the
    // arena is released below.
    m_Controller = nullptr;
    m_AnimationSetBindings = nullptr;
    m_ControllerSize = 0;
    m_TOS.clear();
    m_Arena.Release();
    m_AnimationClips.clear();
    m_AnimationClips.shrink_to_fit();
    m_StateMachineBehaviours.clear();
    m_StateMachineBehaviours.shrink_to_fit();
    m_BehaviourDescription.ranges.clear();
    m_BehaviourDescription.ranges.shrink_to_fit();
    m_BehaviourDescription.indices.clear();
    m_BehaviourDescription.indices.shrink_to_fit();
    m_MultiThreadedStateMachine = true;
    // With the flag down and the bindings gone, the next load can be applied from the start.
    m_Applied = false;
    m_ReadCorrupt = false;
}

void AnimatorController::ReleaseBeforeDestroy()
{
    // Runs ahead of the base class, while the object is still whole.
    ClearData();
    Super::ReleaseBeforeDestroy();
}

void AnimatorController::SetControllerConstant(ControllerConstant* constant, uint32_t size)
{
    // The pointer is stored as given, without a copy, so the constant's memory must last as long
    // as the controller uses it. Clearing m_Applied lets the next ApplyLoadedState check it,
    // provided no bindings have been built yet.
    m_Controller = constant;
    m_ControllerSize = size;
    m_Applied = false;
}

void AnimatorController::ValidateLoadedBlob()
{
    const uint32_t clipCount = static_cast<uint32_t>(m_AnimationClips.size());
    // m_Controller must not be null here, which ApplyLoadedState checks first. The short circuit
    // keeps the validator from walking a constant whose read was already found corrupt.
    bool valid = !m_ReadCorrupt && ValidateControllerConstant(*m_Controller, clipCount, GetName());
    if (m_ReadCorrupt)
    {
        const core::string message =
            FormatString("Animator controller '%s' is invalid: its stored data is corrupt", GetName());
        ReportLogEntry(message.c_str(), 0, "", 0, kLogModeError, GetInstanceID());
    }
    if (!valid)
    {
        // Nothing else lives in the arena yet: the refused blob goes with its blocks.
        m_Controller = nullptr;
        m_Arena.Release();
    }
    // The flag speaks for one read only, so it is used up here and does not count against a
    // constant set later.
    m_ReadCorrupt = false;
}

void AnimatorController::CheckBehaviourRanges()
{
    dynamic_array<StateMachineBehaviourRange>& ranges = m_BehaviourDescription.ranges;
    const uint64_t indexCount = m_BehaviourDescription.indices.size();
    bool sorted = true;
    for (size_t i = 0; i < ranges.size(); ++i)
    {
        StateMachineBehaviourRange& range = ranges[i];
        // The start is clamped first so that the subtraction below cannot go under zero. With 10
        // indices, start 12 and count 3 become start 10 and count 0, while start 8 and count 5
        // keep their start and get count 2.
        if (range.start > indexCount)
            range.start = static_cast<uint32_t>(indexCount);
        // Added in 64 bits, since a large start and count could wrap around in 32 and seem to fit.
        if (uint64_t(range.start) + range.count > indexCount)
            range.count = static_cast<uint32_t>(indexCount - range.start);
        if (i > 0)
        {
            const StateMachineBehaviourRange& before = ranges[i - 1];
            // The order must rise strictly by state ID, then by layer: (5, 0) before (5, 1)
            // passes, while (5, 1) twice counts as out of order just like a descending pair.
            if (before.stateId > range.stateId || (before.stateId == range.stateId && before.layerIndex >= range.layerIndex))
                sorted = false;
        }
    }
    // The stored order is kept: the lookups' binary search then misses some states, which is
    // what the data asks for, but it should not pass unnoticed.
    if (!sorted)
    {
        const core::string message = FormatString(
            "Animator controller '%s' stores its state machine behaviour ranges out of order: some states will not find their behaviours",
            GetName());
        ReportLogEntry(message.c_str(), 0, "", 0, kLogModeWarning, GetInstanceID());
    }
}

void AnimatorController::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    // Returns early when this load was already applied, when bindings exist, or when there is no
    // constant to work on. In the last case m_Applied stays false, so a constant that arrives
    // later is still handled.
    if (m_Applied || m_AnimationSetBindings != nullptr || m_Controller == nullptr)
        return;
    // Set before the checks, so that a refused constant also counts as applied and is not reported
    // again.
    m_Applied = true;
    ValidateLoadedBlob();
    // Runs even if the constant has just been refused, because the ranges are held outside the
    // arena and stay with the controller.
    CheckBehaviourRanges();
    // Validation may have cleared the pointer and released the arena; a refused controller gets no
    // bindings.
    if (m_Controller == nullptr)
        return;
    LinkAnimationClips();
    // In the arena, so that it goes with the blob.
    const dynamic_array<int32_t> clips = GetAnimationClips();
    m_AnimationSetBindings = BuildAnimationSetBindingsFromReferences(clips.data(), clips.size(), m_Arena);
}

const ControllerConstant* AnimatorController::GetControllerConstant(bool)
{
    // Null until a constant is read or set, and again after validation refuses it. The argument is
    // ignored.
    return m_Controller;
}

dynamic_array<int32_t> AnimatorController::GetAnimationClips() const
{
    dynamic_array<int32_t> clips(kMemDynamicArray);
    // The caller gets its own list, so changing it does not touch the controller's.
    clips = m_AnimationClips;
    return clips;
}

const char* AnimatorController::StringFromID(uint32_t id) const
{
    const auto found = m_TOS.find(id);
    // The text belongs to m_TOS and is valid only until that entry or the whole table goes, for
    // example in ClearData. An unknown ID gives an empty string, not null.
    return found == m_TOS.end() ? "" : found->second.c_str();
}

dynamic_array<int32_t> AnimatorController::GetBehavioursOfType(ScriptingClassPtr klass) const
{
    dynamic_array<int32_t> found(kMemDynamicArray);
    const ScriptingClassPtr base = GetAnimationModuleClasses().stateMachineBehaviour;
    // The base class itself is accepted and matches each behaviour derived from it. A null class,
    // or a base that is not available, is reported in the log and gives an empty list.
    if (klass == nullptr || base == nullptr || (klass != base && !IsScriptingSubclassOf(klass, base)))
    {
        const core::string message = FormatString("'%s' is not a sub class of '%s'",
            klass != nullptr ? GetScriptingClassName(klass) : "", base != nullptr ? GetScriptingClassName(base) : "StateMachineBehaviour");
        ReportLogEntry(message.c_str(), 0, "", 0, kLogModeError, GetInstanceID());
        return found;
    }
    for (const int32_t id : m_StateMachineBehaviours)
    {
        // An ID of zero refers to no object, so there is nothing to resolve.
        if (id == 0)
            continue;
        const MonoBehaviour* behaviour =
            static_cast<const MonoBehaviour*>(ResolveReferenceOfClass(id, MonoBehaviour::GetClassTypeRecord()));
        // A reference that does not resolve, or a behaviour without a script class, is passed over
        // without a message.
        const ScriptingClassPtr script = behaviour != nullptr ? behaviour->GetClass() : nullptr;
        // Matches the class itself or a descendant: if B derives from A, asking for A finds both
        // and asking for B finds only B. The results keep the order of m_StateMachineBehaviours.
        if (script != nullptr && (script == klass || IsScriptingSubclassOf(script, klass)))
            found.push_back(id);
    }
    return found;
}

template<class TransferFunction>
void AnimatorController::Transfer(TransferFunction& transfer)
{
    // The order of the calls in this method is the stored layout, so moving one changes the format
    // for reading and writing alike.
    Super::Transfer(transfer);
    transfer.Align();
    transfer.SetVersion(kAnimatorControllerVersion);
    constexpr TransferKind kind = TransferFunction::kKind;

    BlobAllocator* previous = transfer.GetBlobAllocator();
    // Arrays inside the constant then take their memory from the arena and go with it. The
    // previous allocator is put back straight after the constant, so no early return may come in
    // between.
    transfer.SetBlobAllocator(&m_Arena);
    transfer.Transfer(m_ControllerSize, "m_ControllerSize");
    if constexpr (kind == TransferKind::TypeTreeBuild)
    {
        // Described over new records, never through the blob's own pointers.
        ControllerConstant described;
        transfer.Transfer(described, "m_Controller");
    }
    else if constexpr (TransferFunction::kIsReading)
    {
        // A constant that is already there is read into again; a new one is made only when there
        // is none.
        if (m_Controller == nullptr)
        {
            // The stored size only sizes the first block: never more than the object holds.
            const uint64_t left = BytesLeftToRead(transfer);
            // A stored size of 4,000,000 with 2,000 bytes left reserves 2,000.
            m_Arena.Reserve(static_cast<size_t>(m_ControllerSize < left ? m_ControllerSize : left));
            void* memory = m_Arena.Allocate(sizeof(ControllerConstant), 8);
            // Constructed in place, so it must never be passed to delete; its memory is given back
            // by releasing the arena.
            if (memory != nullptr)
                m_Controller = new (memory) ControllerConstant();
        }
        if (m_Controller != nullptr)
            transfer.Transfer(*m_Controller, "m_Controller");
        // New data has arrived, so the next ApplyLoadedState must validate it again.
        m_Applied = false;
    }
    else if constexpr (kind != TransferKind::ReferenceRemap)
    {
        // An asset without a blob writes an empty controller (its nine counts).
        ControllerConstant empty;
        transfer.Transfer(m_Controller != nullptr ? *m_Controller : empty, "m_Controller");
    }
    transfer.SetBlobAllocator(previous);

    // Remapping concerns object references only. It skips the constant, this table and the
    // behaviour description, but still goes through both ID lists.
    if constexpr (kind != TransferKind::ReferenceRemap)
        transfer.Transfer(m_TOS, "m_TOS");
    TransferInstanceIDList<ControllerClipReferenceNames>(transfer, m_AnimationClips, "m_AnimationClips");
    if constexpr (kind != TransferKind::ReferenceRemap)
    {
        StoredBehaviourDescription description{&m_BehaviourDescription};
        transfer.Transfer(description, "m_StateMachineBehaviourVectorDescription");
    }
    TransferInstanceIDList<MonoBehaviourReferenceNames>(transfer, m_StateMachineBehaviours, "m_StateMachineBehaviours");
    transfer.Transfer(m_MultiThreadedStateMachine, "m_MultiThreadedStateMachine", kTransferMetaHidden);
    transfer.Align();

    if constexpr (TransferFunction::kIsReading)
        m_ReadCorrupt = TransferReadWasCorrupt(transfer);
}

// Transfer is a template defined in this .cpp, so its instantiations have to be made here, after
// the definition.
QUELT_IMPLEMENT_OBJECT_TRANSFERS(AnimatorController)
