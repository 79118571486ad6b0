/*
 * Builds, drives and tears down the running state of one mixer on top of FMOD: a channel group for
 * each group constant, DSP units for the effects and flat arrays of parameter values. Creation
 * ends with a first update; each update moves the transition on, interpolates, lays exposed
 * overrides on top and sends FMOD the values that differ from those last applied. Setting a
 * parameter or starting a transition only writes to the memory and shows at the next update. Fader
 * states and effect levels are atomics, since units hold pointers to them. The constant must
 * outlive the memory, which takes its array lengths from it.
 */
#include "Modules/Audio/Public/mixer/AudioMixerRuntime.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "Modules/Audio/Kit/Channel.h"
#include "Modules/Audio/Kit/ChannelGroup.h"
#include "Modules/Audio/Kit/DSP.h"
#include "Modules/Audio/Kit/DSPConnection.h"
#include "Modules/Audio/Kit/System.h"
#include "Modules/Audio/Public/mixer/AudioMixerFastMath.h"
#include "Modules/Audio/Public/mixer/DuckVolumeUnit.h"
#include "Modules/Audio/Public/mixer/GroupFaderUnit.h"
#include "Modules/Audio/Public/mixer/MixerEffectDefinition.h"
#include "Modules/Audio/Public/mixer/MixerEffectRegistry.h"
#include "Modules/Audio/Public/mixer/SendReceiveUnits.h"
#include "Runtime/Animation/Blobs/BlobAllocator.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Core/Logging/ReportError.h"

