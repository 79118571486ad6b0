/*
 * Builds, runs and tears down a mixer in two layers: the constant, which is read, adopted or made
 * by CreateConstant, and the runtime, which is created from it on demand. Most public calls first
 * check that audio is on, then go through EnsureRuntime, and only then hand the constant and
 * runtime to the free functions that do the work. The runtime is always released before the
 * constant it points into. Mixers sit in one linked list, which the per-frame update and the
 * release of dependents walk. Output links are stored as group instance IDs and resolved on each
 * use, so a walk along them has to cope with missing groups and loops.
 */
#include "Modules/Audio/Public/mixer/AudioMixer.h"

#include <cmath>
#include <cstring>
#include <new>
#include <source_location>

#include "Modules/Audio/Kit/System.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/mixer/AudioMixerConstant.h"
#include "Modules/Audio/Public/mixer/AudioMixerRuntime.h"
#include "Modules/Audio/Public/mixer/AudioMixerSnapshot.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"

QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(AudioMixer, 240)

namespace
{
// Head of the list that runs through m_Next and m_Previous of the mixers themselves. It owns
// nothing, so a mixer has to take itself out before it dies.
AudioMixer* g_FirstMixer = nullptr;

constexpr const char* kNotInitialized = "Mixer is not initialized";

// Null stands for audio that cannot be used now: there is no manager, the manager has audio
// disabled, or it has no system yet. AudioDisabled folds all three cases into one answer.
FMOD::System* AudioSystem()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->IsAudioDisabled())
        return nullptr;
    return manager->GetFMODSystem();
}

bool AudioDisabled()
{
    return AudioSystem() == nullptr;
}

// The static_cast here and in the next two helpers relies on the lookup being given the type
// record of the very class cast to; keep the two in step. Callers take null as "no such object".
AudioMixerGroup* ResolveGroup(int32_t instanceID)
{
    return static_cast<AudioMixerGroup*>(ResolveReferenceOfClass(instanceID, AudioMixerGroup::GetClassTypeRecord()));
}

AudioMixer* ResolveMixer(int32_t instanceID)
{
    return static_cast<AudioMixer*>(ResolveReferenceOfClass(instanceID, AudioMixer::GetClassTypeRecord()));
}

AudioMixerSnapshot* ResolveSnapshot(int32_t instanceID)
{
    return static_cast<AudioMixerSnapshot*>(
        ResolveReferenceOfClass(instanceID, AudioMixerSnapshot::GetClassTypeRecord()));
}

// The format must hold exactly one %s and nothing else that takes an argument. A message longer
// than 511 characters is cut, since snprintf keeps the last byte for the terminator.
void ReportWithName(const char* format, const char* name)
{
    char message[512];
    snprintf(message, sizeof(message), format, name);
    ReportError(message);
}

// Sources route into a group through its mixer; when the mixer's routing changes they join
// their group's channel group again.
void RerouteSourcesOf(const AudioMixer& mixer)
{
    // Looks at every AudioSource found, not just those of this mixer, so the cost grows with the
    // number of sources; it is meant for routing changes, not for each frame.
    dynamic_array<Object*> sources(kMemTempAlloc);
    FindObjectsOfType(AudioSource::GetClassTypeRecord(), sources);
    for (Object* object : sources)
    {
        AudioSource* source = static_cast<AudioSource*>(object);
        AudioMixerGroup* group = ResolveGroup(source->GetOutputAudioMixerGroup());
        // GetAudioMixer gives an instance ID, so the mixers are compared by ID and the owner need
        // not be resolved.
        if (group != nullptr && group->GetAudioMixer() == mixer.GetInstanceID())
            source->ApplyRouting();
    }
}
} // namespace

AudioMixer::AudioMixer(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}

// Repeats the releases of ReleaseBeforeDestroy for an object destroyed without that call. After it
// they do nothing, because each step tests its own pointer or flag. The body runs before the
// members are destroyed, so m_Blobs can still take the memory back.
AudioMixer::~AudioMixer()
{
    ReleaseRuntime();
    ReleaseConstant();
    Unlink();
}

