// A network view's state synchronisation: which players a send reaches, the packing of a state
// message (header, then the observed component's values), and the reading of one into the
// observed component.
#include "Runtime/Networking/Legacy/NetworkView.h"

#include <cstring>
#include <iterator>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingGCHandle.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Networking/Kit/KitBitStream.h"
#include "Runtime/Networking/Kit/MessageIdentifiers.h"
#include "Runtime/Networking/Kit/Peer.h"
#include "Runtime/Networking/Legacy/BitStream.h"
#include "Runtime/Networking/Legacy/NetworkManager.h"
#include "Runtime/Networking/Legacy/NetworkMessageInfo.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

namespace
{
// Marks a follow-up state. ReceiveState takes any other message number as a full state.
constexpr uint8_t kStateMessageUpdate = 127;
constexpr uint8_t kStateMessageFull = 128;

// The largest closeness that still counts as unchanged under delta compression.
constexpr float kPositionDelta = 1e-5f;
constexpr float kRotationDelta = 1e-4f;
constexpr float kVelocityDelta = 1e-5f;
constexpr float kAnimationDelta = 0.01f;

// Animation states whose records fit on the stack; more go to the temporary allocator.
constexpr int32_t kStackAnimationStates = 166;

// The values also go into the int8_t m_ObservedCacheKind, where a negative number means not looked
// up yet, so they must stay between 0 and 127.
enum ObservedKind
{
    kObservedNone,
    kObservedRigidbody,
    kObservedTransform,
    kObservedAnimation,
    kObservedScript,
    kObservedUnsupported,
};

// Tested in this order, so that a class deriving from one of them counts as that kind.
struct KindRow
{
    PersistentTypeID id;
    ObservedKind kind;
};
constexpr KindRow kKindRows[] = {
    {54, kObservedRigidbody},
    {4, kObservedTransform},
    {111, kObservedAnimation},
    {114, kObservedScript},
};

// Null and an unknown class give different kinds because the callers treat them differently:
// PackState drops the first silently and reports the second as an error.
ObservedKind KindOf(const Component* observed)
{
    if (observed == nullptr)
        return kObservedNone;
    const TypeRecord* type = observed->GetTypeRecord();
    if (type == nullptr || !type->HasRuntimeIndex())
        return kObservedUnsupported;
    // A frame's views mostly observe one class: its kind is kept rather than walked again per view.
    // Only a found kind is kept, since a missing record may register later.
    thread_local const TypeRecord* t_LastType = nullptr;
    // Belongs to t_LastType: the two are set together and only on a match. The initial value is
    // never returned, as type cannot be null at the comparison.
    thread_local ObservedKind t_LastKind = kObservedUnsupported;
    if (type == t_LastType)
        return t_LastKind;
    for (const KindRow& row : kKindRows)
    {
        // Registered records never move; one that is not there yet is looked up again next time.
        static const TypeRecord* s_Records[std::size(kKindRows)] = {};
        // The row is taken by reference, so its address gives its index. Looping over copies would
        // break this subtraction.
        const TypeRecord*& record = s_Records[&row - kKindRows];
        if (record == nullptr)
            record = FindTypeByPersistentID(row.id);
        if (record != nullptr && record->HasRuntimeIndex() && type->IsDerivedFrom(*record))
        {
            t_LastType = type;
            t_LastKind = row.kind;
            return row.kind;
        }
    }
    return kObservedUnsupported;
}

// Position in 0 to 2, rotation in 3 to 6, scale in 7 to 9. The fetch and apply functions and the
// delta tables all rely on this order, which is also the order in the message.
constexpr size_t kTransformValues = 10;
// Position and rotation as for a transform, then velocity in 7 to 9 and angular velocity in 10 to
// 12.
constexpr size_t kRigidbodyValues = 13;
constexpr float kTransformDeltas[kTransformValues] = {kPositionDelta, kPositionDelta, kPositionDelta, kRotationDelta,
    kRotationDelta, kRotationDelta, kRotationDelta, kPositionDelta, kPositionDelta, kPositionDelta};
constexpr float kRigidbodyDeltas[kRigidbodyValues] = {kPositionDelta, kPositionDelta, kPositionDelta, kRotationDelta,
    kRotationDelta, kRotationDelta, kRotationDelta, kVelocityDelta, kVelocityDelta, kVelocityDelta, kVelocityDelta,
    kVelocityDelta, kVelocityDelta};

// A transform's or a rigid body's values as one run of floats, so that a delta write gathers all
// their bits at once and an unchanged one is seen before anything is written. Reading starts from
// the component's own values too, so that nothing unread is ever applied.
struct FloatRun
{
    // Sized for the longer run. A transform fills the first ten and leaves the rest unset, so
    // count must bound every use.
    float values[kRigidbodyValues];
    const float* deltas = nullptr;
    // Stays 0 for kinds that are not sent as a run of floats; PackState tests this before it
    // compares.
    size_t count = 0;
};

void FetchTransform(const Transform& transform, FloatRun& run)
{
    // The pose is copied from the transform's block in one piece: the three getters returned their
    // vectors in registers that the compiler spilled and reloaded wider than it stored, a stall that
    // cost more than the whole comparison. A transform without a block yet gets one from them.
    const TransformHierarchy* hierarchy = transform.GetHierarchy();
    TransformTRS pose;
    if (hierarchy != nullptr)
        pose = hierarchy->localTRS[transform.GetHierarchyIndex()];
    else
    {
        pose.position = transform.GetLocalPosition();
        pose.rotation = transform.GetLocalRotation();
        pose.scale = transform.GetLocalScale();
    }
    float* values = run.values;
    // The copies need each member to hold its floats packed, with the rotation in the order in
    // which ApplyTransform hands the four to Quaternionf.
    memcpy(values, &pose.position, 3 * sizeof(float));
    memcpy(values + 3, &pose.rotation, 4 * sizeof(float));
    memcpy(values + 7, &pose.scale, 3 * sizeof(float));
    run.deltas = kTransformDeltas;
    run.count = kTransformValues;
}

// The caller keeps the filled state: ReceiveState passes it on to ApplyRigidbody, which replaces
// just the four arrays covered by the run.
void FetchRigidbody(Component& body, PhysicsRigidbodyState& state, FloatRun& run)
{
    GetPhysicsModuleInterface().GetRigidbodyState(body, state);
    const float values[kRigidbodyValues] = {state.position[0], state.position[1], state.position[2], state.rotation[0],
        state.rotation[1], state.rotation[2], state.rotation[3], state.velocity[0], state.velocity[1], state.velocity[2],
        state.angularVelocity[0], state.angularVelocity[1], state.angularVelocity[2]};
    memcpy(run.values, values, sizeof(values));
    run.deltas = kRigidbodyDeltas;
    run.count = kRigidbodyValues;
}

void ApplyTransform(Transform& transform, const FloatRun& run)
{
    const float* values = run.values;
    transform.SetLocalPositionRotationScale(Vector3f(values[0], values[1], values[2]),
        Quaternionf(values[3], values[4], values[5], values[6]), Vector3f(values[7], values[8], values[9]));
}

void ApplyRigidbody(Component& body, PhysicsRigidbodyState& state, const FloatRun& run)
{
    // The sizes come from the destination arrays, so these must stay at 3, 4, 3 and 3 floats to
    // match the offsets 0, 3, 7 and 10.
    memcpy(state.position, run.values, sizeof(state.position));
    memcpy(state.rotation, run.values + 3, sizeof(state.rotation));
    memcpy(state.velocity, run.values + 7, sizeof(state.velocity));
    memcpy(state.angularVelocity, run.values + 10, sizeof(state.angularVelocity));
    GetPhysicsModuleInterface().SetRigidbodyState(body, state);
}

// Serves both directions: the same Serialize calls write the records or fill them from the
// message, which keeps the field order equal on both sides.
void SerializeAnimationStates(BitStream& stream, Component& animation, AnimationStateSyncRecord* records, int32_t count)
{
    AnimationSyncInterface& sync = GetAnimationSyncInterface();
    // Fetched when reading too, so that the records hold the component's own states before the
    // message is laid over them.
    sync.FetchStates(animation, records, count);
    for (int32_t i = 0; i < count; ++i)
    {
        stream.Serialize(records[i].enabled);
        stream.Serialize(records[i].weight, kAnimationDelta);
        stream.Serialize(records[i].time, kAnimationDelta);
    }
    // A message cut short leaves the animation as it was instead of applying only part of the
    // records.
    if (stream.IsReading() && stream.IsValid())
        sync.ApplyStates(animation, records, count);
}

void SerializeAnimation(BitStream& stream, Component& animation)
{
    // The count is not part of the message. Each end goes by its own, so the two components must
    // hold the same states in the same order.
    const int32_t count = GetAnimationSyncInterface().GetStateCount(animation);
    if (count <= 0)
        return;
    if (count <= kStackAnimationStates)
    {
        AnimationStateSyncRecord records[kStackAnimationStates];
        SerializeAnimationStates(stream, animation, records, count);
        return;
    }
    dynamic_array<AnimationStateSyncRecord> records(kMemTempAlloc);
    records.resize_initialized(static_cast<size_t>(count));
    SerializeAnimationStates(stream, animation, records.data(), count);
}

// Lets the script's own OnSerializeNetworkView write or read the values. Whatever rules the call
// out, such as an inactive object, a thread not attached to scripting or a class without the
// method, ends it with nothing written or read.
void SerializeScript(BitStream& stream, Component& component, const NetworkMessageInfo& info)
{
    // The cast relies on KindOf having answered kObservedScript.
    MonoBehaviour& script = static_cast<MonoBehaviour&>(component);
    GameObject* gameObject = script.GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy() || !IsCurrentThreadAttachedToScripting())
        return;
    ScriptingObjectPtr instance = script.GetInstance();
    // Each lookup runs only if the one before found something, so a missing instance, class or
    // method all end in the single null test below.
    ScriptingClassPtr klass = instance != nullptr ? script.GetClass() : nullptr;
    ScriptingMethodPtr method = klass != nullptr ? FindScriptingMethod(klass, "OnSerializeNetworkView", 2) : nullptr;
    ScriptingClassPtr streamClass = GetCoreScriptingClasses().Class(kCoreRowBitStream);
    if (method == nullptr || streamClass == nullptr)
        return;
    ScriptingObjectPtr wrapper = NewScriptingObject(streamClass);
    ConnectWrapperToNative(wrapper, &stream);
    // The runtime takes a value type argument by a non-const address, so the method gets a copy
    // and the caller's info stays as it was.
    NetworkMessageInfo boxedInfo = info;
    void* arguments[2] = {wrapper, &boxedInfo};
    ScriptingObjectPtr exception = nullptr;
    // An exception is handed back here rather than thrown, so the wrapper is let go on both paths
    // before anything is logged.
    InvokeScriptingMethod(method, instance, arguments, &exception);
    // A script that keeps the stream object finds it let go rather than pointing at a dead stream.
    ConnectWrapperToNative(wrapper, static_cast<void*>(nullptr));
    if (exception != nullptr)
        LogManagedException(exception, script.GetInstanceID(), nullptr, false);
}