namespace
{
constexpr const char* kRuntimeSource = "Modules/Audio/Public/mixer/audiomixerruntime";
// Marks an exposed parameter without an override and, in appliedValues, a value that has not been
// sent yet. Unlike not a number it equals itself, so a plain comparison finds it.
constexpr float kNotSet = -std::numeric_limits<float>::infinity();

// Kit failures are reported on the console with the line that names the step, and the step
// goes on with what it has.
bool Checked(FMOD_RESULT result, int line)
{
    if (result == FMOD_OK)
        return true;
    PrintConsole("FMOD error in %s line %d: code=%s (%d)\n", kRuntimeSource, line, AudioKitErrorText(result),
        static_cast<int>(result));
    return false;
}

// Allocates `count` elements, aligned to at least 8 bytes. `failed` is sticky: after one failure
// the later calls return null without allocating, so a caller can make many arrays and test the
// flag once. A count of zero also gives null but leaves the flag alone, so null by itself does not
// mean failure.
template<typename T>
T* AllocateArray(BlobAllocator& allocator, uint64_t count, bool& failed)
{
    if (count == 0 || failed)
        return nullptr;
    void* block = allocator.Allocate(static_cast<size_t>(count) * sizeof(T), alignof(T) > 8 ? alignof(T) : 8);
    if (block == nullptr)
    {
        failed = true;
        return nullptr;
    }
    T* elements = static_cast<T*>(block);
    // T() value-initialises: floats and flags start at zero and pointers at null, which teardown
    // relies on to tell what was made.
    for (uint64_t index = 0; index < count; ++index)
        new (&elements[index]) T();
    return elements;
}

// `count` must be the one the array was allocated with, since it is not stored beside the
// elements. A null array is accepted, so a memory that was only partly built can go through here
// too.
template<typename T>
void FreeArray(BlobAllocator& allocator, T*& elements, uint64_t count)
{
    if (elements == nullptr)
        return;
    for (uint64_t index = 0; index < count; ++index)
        elements[index].~T();
    allocator.Deallocate(elements);
    elements = nullptr;
}

// Finds a name in a run of zero-terminated names by skipping `index` terminators. With "A\0BC\0"
// (5 bytes), index 1 stops at offset 2 and gives "BC"; index 2 reaches offset 5, the size, and
// gives an empty string. The result points into the buffer and lives no longer than it does.
const char* NthName(const char* buffer, uint32_t size, uint32_t index)
{
    uint32_t offset = 0;
    for (uint32_t skipped = 0; skipped < index && offset < size; ++offset)
        if (buffer[offset] == '\0')
            ++skipped;
    return offset < size ? buffer + offset : "";
}

// The types that get no dry connection beside their unit when the mixer is created.
bool IsMixerOwnUnit(int32_t type)
{
    return type == kAudioMixerEffectSend || type == kAudioMixerEffectReceive || type == kAudioMixerEffectDuckVolume;
}

bool HasIndex(uint32_t index)
{
    return index != kAudioMixerNoIndex;
}

// Brings a unit's bypass into line with its level and the bypass flags. Types from 0 up are
// bypassed at level 0 or when the group or the effect asks for it. A send is bypassed at level 0
// alone, so its flags do not stop it while it has a level. Any other negative type is kept
// running.
void ApplyBypass(const AudioMixerConstant& constant, AudioMixerMemory& memory, uint32_t effect, int readLine,
    int setLine)
{
    const AudioMixerEffectConstant& record = constant.effects[effect];
    MixerEffectMemory& state = memory.effects[effect];
    if (state.unit == nullptr)
        return;
    const float level = state.level.load(std::memory_order_relaxed);
    const bool kind = record.type >= 0 || (record.type == kAudioMixerEffectSend && level == 0.0f);
    const bool off = level == 0.0f || constant.groups[record.groupConstantIndex].bypassEffects || record.bypass;
    const bool bypass = kind && off;
    bool current = false;
    // Asking first means that an unchanged state costs no setBypass and is not counted in
    // parameterKitCalls.
    if (!Checked(state.unit->getBypass(&current), readLine))
        return;
    if (current != bypass)
    {
        ++memory.parameterKitCalls;
        Checked(state.unit->setBypass(bypass), setLine);
    }
}

// Searches a group's own channels, then its subgroups depth first, and stops at the first channel
// that plays. A kit call that fails counts as nothing playing there and is not reported. The depth
// limit ends the recursion.
bool AnyChannelPlaying(FMOD::ChannelGroup* group, int depth)
{
    if (group == nullptr || depth > 256)
        return false;
    int channels = 0;
    if (group->getNumChannels(&channels) == FMOD_OK)
        for (int index = 0; index < channels; ++index)
        {
            FMOD::Channel* channel = nullptr;
            bool playing = false;
            if (group->getChannel(index, &channel) == FMOD_OK && channel != nullptr &&
                channel->isPlaying(&playing) == FMOD_OK && playing)
                return true;
        }
    int groups = 0;
    if (group->getNumGroups(&groups) == FMOD_OK)
        for (int index = 0; index < groups; ++index)
        {
            FMOD::ChannelGroup* child = nullptr;
            if (group->getGroup(index, &child) == FMOD_OK && AnyChannelPlaying(child, depth + 1))
                return true;
        }
    return false;
}

// Fills currentValues in two passes. The first moves every parameter with transition type 0; the
// second redoes those for which the target snapshot lists a type of its own. Both start from
// sourceValues, so the second replaces the first pass's result and does not blend it again.
void Interpolate(const AudioMixerConstant& constant, AudioMixerMemory& memory)
{
    const uint64_t count = memory.numParameters;
    const float t = memory.transitionProgress;
    const float* target = memory.blendToTarget != 0 ? memory.blendTargetValues
                                                    : constant.snapshots[memory.targetSnapshot].values.Get();
    for (uint64_t p = 0; p < count; ++p)
        memory.currentValues[p] = EvaluateAudioMixerTransition(0, memory.sourceValues[p], target[p], t);
    // A weighted blend has no single snapshot whose transition types could apply, so type 0 stands
    // for all its parameters.
    if (memory.blendToTarget != 0)
        return;
    const AudioMixerSnapshotConstant& snapshot = constant.snapshots[memory.targetSnapshot];
    for (uint32_t k = 0; k < snapshot.transitionCount; ++k)
    {
        const uint32_t p = snapshot.transitionIndices[k];
        memory.currentValues[p] =
            EvaluateAudioMixerTransition(snapshot.transitionTypes[k], memory.sourceValues[p], target[p], t);
    }
}

// Sends the flagged values to FMOD: each group's volume and pitch, then each effect's wet level
// and own parameters. Volumes and wet levels are decibels and become gains here; pitch and effect
// parameters go out as stored. changedFlags must have been worked out from the final
// currentValues.
void ApplyParameters(const AudioMixerConstant& constant, AudioMixerMemory& memory)
{
    const uint8_t* changed = memory.changedFlags;
    for (uint32_t g = 0; g < constant.groupCount; ++g)
    {
        const AudioMixerGroupConstant& group = constant.groups[g];
        FMOD::ChannelGroup* channelGroup = memory.channelGroups[g];
        if (changed[group.volumeIndex] != 0)
        {
            const float gain = AudioMixerDecibelsToGain(memory.currentValues[group.volumeIndex]);
            // The gain goes to whichever of the group's two faders carries kGroupFaderApplyGain.
            // Creation moves that flag from the VU fader to the embedded one when the group has an
            // attenuation effect, so the volume is not applied twice.
            GroupFaderState* states[2] = {&memory.vuStates[g], &memory.faderStates[g]};
            const int lines[2] = {681, 688};
            for (int s = 0; s < 2; ++s)
            {
                if ((states[s]->flags.load(std::memory_order_relaxed) & kGroupFaderApplyGain) == 0)
                    continue;
                states[s]->targetGain.store(gain, std::memory_order_relaxed);
                if (channelGroup != nullptr)
                {
                    ++memory.parameterKitCalls;
                    Checked(channelGroup->setAudibilityFactor(gain), lines[s]);
                }
            }
        }
        if (changed[group.pitchIndex] != 0 && channelGroup != nullptr)
        {
            ++memory.parameterKitCalls;
            channelGroup->setPitch(memory.currentValues[group.pitchIndex]);
        }
    }
    for (uint32_t e = 0; e < constant.effectCount; ++e)
    {
        const AudioMixerEffectConstant& record = constant.effects[e];
        MixerEffectMemory& state = memory.effects[e];
        if (state.unit == nullptr)
            continue;
        // An effect without a wet level keeps the level of 1 it was given at creation.
        if (HasIndex(record.wetMixLevelIndex) && changed[record.wetMixLevelIndex] != 0)
        {
            // At -6 dB the level comes to about 0.501, so the wet connection gets 0.501 and the
            // dry one 0.499.
            const float level = AudioMixerDecibelsToGain(memory.currentValues[record.wetMixLevelIndex]);
            state.level.store(level, std::memory_order_relaxed);
            if (state.wetConnection != nullptr)
            {
                ++memory.parameterKitCalls;
                state.wetConnection->setMix(level);
            }
            if (state.dryConnection != nullptr)
            {
                // A dry path after another effect's dry path carries what that effect let through
                // dry, so it is scaled by the preceding effect's wet level.
                float g = 1.0f;
                // Example: a level of 0.25 after an effect at 0.5 gives a dry mix of (1 - 0.25) *
                // 0.5 = 0.375. Without a preceding dry path g stays 1 and the mix is 0.75.
                if (HasIndex(record.prevEffectIndex) &&
                    memory.effects[record.prevEffectIndex].dryConnection != nullptr)
                    g = memory.effects[record.prevEffectIndex].level.load(std::memory_order_relaxed);
                ++memory.parameterKitCalls;
                state.dryConnection->setMix((1.0f - level) * g);
            }
            // Has to follow the store of the level, which it reads: a level that has just fallen
            // to 0 then bypasses the unit in the same pass.
            ApplyBypass(constant, memory, e, 747, 749);
        }
        for (uint32_t k = 0; k < record.parameterIndexCount; ++k)
        {
            // k is the parameter's place within its effect, as the unit counts it; p is its place
            // in the mixer's value arrays.
            const uint32_t p = record.parameterIndices[k];
            if (changed[p] == 0)
                continue;
            ++memory.parameterKitCalls;
            const FMOD_RESULT result = state.unit->setParameter(static_cast<int>(k), memory.currentValues[p]);
            // A number the unit refuses as invalid is dropped without a console message; other
            // errors are reported.
            if (result != FMOD_ERR_INVALID_FLOAT)
                Checked(result, 759);
        }
    }
    // Counts every value as applied, even one whose call failed or whose unit is missing. A
    // failure is therefore not repeated at each update, but only once the value changes again.
    memcpy(memory.appliedValues, memory.currentValues, static_cast<size_t>(memory.numParameters) * sizeof(float));
}

// Makes an entry that belongs to the caller; the mixer's own are deleted in
// DestroyAudioMixerMemory. Null means that the entry could not be made or did not take the
// definition, and units of that kind are then left out.
MixerEffectEntry* MakeBuiltinEntry(const AudioEffectDefinition& definition)
{
    MixerEffectEntry* entry = NewMixerEffectEntry();
    if (entry != nullptr && !entry->SetPluginDefinition(definition))
    {
        DeleteMixerEffectEntry(entry);
        return nullptr;
    }
    return entry;
}

void ReportMissingPlugin(const char* name)
{
    core::string message = "Audio effect ";
    message += name;
    message += " could not be found. Check that the project contains the correct native audio plugin libraries "
               "and that the importer settings are set up correctly.";
    ReportError(message.c_str());
}

// Makes the unit for effect `e` and adds it to its group's chain. `skipCheck` is set when a null
// result is expected or already reported, so that the caller stays quiet. Side-chain buffers must
// have been handed out to all effects before the first call, because a send looks up its target's
// buffer even if the target has a higher index.
FMOD::DSP* CreateEffectUnit(const AudioMixerConstant& constant, AudioMixerMemory& memory, FMOD::System& system,
    uint32_t e, bool& skipCheck)
{
    const AudioMixerEffectConstant& record = constant.effects[e];
    MixerEffectMemory& state = memory.effects[e];
    const uint32_t group = record.groupConstantIndex;
    FMOD::ChannelGroup* channelGroup = memory.channelGroups[group];
    skipCheck = false;
    FMOD::DSP* unit = nullptr;
    // A `bypassLine` of 0 adds the unit without bypassing it first. Those that are bypassed here
    // stay so until the end of CreateAudioMixerMemory, when the graph is complete.
    auto addToGroup = [&](int bypassLine, int addLine) {
        if (bypassLine != 0)
            Checked(unit->setBypass(true), bypassLine);
        if (channelGroup != nullptr)
            Checked(channelGroup->addDSP(unit, nullptr), addLine);
    };
    auto builtin = [&](AudioMixerBuiltinUnit kind, void* data, float* buffer) -> FMOD::DSP* {
        const MixerEffectEntry* entry = memory.builtinUnits[kind];
        return entry != nullptr ? entry->CreateInstance(system, data, buffer, nullptr, nullptr,
                                      buffer != nullptr ? memory.sideChainFloats : 0)
                                : nullptr;
    };
    switch (record.type)
    {
    case kAudioMixerEffectSend:
    {
        // A send into an effect that reads no side-chain has nowhere to put its signal: it is
        // left out without a word.
        if (!HasIndex(record.sendTargetEffectIndex) ||
            memory.effects[record.sendTargetEffectIndex].sideChainBuffer == nullptr)
        {
            skipCheck = true;
            return nullptr;
        }
        // The send borrows its target's buffer and owns none: the two units meet in the same block
        // of floats.
        state.sideChainBuffer = memory.effects[record.sendTargetEffectIndex].sideChainBuffer;
        unit = builtin(kAudioMixerUnitSend, &state, state.sideChainBuffer);
        if (unit != nullptr)
            addToGroup(280, 282);
        return unit;
    }
    case kAudioMixerEffectReceive:
        unit = builtin(kAudioMixerUnitReceive, &state, state.sideChainBuffer);
        if (unit != nullptr)
            addToGroup(303, 305);
        return unit;
    case kAudioMixerEffectDuckVolume:
        unit = builtin(kAudioMixerUnitDuckVolume, nullptr, state.sideChainBuffer);
        if (unit != nullptr)
            addToGroup(344, 346);
        return unit;
    case kAudioMixerEffectAttenuation:
    {
        GroupFaderState& fader = memory.faderStates[group];
        unit = builtin(kAudioMixerUnitEmbeddedFader, &fader, nullptr);
        if (unit != nullptr)
        {
            // Stays in force if the query fails without writing a rate, as its result is not
            // looked at.
            int sampleRate = 48000;
            system.getSoftwareFormat(&sampleRate, nullptr, nullptr, nullptr, nullptr, nullptr);
            InitGroupFaderState(fader, static_cast<float>(sampleRate));
            // The embedded fader takes over the group's gain from the VU fader: set on one,
            // cleared on the other. The atomic bit operations leave the other flags as they are.
            // The cleared flag also tells creation later that this group needs no VU fader.
            fader.flags.fetch_or(kGroupFaderApplyGain, std::memory_order_relaxed);
            memory.vuStates[group].flags.fetch_and(~kGroupFaderApplyGain, std::memory_order_relaxed);
            addToGroup(369, 371);
        }
        return unit;
    }
    default:
        break;
    }
    if (record.type >= kAudioMixerEffectFirstPlugin)
    {
        // Plug-in types count up from kAudioMixerEffectFirstPlugin, so the difference is the
        // name's position: the first plug-in type takes name 0, the next name 1.
        const char* name = NthName(constant.pluginEffectNameBuffer.Get(), constant.pluginEffectNameBufferSize,
            static_cast<uint32_t>(record.type - kAudioMixerEffectFirstPlugin));
        int32_t count = 0;
        MixerEffectEntry** list = GetMixerEffectDefinitions(count);
        MixerEffectEntry* entry = FindMixerEffectDefinition(name, list, count);
        if (entry == nullptr)
        {
            ReportMissingPlugin(name);
            skipCheck = true;
            return nullptr;
        }
        unit = entry->CreateInstance(system, nullptr, state.sideChainBuffer, nullptr, nullptr,
            state.sideChainBuffer != nullptr ? memory.sideChainFloats : 0);
        if (unit == nullptr)
            ReportMissingPlugin(entry->definition->Effect().name);
        else
            addToGroup(0, 385);
        return unit;
    }
    // Type 0 names nothing a unit can be made of; it is treated as the mixing unit, as the other
    // codes without a unit of their own are.
    const FMOD_DSP_TYPE type = record.type >= 1 ? static_cast<FMOD_DSP_TYPE>(record.type) : FMOD_DSP_TYPE_MIXER;
    if (system.createDSPByType(type, &unit) != FMOD_OK || unit == nullptr)
    {
        ReportError("Could not initialise internal audio effect");
        return nullptr;
    }
    addToGroup(0, 395);
    return unit;
}

// True for a plug-in type whose definition is registered and flagged as a side-chain target; an
// unknown name gives false. Creation asks twice, to count the readers and then to hand out the
// buffers, and relies on getting the same answers.
bool PluginWantsSideChain(const AudioMixerConstant& constant, uint32_t e)
{
    const int32_t type = constant.effects[e].type;
    if (type < kAudioMixerEffectFirstPlugin)
        return false;
    const char* name = NthName(constant.pluginEffectNameBuffer.Get(), constant.pluginEffectNameBufferSize,
        static_cast<uint32_t>(type - kAudioMixerEffectFirstPlugin));
    int32_t count = 0;
    MixerEffectEntry** list = GetMixerEffectDefinitions(count);
    const MixerEffectEntry* entry = FindMixerEffectDefinition(name, list, count);
    return entry != nullptr && entry->definition != nullptr &&
        (entry->definition->Effect().flags & kAudioEffectFlagSideChainTarget) != 0;
}
} // namespace