void AudioMixer::Link()
{
    // A mixer already in the list is taken out first, so a second load moves it to the front
    // instead of linking it twice and closing the list into a ring.
    Unlink();
    m_Next = g_FirstMixer;
    if (g_FirstMixer != nullptr)
        g_FirstMixer->m_Previous = this;
    g_FirstMixer = this;
    m_Linked = true;
}

void AudioMixer::Unlink()
{
    // The flag is needed because a mixer alone in the list has two null neighbours, just like one
    // that was never listed. Without it, unlinking an unlisted mixer would set g_FirstMixer to its
    // null m_Next and lose every other mixer.
    if (!m_Linked)
        return;
    if (m_Previous != nullptr)
        m_Previous->m_Next = m_Next;
    else
        g_FirstMixer = m_Next;
    if (m_Next != nullptr)
        m_Next->m_Previous = m_Previous;
    m_Previous = m_Next = nullptr;
    m_Linked = false;
}

AudioMixer* AudioMixer::FirstMixer()
{
    return g_FirstMixer;
}

void AudioMixer::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    Link();
}

void AudioMixer::CheckConsistency()
{
    Super::CheckConsistency();
    // A start snapshot that still resolves is kept even if m_Snapshots does not list it. The
    // replacement is copied as an ID without being resolved.
    if (m_StartSnapshot.m_InstanceID == 0 || ResolveSnapshot(m_StartSnapshot.m_InstanceID) == nullptr)
        m_StartSnapshot.m_InstanceID = m_Snapshots.empty() ? 0 : m_Snapshots[0].m_InstanceID;
}

void AudioMixer::Reset()
{
    Super::Reset();
    m_SuspendThreshold = -80.0f;
    m_EnableSuspend = true;
}

void AudioMixer::ReleaseBeforeDestroy()
{
    ReleaseRuntime();
    ReleaseConstant();
    // Mixers that play into this one are connected to its channel groups, so they have to let go
    // of their instances as well.
    dynamic_array<const AudioMixer*> visited(kMemTempAlloc);
    ReleaseDependents(visited);
    Unlink();
    Super::ReleaseBeforeDestroy();
}

// Works from the far end of the routing: if A plays into B and B into C, releasing C finds B, and
// the call on B then finds A. All levels share `visited`, so a mixer reached by one branch is
// skipped by the others.
void AudioMixer::ReleaseDependents(dynamic_array<const AudioMixer*>& visited)
{
    // Stored data can route mixers in a loop that does not pass through this one: each mixer is
    // released once, so the walk ends.
    visited.push_back(this);
    for (AudioMixer* other = g_FirstMixer; other != nullptr; other = other->m_Next)
    {
        bool seen = false;
        for (const AudioMixer* done : visited)
            seen = seen || done == other;
        if (seen)
            continue;
        AudioMixerGroup* group = ResolveGroup(other->m_OutputGroup.m_InstanceID);
        if (group == nullptr || group->GetAudioMixer() != GetInstanceID())
            continue;
        // The dependent loses its constant too. With the base CreateConstant, which returns null,
        // it cannot build an instance again until a constant is read or adopted.
        other->ReleaseRuntime();
        other->ReleaseConstant();
        other->ReleaseDependents(visited);
    }
}

void AudioMixer::EnsureConstantRecord()
{
    if (m_Constant != nullptr)
        return;
    // The record lives in memory from m_Blobs and is constructed in place, so it must be freed
    // through ReleaseConstant and never with delete. If the allocation fails, m_Constant stays
    // null and callers have to test it.
    void* block = m_Blobs.Allocate(sizeof(AudioMixerConstant), alignof(AudioMixerConstant));
    if (block != nullptr)
        m_Constant = new (block) AudioMixerConstant();
}

// The order matters: the arrays are reached through the record, so they go first, then the
// destructor runs, then the block is returned. Callers release the runtime beforehand, because it
// points into this record.
void AudioMixer::ReleaseConstant()
{
    if (m_Constant == nullptr)
        return;
    ReleaseAudioMixerConstantArrays(*m_Constant, m_Blobs);
    m_Constant->~AudioMixerConstant();
    m_Blobs.Deallocate(m_Constant);
    m_Constant = nullptr;
    m_ConstantValid = false;
}