void ReportWithContext(const std::string& message, uint32_t mode, const Object& context)
{
    ReportLogEntry(message.c_str(), 0, "", 0, mode, context.GetInstanceID());
}

// The time stamp mark, the time (high word first) and the message type, in the bytes the kit's
// word writes would give, as one write: this header starts every state message.
void WriteStateHeader(NetKit::BitStream& stream, uint64_t time, uint8_t messageID)
{
    uint8_t header[10];
    header[0] = static_cast<uint8_t>(NetKit::ID_TIMESTAMP);
    // The first byte takes the top eight bits (shift 56), the last one the lowest (shift 0): time
    // 0x0102 leaves 0x01 in header[7] and 0x02 in header[8]. Shifting makes the result independent
    // of the machine's byte order.
    for (int i = 0; i < 8; ++i)
        header[1 + i] = static_cast<uint8_t>(time >> (56 - 8 * i));
    header[9] = messageID;
    stream.WriteBytes(header, sizeof(header));
}
}

// The kept kind holds for m_ObservedCache only. Code that points that at another component must
// also make m_ObservedCacheKind negative, or the old kind would be used for the new component.
int32_t NetworkView::SynchronisedKindOf(const Component* observed) const
{
    const bool cached = observed != nullptr && observed == m_ObservedCache;
    if (cached && m_ObservedCacheKind >= 0)
        return m_ObservedCacheKind;
    const ObservedKind kind = KindOf(observed);
    // An unsupported class is asked again: its record may register later.
    if (cached && kind != kObservedUnsupported)
        m_ObservedCacheKind = static_cast<int8_t>(kind);
    return kind;
}