// Computes 10^(dB / 20) as a power of two, the last factor being close to log2(10). 0 dB gives
// exactly 1 and -20 dB about 0.1005. The comparison is strict, so -80 dB itself is already 0.
float AudioMixerDecibelsToGain(float decibels)
{
    // Not a number is silence too: a gain that poisons every later sample helps nobody.
    if (!(decibels > -80.0f))
        return 0.0f;
    return FastExp2(decibels * 0.05f * 3.322996f);
}

// Returns null for a constant without groups or snapshots and when an allocation fails. FMOD
// failures are reported instead and leave null groups or units, which later code tests for. The
// steps build on each other: channel groups, side-chain buffers, effect units, VU faders, dry
// connections, and last the first update.
AudioMixerMemory* CreateAudioMixerMemory(const AudioMixerConstant& constant, FMOD::System& system,
    BlobAllocator& allocator, int32_t startSnapshot, bool enableSuspend)
{
    if (constant.groupCount == 0 || constant.snapshotCount == 0)
        return nullptr;
    const int32_t last = static_cast<int32_t>(constant.snapshotCount) - 1;
    // A start outside the range is clamped: with 3 snapshots, -1 becomes 0 and 7 becomes 2.
    const int32_t start = startSnapshot < 0 ? 0 : (startSnapshot > last ? last : startSnapshot);
    void* record = allocator.Allocate(sizeof(AudioMixerMemory), 8);
    if (record == nullptr)
        return nullptr;
    AudioMixerMemory* memory = new (record) AudioMixerMemory();
    // Set before any array is allocated, because DestroyAudioMixerMemory reads the counts through
    // it even when it cleans up after a failure.
    memory->constant = &constant;
    const uint32_t groups = constant.groupCount;
    const uint32_t effects = constant.effectCount;
    const uint64_t parameters = constant.ParameterCount();
    memory->numParameters = parameters;
    bool failed = false;
    memory->channelGroups = AllocateArray<FMOD::ChannelGroup*>(allocator, groups, failed);
    memory->vuDSPs = AllocateArray<FMOD::DSP*>(allocator, groups, failed);
    memory->faderStates = AllocateArray<GroupFaderState>(allocator, groups, failed);
    memory->vuStates = AllocateArray<GroupFaderState>(allocator, groups, failed);
    memory->effects = AllocateArray<MixerEffectMemory>(allocator, effects, failed);
    memory->sourceValues = AllocateArray<float>(allocator, parameters, failed);
    memory->currentValues = AllocateArray<float>(allocator, parameters, failed);
    memory->appliedValues = AllocateArray<float>(allocator, parameters, failed);
    memory->changedFlags = AllocateArray<uint8_t>(allocator, parameters, failed);
    memory->exposedValues = AllocateArray<float>(allocator, constant.exposedParameterCount, failed);
    memory->blendTargetValues = AllocateArray<float>(allocator, parameters, failed);
    memory->silencedGroups = AllocateArray<uint8_t>(allocator, groups, failed);
    // Units and the host's clearing may work in more input channels than the mix has: each buffer
    // holds a block of the wider of the two.
    memory->sideChainFloats = system.SideChainBufferFloats();
    // The stored count is file data: only as many buffers as there are effects to take them are
    // made, so a huge count cannot ask for gigabytes.
    uint32_t readers = 0;
    for (uint32_t e = 0; e < effects; ++e)
    {
        const int32_t type = constant.effects[e].type;
        if (type == kAudioMixerEffectReceive || type == kAudioMixerEffectDuckVolume || PluginWantsSideChain(constant, e))
            ++readers;
    }
    memory->sideChainBufferCount = readers < constant.numSideChainBuffers ? readers : constant.numSideChainBuffers;
    memory->sideChainBuffers =
        AllocateArray<float>(allocator, memory->sideChainFloats * memory->sideChainBufferCount, failed);
    if (failed)
    {
        // Nothing of FMOD's has been made yet, so this frees just the arrays that were allocated
        // and the record itself.
        DestroyAudioMixerMemory(memory, system, allocator);
        return nullptr;
    }
    memory->builtinUnits[kAudioMixerUnitEmbeddedFader] = MakeBuiltinEntry(GetEmbeddedFaderDefinition());
    memory->builtinUnits[kAudioMixerUnitVUFader] = MakeBuiltinEntry(GetVUFaderDefinition());
    memory->builtinUnits[kAudioMixerUnitSend] = MakeBuiltinEntry(GetSendDefinition());
    memory->builtinUnits[kAudioMixerUnitReceive] = MakeBuiltinEntry(GetReceiveDefinition());
    memory->builtinUnits[kAudioMixerUnitDuckVolume] = MakeBuiltinEntry(GetDuckVolumeDefinition());

    // This group stays muted for good. The master group hangs below it until ConnectMixerToOutput
    // moves it, so a mixer that is not connected makes no sound; GetGroupChannelGroup also sends
    // the sources of silenced groups here.
    if (Checked(system.createChannelGroup("MuteGroup", &memory->muteGroup), 188))
        Checked(memory->muteGroup->setMute(true), 189);
    int sampleRate = 48000;
    int outputChannels = 8;
    if (!Checked(system.getSoftwareFormat(&sampleRate, nullptr, &outputChannels, nullptr, nullptr, nullptr), 193))
    {
        sampleRate = 48000;
        outputChannels = 8;
    }
    unsigned int bufferLength = 0;
    Checked(system.getDSPBufferSize(&bufferLength, nullptr), 196);

    for (uint32_t g = 0; g < groups; ++g)
    {
        // Each group starts with the gain on its VU fader; CreateEffectUnit hands it over where
        // the group has an attenuation effect.
        memory->vuStates[g].flags.fetch_or(kGroupFaderApplyGain, std::memory_order_relaxed);
        if (g == 0)
            InitGroupFaderState(memory->vuStates[g], static_cast<float>(sampleRate));
        const char* name = NthName(constant.groupNameBuffer.Get(), constant.groupNameBufferSize, g);
        if (!Checked(system.createChannelGroup(name, &memory->channelGroups[g]), 215))
            memory->channelGroups[g] = nullptr;
    }
    if (memory->muteGroup != nullptr && memory->channelGroups[0] != nullptr)
        Checked(memory->muteGroup->addGroup(memory->channelGroups[0]), 221);
    // A loop of its own, so that a parent exists whatever its index is. Group 0 is the root and
    // its parent index is not read.
    for (uint32_t g = 1; g < groups; ++g)
    {
        FMOD::ChannelGroup* parent = memory->channelGroups[constant.groups[g].parentConstantIndex];
        if (parent != nullptr && memory->channelGroups[g] != nullptr)
            Checked(parent->addGroup(memory->channelGroups[g]), 227);
    }

    uint32_t nextBuffer = 0;
    // Buffers go out in effect order and before any unit is made, since units receive their
    // pointer at creation. With 512 floats to a buffer, the third reader's starts at float 1024.
    for (uint32_t e = 0; e < effects; ++e)
    {
        const int32_t type = constant.effects[e].type;
        const bool wants = type == kAudioMixerEffectReceive || type == kAudioMixerEffectDuckVolume ||
            PluginWantsSideChain(constant, e);
        // A target past the declared buffers gets none (validation refuses such a constant for
        // receives and ducks; a plug-in beyond the count simply reads nothing).
        if (wants && nextBuffer < memory->sideChainBufferCount)
            memory->effects[e].sideChainBuffer = memory->sideChainBuffers + memory->sideChainFloats * nextBuffer++;
    }

    for (uint32_t e = 0; e < effects; ++e)
    {
        bool skipCheck = false;
        memory->effects[e].unit = CreateEffectUnit(constant, *memory, system, e, skipCheck);
        if (memory->effects[e].unit == nullptr && !skipCheck)
        {
            const int32_t type = constant.effects[e].type;
            // The number shown is the real type only for FMOD's own effects: a plug-in appears as
            // 0 and any type below 1 as 1.
            const int32_t shown = type >= kAudioMixerEffectFirstPlugin ? 0 : (type >= 1 ? type : 1);
            char message[128];
            snprintf(message, sizeof(message),
                "AudioMixer: Instantiation of DSP effect of type %d failed. The target platform does not seem to "
                "support it.\n",
                shown);
            ReportError(message);
        }
    }

    // Runs after the effects, because only then is it known which groups have a fader of their own
    // and need no VU fader. The master group gets one in either case, since suspending goes by the
    // level in vuStates[0].
    for (uint32_t g = 0; g < groups; ++g)
    {
        const bool ownFader = (memory->vuStates[g].flags.load(std::memory_order_relaxed) & kGroupFaderApplyGain) == 0;
        if (g != 0 && ownFader)
            continue;
        const MixerEffectEntry* entry = memory->builtinUnits[kAudioMixerUnitVUFader];
        FMOD::DSP* unit =
            entry != nullptr ? entry->CreateInstance(system, &memory->vuStates[g], nullptr, nullptr, nullptr) : nullptr;
        memory->vuDSPs[g] = unit;
        if (unit == nullptr)
            continue;
        Checked(unit->setBypass(true), 428);
        if (memory->channelGroups[g] != nullptr)
            Checked(memory->channelGroups[g]->addDSP(unit, nullptr), 430);
    }

    // Gives the remaining effects that have a wet level a dry path around them: the effect's input
    // is also connected straight to its output unit. The mix on the two connections then sets the
    // balance between treated and untreated sound. If a neighbour cannot be found, the effect
    // simply has no dry path.
    for (uint32_t e = 0; e < effects; ++e)
    {
        const AudioMixerEffectConstant& record = constant.effects[e];
        MixerEffectMemory& state = memory->effects[e];
        state.level.store(state.unit != nullptr ? 1.0f : 0.0f, std::memory_order_relaxed);
        if (IsMixerOwnUnit(record.type) || state.unit == nullptr || !HasIndex(record.wetMixLevelIndex))
            continue;
        FMOD::DSP* input = nullptr;
        FMOD::DSP* output = nullptr;
        if (!Checked(state.unit->getInput(0, &input, nullptr), 452) || input == nullptr)
            continue;
        // wetConnection is the link from the effect to the unit after it, filled in by this call.
        if (!Checked(state.unit->getOutput(0, &output, &state.wetConnection), 453) || output == nullptr)
            continue;
        Checked(output->addInput(input, &state.dryConnection), 454);
    }

    memory->targetSnapshot = start;
    // No finite value equals negative infinity, so the first update flags every finite parameter
    // and sends it.
    for (uint64_t p = 0; p < parameters; ++p)
        memory->appliedValues[p] = kNotSet;
    for (uint32_t x = 0; x < constant.exposedParameterCount; ++x)
        memory->exposedValues[x] = kNotSet;
    // The state of a transition that has already ended, so the first update evaluates the start
    // snapshot at full progress.
    memory->transitionProgress = 1.0f;
    memory->transitionDuration = 0.0f;
    memory->blendToTarget = 0;
    if (parameters != 0)
        memcpy(memory->sourceValues, constant.snapshots[start].values.Get(), static_cast<size_t>(parameters) * sizeof(float));
    // The graph is wired now, so the units added under bypass may run. This comes before the
    // update below, which can bypass an effect again, for instance one whose level is 0.
    for (uint32_t e = 0; e < effects; ++e)
        if (memory->effects[e].unit != nullptr)
            Checked(memory->effects[e].unit->setBypass(false), 484);
    for (uint32_t g = 0; g < groups; ++g)
        if (memory->vuDSPs[g] != nullptr)
            Checked(memory->vuDSPs[g]->setBypass(false), 488);
    // UpdateAudioMixerMemory suspends the mixer only while this flag is set on the master group's
    // VU fader.
    if (enableSuspend)
        memory->vuStates[0].flags.fetch_or(kGroupFaderMeasureLevel, std::memory_order_relaxed);
    // No time passes; the call sends the start snapshot before the caller gets the memory. The
    // threshold is far above ordinary levels, so a mixer that measures and plays nothing can be
    // suspended at once if its countdown is at 0.
    UpdateAudioMixerMemory(constant, *memory, system, 0.0f, 10000.0f);
    return memory;
}