// Must run after every change of the constant's arrays made here, since EnsureRuntime and
// HasValidConstant go by the stored result and do not check again. A null constant counts as not
// valid.
void AudioMixer::ValidateConstant()
{
    core::string problem;
    m_ConstantValid = m_Constant != nullptr && ValidateAudioMixerConstant(*m_Constant, &problem);
}

bool AudioMixer::AdoptConstant(bool (*build)(AudioMixerConstant&, BlobAllocator&))
{
    ReleaseRuntime();
    ReleaseConstant();
    EnsureConstantRecord();
    if (m_Constant == nullptr)
        return false;
    // When `build` fails, the arrays it had already allocated are handed back, but the record
    // itself stays and is checked like any other.
    if (!build(*m_Constant, m_Blobs))
        ReleaseAudioMixerConstantArrays(*m_Constant, m_Blobs);
    ValidateConstant();
    return m_ConstantValid;
}

void AudioMixer::AddSnapshot(int32_t snapshot)
{
    m_Snapshots.push_back(StoredReference<AudioMixerSnapshotReferenceNames>{snapshot});
}

// The names, the order and the Align calls together make up the stored layout, so moving or
// dropping one changes how existing data is read. The bool m_EnableSuspend, for one, is followed
// by an Align so that m_UpdateMode starts on a boundary.
template<class TransferFunction>
void AudioMixer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_OutputGroup, "m_OutputGroup");
    transfer.Transfer(m_MasterGroup, "m_MasterGroup");
    transfer.Transfer(m_Snapshots, "m_Snapshots");
    transfer.Align();
    transfer.Transfer(m_StartSnapshot, "m_StartSnapshot");
    transfer.Transfer(m_SuspendThreshold, "m_SuspendThreshold");
    transfer.Transfer(m_EnableSuspend, "m_EnableSuspend");
    transfer.Align();
    transfer.Transfer(m_UpdateMode, "m_UpdateMode");
    transfer.Align();
    if constexpr (TransferFunction::kIsReading)
    {
        // The instance points into the record about to be read again.
        ReleaseRuntime();
        // Only the arrays are freed; the record is kept and filled again by the transfer below. If
        // there was no record yet, EnsureConstantRecord makes one to read into.
        if (m_Constant != nullptr)
            ReleaseAudioMixerConstantArrays(*m_Constant, m_Blobs);
        EnsureConstantRecord();
    }
    else if constexpr (TransferFunction::kIsWriting)
    {
        // Writing needs a record even when the mixer has none. If CreateConstant gives nothing,
        // the problem is reported and an empty record is written, so the field is still present in
        // the data.
        if (m_Constant == nullptr)
        {
            m_Constant = CreateConstant();
            if (m_Constant == nullptr)
            {
                ReportWithName("Unable to generate valid runtime data for serialization of AudioMixer: %s.", GetName());
                EnsureConstantRecord();
            }
        }
    }
    // Stands in when there is still no record: in a pass that neither reads nor writes, or after a
    // failed allocation. The field is then visited all the same, without a null dereference.
    AudioMixerConstant empty;
    AudioMixerConstant& constant = m_Constant != nullptr ? *m_Constant : empty;
    // The allocator is set for the constant alone and cleared right after it, so its arrays come
    // from m_Blobs, which is where ReleaseConstant returns them.
    transfer.SetBlobAllocator(&m_Blobs);
    transfer.Transfer(constant, "m_MixerConstant");
    transfer.SetBlobAllocator(nullptr);
    transfer.Align();
    if constexpr (TransferFunction::kIsReading)
        ValidateConstant();
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(AudioMixer)