// Sorts the players into those who get an update and those still owed a full state, then packs
// each kind of message at most once and sends the same bits to all its recipients. With broadcast
// on, the address is the one left out; with it off, the only one served. A client looks at neither
// the address nor the group's sending setting.
void NetworkView::SendState(const NetKit::SystemAddress& address, bool broadcast)
{
    NetworkManager* manager = GetManager();
    if (manager == nullptr)
        return;
    const bool client = manager->IsClient();
    m_UpdateRecipients.clear();
    m_FullStateRecipients.clear();
    for (const NetworkPlayerRecord& record : manager->GetPlayers())
    {
        if (!client)
        {
            const bool addressed = broadcast ? record.address != address : record.address == address;
            if (!addressed || !manager->GetSendingEnabled(record.address, m_Group))
                continue;
        }
        const int32_t slot = record.playerSlot;
        // Scope and initial state are kept by slot, so a player without one is passed over.
        if (slot < 0)
            continue;
        const size_t index = static_cast<size_t>(slot);
        // A slot past the end of m_Scope is new and starts in scope; for a known slot the stored
        // flag decides.
        if (index >= m_Scope.size())
        {
            m_Scope.resize(index + 1, false);
            m_Scope[index] = true;
            if (manager->LogsInformational())
                manager->LogInformationalText(FormatString("New scope index %d is now %s scope for %s", slot, "in",
                    m_ViewID.ToString().c_str()).c_str());
        }
        else if (!m_Scope[index])
            continue;
        // Each player lands in one list only: among the full states at first, among the updates
        // once the flag is set.
        if (GetInitialStateSent(slot))
            m_UpdateRecipients.push_back(record.address);
        else
        {
            m_FullStateRecipients.push_back(record.address);
            SetInitialStateSent(slot, true);
        }
    }

    const bool delta = m_StateSynchronization == kNetworkStateSyncReliableDeltaCompressed;
    NetKit::BitStream& stream = manager->GetStateStream();
    // Updates must be packed before the full state, since both replace m_LastSentState. The other
    // way round, an update would be compared with the values just recorded, look unchanged and
    // never reach its recipients.
    if (!m_UpdateRecipients.empty())
    {
        m_NewState.clear();
        if (delta)
            m_NewState.reserve(m_LastSentState.size());
        // Without delta compression both pointers are null, so PackState has nothing to compare
        // with and cannot drop the message early as unmoved.
        const bool changed = PackState(stream, delta ? &m_NewState : nullptr, delta ? m_LastSentState.data() : nullptr,
            delta ? m_LastSentState.size() : 0, kStateMessageUpdate);
        // With no change, the old state stays the one to compare with, so small steps add up: a
        // position moving 0.000004 per call is within kPositionDelta twice and is off by 0.000012
        // at the third.
        if (changed)
        {
            // A delta message makes sense only on top of the one before it, so none may be lost or
            // overtaken. An uncompressed one stands alone, and the next makes up for a lost one.
            const NetKit::PacketReliability reliability = delta ? NetKit::RELIABLE_ORDERED : NetKit::UNRELIABLE_SEQUENCED;
            for (const NetKit::SystemAddress& recipient : m_UpdateRecipients)
                if (!manager->SendStateMessage(stream, reliability, recipient))
                    manager->LogErrorText("Failed to send state update");
            if (manager->LogsFull())
                manager->LogFullText(FormatString("Sending generic state update, broadcast %s, view ID '%s'\n",
                    broadcast ? "on" : "off", m_ViewID.ToString().c_str()).c_str());
            m_LastSentState.swap(m_NewState);
            if (!delta)
                m_LastSentState.clear();
        }
    }
    if (!m_FullStateRecipients.empty())
    {
        m_NewState.clear();
        // No saved state is passed, since these players have nothing to build on. The result is
        // not tested: a first state goes out even when nothing has moved.
        PackState(stream, delta ? &m_NewState : nullptr, nullptr, 0, kStateMessageFull);
        for (const NetKit::SystemAddress& recipient : m_FullStateRecipients)
            if (!manager->SendStateMessage(stream, NetKit::RELIABLE_ORDERED, recipient))
                manager->LogErrorText("Failed to send initial update");
        if (manager->LogsFull())
            manager->LogFullText(FormatString("Sending generic initial state update, broadcast %s, view ID '%s'\n",
                broadcast ? "on" : "off", m_ViewID.ToString().c_str()).c_str());
        // The next update is packed against this state for old and new recipients alike.
        m_LastSentState.swap(m_NewState);
        if (!delta)
            m_LastSentState.clear();
    }
}