// Accepts null and a memory at any stage of building. Units and groups go first, then the entries
// they were made from, then the arrays, because units hold pointers into faderStates, vuStates,
// effects and the side-chain buffers. The constant must still be alive here.
void DestroyAudioMixerMemory(AudioMixerMemory* memory, FMOD::System& system, BlobAllocator& allocator)
{
    if (memory == nullptr)
        return;
    const AudioMixerConstant& constant = *memory->constant;
    const uint32_t groups = constant.groupCount;
    if (memory->effects != nullptr)
        for (uint32_t e = 0; e < constant.effectCount; ++e)
            if (memory->effects[e].unit != nullptr)
            {
                Checked(memory->effects[e].unit->release(), 505);
                memory->effects[e].unit = nullptr;
            }
    for (uint32_t g = 0; g < groups; ++g)
    {
        if (memory->vuDSPs != nullptr && memory->vuDSPs[g] != nullptr)
            Checked(memory->vuDSPs[g]->release(), 510);
        if (memory->channelGroups != nullptr && memory->channelGroups[g] != nullptr)
            Checked(memory->channelGroups[g]->release(), 511);
    }
    if (memory->muteGroup != nullptr)
        Checked(memory->muteGroup->release(), 514);
    // Has to stay between the releases above and the freeing below, so that FMOD has dealt with
    // the released units before the memory they point to goes.
    Checked(system.update(), 516);
    for (MixerEffectEntry*& entry : memory->builtinUnits)
        if (entry != nullptr)
        {
            entry->Release();
            DeleteMixerEffectEntry(entry);
            entry = nullptr;
        }
    const uint64_t parameters = memory->numParameters;
    FreeArray(allocator, memory->channelGroups, groups);
    FreeArray(allocator, memory->vuDSPs, groups);
    FreeArray(allocator, memory->faderStates, groups);
    FreeArray(allocator, memory->vuStates, groups);
    FreeArray(allocator, memory->effects, constant.effectCount);
    FreeArray(allocator, memory->sourceValues, parameters);
    FreeArray(allocator, memory->currentValues, parameters);
    FreeArray(allocator, memory->appliedValues, parameters);
    FreeArray(allocator, memory->changedFlags, parameters);
    FreeArray(allocator, memory->exposedValues, constant.exposedParameterCount);
    FreeArray(allocator, memory->blendTargetValues, parameters);
    FreeArray(allocator, memory->silencedGroups, groups);
    FreeArray(allocator, memory->sideChainBuffers, memory->sideChainFloats * memory->sideChainBufferCount);
    memory->~AudioMixerMemory();
    allocator.Deallocate(memory);
}