bool AudioMixer::EnsureRuntime()
{
    // Audio is checked before the existing instance, so the answer is false while audio is
    // disabled even if m_Runtime is set. A true answer therefore means that both m_Runtime and
    // m_Constant can be dereferenced.
    FMOD::System* system = AudioSystem();
    if (system == nullptr)
        return false;
    if (m_Runtime != nullptr)
        return true;
    if (m_Constant == nullptr)
    {
        m_Constant = CreateConstant();
        if (m_Constant == nullptr)
            return false;
        ValidateConstant();
    }
    // A constant that failed its checks would lead the instance outside its arrays.
    if (!m_ConstantValid)
        return false;
    return CreateRuntime();
}

bool AudioMixer::CreateRuntime()
{
    FMOD::System* system = AudioSystem();
    if (system == nullptr || m_Constant == nullptr)
        return false;
    const int32_t start = GetStartSnapshotIndex();
    // m_Runtime has to be set before UpdateMuteSolo below. That call leads through ConnectToOutput
    // back into EnsureRuntime, which must find the instance and return true, or it would start
    // building another one.
    m_Runtime = CreateAudioMixerMemory(*m_Constant, *system, m_Blobs, start, m_EnableSuspend);
    if (m_Runtime == nullptr)
        return false;
    OnRuntimeCreated();
    UpdateMuteSolo();
    if (!AudioDisabled())
        UpdateEffectBypass(*m_Constant, *m_Runtime);
    return true;
}

void AudioMixer::ReleaseRuntime()
{
    if (m_Runtime == nullptr)
        return;
    FMOD::System* system = nullptr;
    // Asks the manager directly instead of calling AudioSystem, so that an instance is still
    // destroyed while audio is merely disabled.
    if (AudioManager* manager = GetAudioManagerPtr(); manager != nullptr)
        system = manager->GetFMODSystem();
    if (system != nullptr)
        DestroyAudioMixerMemory(m_Runtime, *system, m_Blobs);
    m_Runtime = nullptr;
}

void AudioMixer::ReleaseRuntimeAndConstant()
{
    ReleaseRuntime();
    ReleaseConstant();
    // Goes one step only: mixers that play straight into this one are released, while those
    // further up the chain are left alone, unlike in ReleaseDependents.
    for (AudioMixer* other = g_FirstMixer; other != nullptr; other = other->m_Next)
    {
        AudioMixerGroup* group = ResolveGroup(other->m_OutputGroup.m_InstanceID);
        if (other != this && group != nullptr && group->GetAudioMixer() == GetInstanceID())
        {
            other->ReleaseRuntime();
            other->ReleaseConstant();
        }
    }
}

// Constants are kept, so each mixer can build its instance again at its next use.
void AudioMixer::ReleaseAllRuntimes()
{
    for (AudioMixer* mixer = g_FirstMixer; mixer != nullptr; mixer = mixer->m_Next)
        mixer->ReleaseRuntime();
}

void AudioMixer::UpdateAll(float scaledDeltaTime, float unscaledDeltaTime)
{
    // Update mode 0 follows scaled time; any other value follows unscaled time.
    for (AudioMixer* mixer = g_FirstMixer; mixer != nullptr; mixer = mixer->m_Next)
        mixer->Update(mixer->m_UpdateMode == 0 ? scaledDeltaTime : unscaledDeltaTime);
}

int32_t AudioMixer::SnapshotIndex(const AudioMixerSnapshot* snapshot)
{
    if (m_Constant == nullptr || snapshot == nullptr)
        return 0;
    // The match is by name, not by position in m_Snapshots, so renaming a snapshot object without
    // changing the constant breaks the link. The report below then goes with index 0, the
    // constant's first snapshot.
    const int32_t index = FindAudioMixerSnapshot(*m_Constant, snapshot->GetName());
    if (index >= 0)
        return index;
    ReportWithName("Snapshot name does not exist: %s", snapshot->GetName());
    return 0;
}

int32_t AudioMixer::GetStartSnapshotIndex()
{
    if (m_Constant == nullptr)
        return 0;
    AudioMixerSnapshot* snapshot = ResolveSnapshot(m_StartSnapshot.m_InstanceID);
    return snapshot != nullptr ? SnapshotIndex(snapshot) : 0;
}

void AudioMixer::OnSnapshotTransition(int32_t, bool) {}