// Returns whether the message is worth sending. The stream is the manager's and is reused for each
// message, so after false its contents, which may already include a header, must not be sent.
bool NetworkView::PackState(NetKit::BitStream& kitStream, dynamic_array<uint8_t>* newState, const uint8_t* savedState,
    size_t savedSize, uint8_t messageID)
{
    kitStream.Reset();
    // The last argument picks the direction: false writes, as here, and true reads, as in
    // ReceiveState.
    BitStream stream = newState != nullptr ? BitStream(kitStream, *newState, savedState, savedSize, false)
                                           : BitStream(kitStream, false);
    Component* observed = GetObserved();
    const ObservedKind kind = static_cast<ObservedKind>(SynchronisedKindOf(observed));
    FloatRun run;
    if (kind == kObservedTransform)
        FetchTransform(static_cast<const Transform&>(*observed), run);
    else if (kind == kObservedRigidbody)
    {
        // Needed for the fetch only; packing does not write the body back.
        PhysicsRigidbodyState body;
        FetchRigidbody(*observed, body, run);
    }
    // Most views of a frame have not moved: such an update is never sent, so it is not packed and
    // needs no time stamp (reading the clock costs more than comparing the values).
    if (run.count != 0 && savedState != nullptr && stream.WouldSendNothing(run.values, run.deltas, run.count))
        return false;

    // The order is fixed: ten header bytes, the view identifier, then the component's values. With
    // a 16-bit identifier the values begin after 96 bits.
    WriteStateHeader(kitStream, NetKit::GetTime(), messageID);
    m_ViewID.Write(kitStream);
    NetworkMessageInfo info;
    // Used by the script case only, which hands it to the script's method.
    info.viewID = m_ViewID;
    switch (kind)
    {
        case kObservedNone:
            return false;
        case kObservedRigidbody:
        case kObservedTransform:
            // The whole run goes in one call, just as ReceiveState reads it; reordering the values
            // on one side alone would mix them up on the other.
            stream.Serialize(run.values, run.deltas, run.count);
            break;
        case kObservedAnimation:
            SerializeAnimation(stream, *observed);
            break;
        case kObservedScript:
            SerializeScript(stream, *observed, info);
            break;
        case kObservedUnsupported:
        {
            NetworkManager* manager = GetManager();
            // Without a manager there is no debug level to ask, so the error is reported.
            if (manager == nullptr || manager->GetDebugLevel() >= 0)
                ReportWithContext(FormatString("Network View synchronization of  %s is not supported. Pack the state manually "
                    "from a script.", observed->GetTypeRecord()->className).c_str(), kLogModeError, *this);
            return false;
        }
    }
    return stream.HasChanged();
}