// One step of the mixer. Overrides are written after the interpolation, so they win over any
// snapshot, and the changed flags come after both, so they compare the values that will really be
// sent.
void UpdateAudioMixerMemory(const AudioMixerConstant& constant, AudioMixerMemory& memory, FMOD::System&,
    float deltaTime, float suspendThreshold)
{
    // With a duration of 2 and steps of 0.5, each update adds 0.25 and the fourth ends the
    // transition. A duration of zero or less goes to the end at once.
    if (memory.transitionDuration > 0.0f)
    {
        const float progress = memory.transitionProgress + deltaTime / memory.transitionDuration;
        memory.transitionProgress = progress < 1.0f ? progress : 1.0f;
    }
    else
        memory.transitionProgress = 1.0f;
    Interpolate(constant, memory);
    for (uint32_t x = 0; x < constant.exposedParameterCount; ++x)
        if (memory.exposedValues[x] != kNotSet)
            memory.currentValues[constant.exposedParameterIndices[x]] = memory.exposedValues[x];
    // Not a number equals nothing, itself included, so such a value is flagged at every update.
    for (uint64_t p = 0; p < memory.numParameters; ++p)
        memory.changedFlags[p] = !(memory.currentValues[p] == memory.appliedValues[p]) ? 1 : 0;
    ApplyParameters(constant, memory);

    // A playing channel anywhere below the master group wakes the mixer or keeps it awake.
    // Otherwise it is suspended once the measured level is under the threshold and the countdown
    // has reached 0.
    if (AnyChannelPlaying(memory.channelGroups[0], 0))
        SetMixerSuspended(memory, false);
    else
    {
        GroupFaderState& master = memory.vuStates[0];
        const bool measures = (master.flags.load(std::memory_order_relaxed) & kGroupFaderMeasureLevel) != 0;
        if (measures && suspendThreshold > master.level.load(std::memory_order_relaxed) &&
            master.countdown.load(std::memory_order_relaxed) == 0)
        {
            // With -1 this branch is not entered again, so the mixer is left alone until a playing
            // channel wakes it and the countdown is refilled.
            master.countdown.store(-1, std::memory_order_relaxed);
            SetMixerSuspended(memory, true);
        }
    }
}