void AudioMixer::ConnectToOutput()
{
    if (AudioDisabled())
        return;
    if (!EnsureRuntime())
    {
        ReportError(kNotInitialized);
        return;
    }
    AudioManager& manager = GetAudioManager();
    // The device output is the default and stays in place when the output group does not resolve.
    // Only a group that resolves but yields no channel group is reported.
    FMOD::ChannelGroup* target = manager.GetChannelGroup_FX_UseVolume();
    if (AudioMixerGroup* group = ResolveGroup(m_OutputGroup.m_InstanceID); group != nullptr)
    {
        AudioMixer* owner = ResolveMixer(group->GetAudioMixer());
        // Asking the owner for its channel group also builds the owner's instance when it has
        // none, so mixers along an output chain come up on demand.
        FMOD::ChannelGroup* groupTarget = owner != nullptr ? owner->GetGroupChannelGroup(group->GetGroupID()) : nullptr;
        if (groupTarget != nullptr)
            target = groupTarget;
        else
            ReportWithName("Invalid AudioMixerGroup output for mixer: %s, routing directly to device output.", GetName());
    }
    ConnectMixerToOutput(*m_Constant, *m_Runtime, target);
}

void AudioMixer::UpdateMuteSolo()
{
    if (m_Runtime == nullptr || m_Constant == nullptr)
        return;
    const AudioMixerConstant& constant = *m_Constant;
    bool anySolo = false;
    for (uint32_t g = 0; g < constant.groupCount; ++g)
        anySolo = anySolo || constant.groups[g].solo;
    for (uint32_t g = 0; g < constant.groupCount; ++g)
    {
        // Parents come before their children (the checks made sure), so the walk up ends.
        bool marked = false;
        // A group takes the mark from itself or any ancestor. If any group is soloed, the mute
        // flags are not read and every unmarked group is silenced. With groups 0, 1 (child of 0)
        // and 2 (child of 1) and solo on 1, groups 1 and 2 are marked and pass false, while 0 is
        // unmarked and passes true. With no solo and mute on 1, groups 1 and 2 pass true.
        for (int32_t at = static_cast<int32_t>(g); at >= 0 && !marked; at = constant.groups[at].parentConstantIndex)
            marked = anySolo ? constant.groups[at].solo : constant.groups[at].mute;
        SetGroupSilenced(constant, *m_Runtime, g, anySolo ? !marked : marked);
    }
    // The mixer this one plays into is reconnected first, along with its sources, and then this
    // one with its own.
    if (AudioMixerGroup* group = ResolveGroup(m_OutputGroup.m_InstanceID); group != nullptr)
        if (AudioMixer* owner = ResolveMixer(group->GetAudioMixer()); owner != nullptr && owner != this)
        {
            if (!owner->EnsureRuntime())
                ReportError(kNotInitialized);
            else
            {
                owner->ConnectToOutput();
                RerouteSourcesOf(*owner);
            }
        }
    ConnectToOutput();
    RerouteSourcesOf(*this);
}

FMOD::ChannelGroup* AudioMixer::GetGroupChannelGroup(const GUID& group)
{
    if (AudioDisabled())
        return nullptr;
    if (!EnsureRuntime())
    {
        ReportError(kNotInitialized);
        return nullptr;
    }
    // The leading :: picks the free function. Without it the name would find this member, which
    // takes other arguments, and the call would not compile.
    return ::GetGroupChannelGroup(*m_Constant, *m_Runtime, group);
}

// Follows the outputs from the proposed group and looks for this mixer. If A plays into B and B is
// to play into a group of A, the walk finds A, then A's output in B, and answers true. A group or
// owner that does not resolve ends the chain with false.
bool AudioMixer::CreatesCircularRouting(int32_t groupID) const
{
    // Each mixer is passed once: stored data may loop without passing through this one.
    dynamic_array<const AudioMixer*> visited(kMemTempAlloc);
    for (AudioMixerGroup* group = ResolveGroup(groupID); group != nullptr;)
    {
        const AudioMixer* owner = ResolveMixer(group->GetAudioMixer());
        if (owner == this)
            return true;
        if (owner == nullptr)
            return false;
        for (const AudioMixer* done : visited)
            if (done == owner)
                return false;
        visited.push_back(owner);
        group = ResolveGroup(owner->m_OutputGroup.m_InstanceID);
    }
    return false;
}