// Expects the header and the view identifier to be read already, with the stream standing at the
// first of the component's values.
void NetworkView::ReceiveState(NetKit::BitStream& kitStream, const NetworkMessageInfo& info, uint8_t messageID)
{
    NetworkManager* manager = GetManager();
    const bool delta = m_StateSynchronization == kNetworkStateSyncReliableDeltaCompressed;
    if (messageID != kStateMessageUpdate)
    {
        // A full state was packed against nothing, so it must be read against nothing. Keeping the
        // old state here would put the two ends out of step.
        m_LastReceivedState.clear();
        m_HasReceivedInitialState = true;
    }
    else if (delta && !m_HasReceivedInitialState)
    {
        // Such an update builds on a state this side never had. Without delta compression an
        // update stands alone, so that mode skips this check.
        if (manager != nullptr)
            manager->LogErrorText(FormatString("Received state update for view ID %s but no initial state has ever been sent. "
                "Ignoring message.\n", m_ViewID.ToString().c_str()).c_str());
        return;
    }

    m_NewState.clear();
    if (delta)
        m_NewState.reserve(m_LastReceivedState.size());
    // m_LastReceivedState is the counterpart of the sender's m_LastSentState, and the values are
    // read against it.
    BitStream stream = delta ? BitStream(kitStream, m_NewState, m_LastReceivedState.data(), m_LastReceivedState.size(), true)
                             : BitStream(kitStream, true);
    Component* observed = GetObserved();
    switch (KindOf(observed))
    {
        case kObservedNone:
            ReportWithContext("Receiving state for an object whose network view exists but the observed object no longer exists",
                kLogModeLog, *this);
            break;
        case kObservedRigidbody:
        {
            FloatRun run;
            PhysicsRigidbodyState body;
            FetchRigidbody(*observed, body, run);
            stream.Serialize(run.values, run.deltas, run.count);
            // Tested before applying, since a message that ends early would otherwise set a mix of
            // received and old values.
            if (stream.IsValid())
                ApplyRigidbody(*observed, body, run);
            break;
        }
        case kObservedTransform:
        {
            FloatRun run;
            FetchTransform(static_cast<const Transform&>(*observed), run);
            stream.Serialize(run.values, run.deltas, run.count);
            if (stream.IsValid())
                ApplyTransform(static_cast<Transform&>(*observed), run);
            break;
        }
        case kObservedAnimation:
            // Tests the stream itself before it applies any state.
            SerializeAnimation(stream, *observed);
            break;
        case kObservedScript:
            // Runs the same script method as packing does. The script stores what it reads, so
            // nothing is applied here.
            SerializeScript(stream, *observed, info);
            break;
        case kObservedUnsupported:
            ReportWithContext("Network View synchronization error. Received packet but the observed class is not supported as a "
                "synchronization type", kLogModeError, *this);
            break;
    }
    if (manager != nullptr && manager->LogsFull())
        manager->LogFullText(FormatString("Received state update for view ID %s\n", m_ViewID.ToString().c_str()).c_str());
    // A message that ended early was applied nowhere: the state the sender compares with stays.
    if (!stream.IsValid())
        return;
    // Mirrors the swap in SendState: both ends must move on to the new state with the same
    // message, or the next delta would be read against other values than it was packed against.
    m_LastReceivedState.swap(m_NewState);
    if (!delta)
        m_LastReceivedState.clear();
}