// Suspends by making the head unit of the master channel group inactive; the unit stays connected,
// so waking needs no rewiring. Without a master channel group or a head the call does nothing.
void SetMixerSuspended(AudioMixerMemory& memory, bool suspend)
{
    FMOD::DSP* head = nullptr;
    if (memory.channelGroups == nullptr || memory.channelGroups[0] == nullptr)
        return;
    memory.channelGroups[0]->getDSPHead(&head);
    if (head == nullptr)
        return;
    bool active = false;
    head->getActive(&active);
    // The countdown is refilled with the sample rate only when the head is already active. Waking
    // a suspended mixer therefore takes one call to activate it and a later one to refill, and
    // each update with a playing channel starts the count afresh.
    if (!suspend && active)
    {
        FMOD::System* system = nullptr;
        int sampleRate = 0;
        if (head->getSystemObject(&system) == FMOD_OK && system != nullptr &&
            system->getSoftwareFormat(&sampleRate, nullptr, nullptr, nullptr, nullptr, nullptr) == FMOD_OK)
            memory.vuStates[0].countdown.store(sampleRate, std::memory_order_relaxed);
    }
    head->setActive(!suspend);
}

// Asks FMOD and keeps no flag of its own. Whatever cannot be asked, such as a missing master
// group, counts as not suspended.
bool IsMixerSuspended(const AudioMixerMemory& memory)
{
    FMOD::DSP* head = nullptr;
    if (memory.channelGroups == nullptr || memory.channelGroups[0] == nullptr ||
        memory.channelGroups[0]->getDSPHead(&head) != FMOD_OK || head == nullptr)
        return false;
    bool active = true;
    head->getActive(&active);
    return !active;
}