void AudioMixer::SetOutputGroup(int32_t group)
{
    // With audio off the call is dropped entirely and the new group is not stored.
    if (AudioDisabled() || group == m_OutputGroup.m_InstanceID)
        return;
    if (CreatesCircularRouting(group))
    {
        ReportWithName("Cannot set Output Mixer for AudioMixer: %s, creates curcular routing.", GetName());
        return;
    }
    // Stored before connecting, because ConnectToOutput reads the target from this field. The
    // choice stays even if the instance cannot be built.
    m_OutputGroup.m_InstanceID = group;
    if (!EnsureRuntime())
    {
        ReportError(kNotInitialized);
        return;
    }
    ConnectToOutput();
    RerouteSourcesOf(*this);
}

AudioMixerSnapshot* AudioMixer::FindSnapshot(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    for (const auto& reference : m_Snapshots)
    {
        AudioMixerSnapshot* snapshot = ResolveSnapshot(reference.m_InstanceID);
        if (snapshot != nullptr && strcmp(snapshot->GetName(), name) == 0)
            return snapshot;
    }
    return nullptr;
}

void AudioMixer::FindMatchingGroups(const char* text, dynamic_array<AudioMixerGroup*>& groups)
{
    // Cleared before the checks, so a caller's old entries never survive an early return.
    groups.clear();
    if (AudioDisabled() || !EnsureRuntime())
        return;
    dynamic_array<GUID> found(kMemTempAlloc);
    FindAudioMixerGroupsMatching(*m_Constant, text != nullptr ? text : "", found);
    AudioMixerGroup* master = ResolveGroup(m_MasterGroup.m_InstanceID);
    if (master == nullptr || found.empty())
        return;
    dynamic_array<int32_t> ids(kMemTempAlloc);
    // The constant knows groups by GUID only, so the matches are turned into instance IDs through
    // the master group's tree. IDs that no longer resolve are left out of the result.
    master->CollectGroupsByGUID(found.data(), found.size(), ids);
    for (int32_t id : ids)
        if (AudioMixerGroup* group = ResolveGroup(id); group != nullptr)
            groups.push_back(group);
}

namespace
{
// The warning carries the mixer's instance ID, so the console can point at the asset whose
// exposed names the script got wrong.
void ReportUnknownExposed(const char* name, int32_t instanceID,
    std::source_location where = std::source_location::current())
{
    char message[512];
    snprintf(message, sizeof(message), "Exposed name does not exist: %s", name);
    // The default argument is evaluated where the function is called, so the file and line given
    // are those of the call in ExposedParameterForCall, not of this helper or of the script.
    ReportLogEntry(message, 0, where.file_name(), static_cast<int32_t>(where.line()), kLogModeWarning, instanceID);
}
} // namespace

// Shared entry of SetFloat, ClearFloat and GetFloat. An index of 0 or more also promises that
// EnsureRuntime succeeded, which is why the callers dereference m_Runtime and m_Constant without a
// test. Only SetFloat passes true, so reading and clearing work on a mixer that refuses changes.
int32_t AudioMixer::ExposedParameterForCall(const char* name, bool changesValue)
{
    if (AudioDisabled())
        return -1;
    if (!EnsureRuntime())
    {
        ReportError(kNotInitialized);
        return -1;
    }
    // A mixer that refuses changes answers false without looking at the name.
    if (changesValue && !AllowsParameterChanges())
        return -1;
    const int32_t index = FindAudioMixerExposedParameter(*m_Constant, name != nullptr ? name : "");
    if (index < 0)
        ReportUnknownExposed(name != nullptr ? name : "", GetInstanceID());
    return index;
}

bool AudioMixer::SetFloat(const char* name, float value)
{
    const int32_t index = ExposedParameterForCall(name, true);
    if (index < 0)
        return false;
    SetExposedParameter(*m_Runtime, index, value);
    return true;
}