// Starts from the values as they stand, so a transition begun halfway through another goes on
// without a jump. Asking again for the snapshot already aimed at changes only the duration and
// keeps the progress: at 0.5, a new duration of 4 leaves 2 to go. `snapshot` must be a valid
// index, as Interpolate uses it unchecked.
void TransitionToSnapshot(AudioMixerMemory& memory, int32_t snapshot, float duration)
{
    if (snapshot != memory.targetSnapshot || memory.blendToTarget != 0)
    {
        memcpy(memory.sourceValues, memory.currentValues, static_cast<size_t>(memory.numParameters) * sizeof(float));
        memory.transitionProgress = 0.0f;
        memory.blendToTarget = 0;
        memory.targetSnapshot = snapshot;
    }
    memory.transitionDuration = duration;
}

// Aims at a weighted mean of several snapshots. Weights of zero or less, or not a number, count as
// 0, and the rest are scaled to add up to 1. Unlike TransitionToSnapshot, it restarts the
// transition at every call, even with the same arguments.
void TransitionToSnapshots(const AudioMixerConstant& constant, AudioMixerMemory& memory, const int32_t* snapshots,
    const float* weights, uint32_t count, float duration)
{
    const size_t bytes = static_cast<size_t>(memory.numParameters) * sizeof(float);
    if (bytes != 0)
        memset(memory.blendTargetValues, 0, bytes);
    float sum = 0.0f;
    for (uint32_t i = 0; i < count; ++i)
        sum += weights[i] > 0.0f ? weights[i] : 0.0f;
    // Weights 3 and 1 give f = 0.25 and shares of 0.75 and 0.25, so a parameter at -20 and 0 aims
    // at -15: the mean is taken of the stored values, decibels included. Without a positive
    // weight, f is 0 and every target is 0.
    const float f = sum > 0.0f ? 1.0f / sum : 0.0f;
    for (uint32_t i = 0; i < count; ++i)
    {
        const float w = (weights[i] > 0.0f ? weights[i] : 0.0f) * f;
        const float* values = constant.snapshots[snapshots[i]].values.Get();
        for (uint64_t p = 0; p < memory.numParameters; ++p)
            memory.blendTargetValues[p] += values[p] * w;
    }
    if (bytes != 0)
        memcpy(memory.sourceValues, memory.currentValues, bytes);
    memory.transitionProgress = 0.0f;
    // Interpolate now reads blendTargetValues. targetSnapshot keeps its old index, which is why
    // TransitionToSnapshot tests this flag as well: going back to that same snapshot must still
    // start a transition.
    memory.blendToTarget = 1;
    memory.transitionDuration = duration;
}