bool AudioMixer::ClearFloat(const char* name)
{
    const int32_t index = ExposedParameterForCall(name, false);
    if (index < 0)
        return false;
    ClearExposedParameter(*m_Runtime, index);
    return true;
}

bool AudioMixer::GetFloat(const char* name, float* value)
{
    if (value == nullptr)
        return false;
    const int32_t index = ExposedParameterForCall(name, false);
    if (index < 0)
        return false;
    const float found = GetMixerParameterValue(*m_Constant, *m_Runtime, index);
    // Negative infinity is taken as "no value": the call fails and `*value` is left as it was.
    if (std::isinf(found) && found < 0.0f)
        return false;
    *value = found;
    return true;
}

// Does not build an instance just to clear it. The result is the number of exposed parameters in
// the constant, however many of them had been set.
int32_t AudioMixer::ClearAllExposedParameters()
{
    if (m_Runtime == nullptr || m_Constant == nullptr)
        return 0;
    ClearExposedParameters(*m_Constant, *m_Runtime);
    return static_cast<int32_t>(m_Constant->exposedParameterCount);
}

void AudioMixer::TransitionToSnapshot(const AudioMixerSnapshot* snapshot, float seconds)
{
    if (AudioDisabled())
        return;
    if (!EnsureRuntime())
    {
        ReportError(kNotInitialized);
        return;
    }
    if (!AllowsParameterChanges())
        return;
    const int32_t index = SnapshotIndex(snapshot);
    ::TransitionToSnapshot(*m_Runtime, index, seconds);
    // Runs after the transition was handed over. It receives the snapshot's instance ID, or 0 for
    // null, and not the index used above.
    OnSnapshotTransition(snapshot != nullptr ? snapshot->GetInstanceID() : 0, true);
}

void AudioMixer::TransitionToSnapshots(const AudioMixerSnapshot* const* snapshots, const float* weights,
    uint32_t count, float seconds)
{
    if (AudioDisabled())
        return;
    if (!EnsureRuntime())
    {
        ReportError(kNotInitialized);
        return;
    }
    if (!AllowsParameterChanges())
        return;
    dynamic_array<int32_t> indices(kMemTempAlloc);
    indices.resize_uninitialized(count);
    // All names are looked up before anything is applied: the first null or unknown snapshot ends
    // the call and leaves the running values untouched. Both input arrays must hold `count`
    // entries.
    for (uint32_t i = 0; i < count; ++i)
    {
        const int32_t index =
            snapshots[i] != nullptr ? FindAudioMixerSnapshot(*m_Constant, snapshots[i]->GetName()) : -1;
        if (index < 0)
        {
            ReportWithName("Snapshot name does not exist: %s", snapshots[i] != nullptr ? snapshots[i]->GetName() : "");
            return;
        }
        indices[i] = index;
    }
    ::TransitionToSnapshots(*m_Constant, *m_Runtime, indices.data(), weights, count, seconds);
}

void AudioMixer::JumpToSnapshot(const AudioMixerSnapshot* snapshot)
{
    TransitionToSnapshot(snapshot, 0.0f);
}

bool AudioMixer::SetSnapshotValue(uint32_t snapshot, uint32_t valueIndex, float value)
{
    if (m_Constant == nullptr)
        return false;
    // A refused constant's arrays are not to be trusted, not even for a write inside the counts.
    if (!m_ConstantValid)
    {
        ReportError(kNotInitialized);
        return false;
    }
    return SetAudioMixerSnapshotValue(*m_Constant, snapshot, valueIndex, value);
}

bool AudioMixer::GetGroupVUInfo(const GUID& group, float* decibels)
{
    if (decibels == nullptr || AudioDisabled())
        return false;
    if (!EnsureRuntime())
    {
        ReportError(kNotInitialized);
        return false;
    }
    return ::GetGroupVUInfo(*m_Constant, *m_Runtime, group, *decibels);
}

// The threshold goes from decibels to a power ratio, 10^(dB / 10): -80 dB becomes 10^-8. With
// suspending switched off, 0 is passed instead.
void AudioMixer::Update(float deltaTime)
{
    FMOD::System* system = AudioSystem();
    if (system == nullptr)
        return;
    if (!EnsureRuntime())
    {
        ReportError(kNotInitialized);
        return;
    }
    // The exact power, once a frame: the polynomial power of two is 0.25 % low at -80 dB, enough to
    // keep awake a mixer whose level sits just under its threshold.
    const float threshold =
        m_EnableSuspend ? static_cast<float>(std::pow(10.0, 0.1 * static_cast<double>(m_SuspendThreshold))) : 0.0f;
    UpdateAudioMixerMemory(*m_Constant, *m_Runtime, *system, deltaTime, threshold);
}

// Wakes this mixer and then each one along its output chain, since its sound has to pass through
// all of them to be heard.
void AudioMixer::ResumeProcessing()
{
    if (AudioDisabled())
        return;
    if (!EnsureRuntime())
    {
        ReportError(kNotInitialized);
        return;
    }
    SetMixerSuspended(*m_Runtime, false);
    dynamic_array<const AudioMixer*> visited(kMemTempAlloc);
    visited.push_back(this);
    for (AudioMixerGroup* group = ResolveGroup(m_OutputGroup.m_InstanceID); group != nullptr;)
    {
        AudioMixer* owner = ResolveMixer(group->GetAudioMixer());
        bool seen = owner == nullptr;
        for (const AudioMixer* done : visited)
            seen = seen || done == owner;
        // `seen` starts out true for a null owner, so the short circuit also keeps EnsureRuntime
        // from being called on null. A mixer already passed or one that cannot run ends the walk.
        if (seen || !owner->EnsureRuntime())
            break;
        SetMixerSuspended(*owner->m_Runtime, false);
        visited.push_back(owner);
        group = ResolveGroup(owner->m_OutputGroup.m_InstanceID);
    }
}

bool AudioMixer::EnsureConstant()
{
    if (m_Constant == nullptr)
    {
        m_Constant = CreateConstant();
        if (m_Constant != nullptr)
            ValidateConstant();
    }
    // True also for a constant that failed its checks; HasValidConstant tells the two apart.
    return m_Constant != nullptr;
}

// Reads only the constant, as GetGroupPath does, so names can be had with audio off and without an
// instance. The validity test comes first because the found index leads into the constant's
// arrays.
core::string AudioMixer::GetGroupName(const GUID& group) const
{
    if (!HasValidConstant())
        return core::string();
    const int32_t index = FindAudioMixerGroup(*m_Constant, group);
    return index >= 0 ? core::string(GetAudioMixerGroupName(*m_Constant, index)) : core::string();
}

core::string AudioMixer::GetGroupPath(const GUID& group) const
{
    if (!HasValidConstant())
        return core::string();
    const int32_t index = FindAudioMixerGroup(*m_Constant, group);
    return index >= 0 ? GetAudioMixerGroupPath(*m_Constant, index) : core::string();
}

void AudioMixer::ReapplyEffectBypass()
{
    if (AudioDisabled() || m_Runtime == nullptr || !HasValidConstant())
        return;
    UpdateEffectBypass(*m_Constant, *m_Runtime);
}

bool AudioMixer::IsSuspended() const
{
    // A mixer without an instance processes nothing, so it counts as suspended.
    if (AudioDisabled() || m_Runtime == nullptr)
        return true;
    return IsMixerSuspended(*m_Runtime);
}

void AudioMixer::ResetToStartSnapshot()
{
    // Done before the audio check, so values set by scripts are dropped from an existing instance
    // even while audio is disabled.
    if (m_Runtime != nullptr && m_Constant != nullptr)
        ClearExposedParameters(*m_Constant, *m_Runtime);
    if (AudioDisabled())
        return;
    if (!EnsureRuntime())
    {
        ReportError(kNotInitialized);
        return;
    }
    ::TransitionToSnapshot(*m_Runtime, GetStartSnapshotIndex(), 0.0f);
    OnSnapshotTransition(m_StartSnapshot.m_InstanceID, true);
    // A transition of no time takes effect at the next update, so one with a zero step is run here
    // and the start values hold on return.
    Update(0.0f);
}