// The override holds against every snapshot until it is cleared. Passing negative infinity is the
// same as clearing it, since that is kNotSet.
void SetExposedParameter(AudioMixerMemory& memory, int32_t exposed, float value)
{
    memory.exposedValues[exposed] = value;
}

// At the next update the parameter is back at its interpolated value, in one step and without a
// transition.
void ClearExposedParameter(AudioMixerMemory& memory, int32_t exposed)
{
    memory.exposedValues[exposed] = kNotSet;
}

void ClearExposedParameters(const AudioMixerConstant& constant, AudioMixerMemory& memory)
{
    for (uint32_t x = 0; x < constant.exposedParameterCount; ++x)
        memory.exposedValues[x] = kNotSet;
}

// Gives an override as soon as it is set, before an update has carried it into currentValues. The
// comparison fails for kNotSet and for not a number, and the current value is returned then.
float GetMixerParameterValue(const AudioMixerConstant& constant, const AudioMixerMemory& memory, int32_t exposed)
{
    const float value = memory.exposedValues[exposed];
    if (value >= -std::numeric_limits<float>::max())
        return value;
    return memory.currentValues[constant.exposedParameterIndices[exposed]];
}

// Gives the channel group that a source routed to `group` should play in, or null for an unknown
// GUID. While the group is silenced the answer is the muted group; channels that already play in
// the real one are not moved.
FMOD::ChannelGroup* GetGroupChannelGroup(const AudioMixerConstant& constant, const AudioMixerMemory& memory,
    const GUID& group)
{
    const int32_t index = FindAudioMixerGroup(constant, group);
    if (index < 0)
        return nullptr;
    if (memory.silencedGroups[index] != 0)
        return memory.muteGroup;
    return memory.channelGroups[index];
}

// Moves the master group out of the muted group, where creation put it, and so makes the mixer
// audible.
void ConnectMixerToOutput(const AudioMixerConstant&, AudioMixerMemory& memory, FMOD::ChannelGroup* output)
{
    if (output == nullptr || memory.channelGroups[0] == nullptr)
        return;
    Checked(output->addGroup(memory.channelGroups[0]), 1026);
}

// Notes the silence for GetGroupChannelGroup and passes it to those effects of the group that keep
// an AudioEffectState. Effects of its child groups are not touched, and an index past the last
// group is ignored.
void SetGroupSilenced(const AudioMixerConstant& constant, AudioMixerMemory& memory, uint32_t group, bool silenced)
{
    if (group >= constant.groupCount)
        return;
    memory.silencedGroups[group] = silenced ? 1 : 0;
    for (uint32_t e = 0; e < constant.effectCount; ++e)
    {
        const AudioMixerEffectConstant& record = constant.effects[e];
        FMOD::DSP* unit = memory.effects[e].unit;
        if (record.groupConstantIndex != group || record.type < 0 || unit == nullptr)
            continue;
        void* userData = nullptr;
        // A unit without user data has no state that could carry the muted flag.
        if (unit->getUserData(&userData) != FMOD_OK || userData == nullptr)
            continue;
        AudioEffectState* state = static_cast<AudioEffectState*>(userData);
        if (state->definition == nullptr)
            continue;
        // The mixer thread rewrites the clock bits of these flags every block: without the lock
        // its write could undo this one.
        FMOD::System* system = nullptr;
        if (unit->getSystemObject(&system) != FMOD_OK || system == nullptr)
            continue;
        AudioKitDSPLock lock(*system);
        if (silenced)
            state->flags |= kAudioEffectStateMuted;
        else
            state->flags &= ~kAudioEffectStateMuted;
    }
}

// Gives the group's level in decibels, never below -80. For an unknown GUID it returns false and
// leaves `decibels` alone. The first call is what turns the metering on, so it returns whatever
// level the state already held.
bool GetGroupVUInfo(const AudioMixerConstant& constant, AudioMixerMemory& memory, const GUID& group,
    float& decibels)
{
    const int32_t index = FindAudioMixerGroup(constant, group);
    if (index < 0)
        return false;
    // The "VUFader" ends the group's chain; without one the group's level is its "EmbeddedFader"'s.
    GroupFaderState& state = memory.vuDSPs[index] != nullptr ? memory.vuStates[index] : memory.faderStates[index];
    // Metering every group on every block would cost each fader a pass over its output: a group
    // is metered once someone reads it.
    state.flags.fetch_or(kGroupFaderMeasureLevel, std::memory_order_relaxed);
    // The factor 10 treats the level as a power, not an amplitude: 0.01 gives -20 dB.
    const float level = state.level.load(std::memory_order_relaxed);
    // A meter is read rarely: the exact logarithm, not the mixer's fast one.
    const float measured = level > 0.0f ? 10.0f * std::log10(level) : -80.0f;
    decibels = measured > -80.0f ? measured : -80.0f;
    return true;
}

// ApplyParameters looks at the bypass only when an effect's wet level has changed. After a change
// to a bypass flag in the constant, this call is what carries it to the units.
void UpdateEffectBypass(const AudioMixerConstant& constant, AudioMixerMemory& memory)
{
    for (uint32_t e = 0; e < constant.effectCount; ++e)
        ApplyBypass(constant, memory, e, 1108, 1110);
}
