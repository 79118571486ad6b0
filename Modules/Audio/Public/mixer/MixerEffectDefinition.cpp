/*
 * Builds the two matching descriptions of an audio effect, one for the kit and one for the engine,
 * and makes running units from them. Each Init function fills both halves from a different source
 * and puts the parameters into arrays the definition owns. A registry entry holds one definition,
 * and replaces it only once a new one has been made. CreateInstance ties a definition to a fresh
 * instance state and gives that state to the kit as user data, where the unit callbacks find it.
 * The state holds its own reference, so a definition outlives its entry while units still use it.
 */
#include "Modules/Audio/Public/mixer/MixerEffectDefinition.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>

#include "Modules/Audio/Kit/System.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/mixer/MixerEffectUnitCallbacks.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
// Checked before a count is turned into array sizes or cast to the kit's signed int.
constexpr uint32_t kMaxEffectParameters = 1024;
constexpr size_t kMaxParameterDescription = 255;

// Reads no further than sourceCapacity, so a fixed-size field that fills its array without a
// terminator is still a valid source. The result is always terminated and cut to fit: 32
// unterminated characters copied into a 32-byte field leave 31 and the zero. The capacity must be
// at least 1, as capacity - 1 would wrap.
void CopyEffectText(char* destination, size_t capacity, const char* source, size_t sourceCapacity)
{
    const size_t length = strnlen(source, sourceCapacity < capacity - 1 ? sourceCapacity : capacity - 1);
    memcpy(destination, source, length);
    destination[length] = '\0';
}

// A null text gives an allocated empty string, so a null result means only that memory ran out.
// Text beyond 255 characters is cut. The copy belongs to the definition, whose destructor frees
// it.
char* DuplicateEffectText(const char* text)
{
    const size_t length = text != nullptr ? strnlen(text, kMaxParameterDescription) : 0;
    char* copy = static_cast<char*>(AllocateMemory(length + 1, 16, kMemAudio, kAllocateOptionReturnNullIfOutOfMemory));
    if (copy == nullptr)
        return nullptr;
    if (length > 0)
        memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}
} // namespace

// Constructor and destructor are private, so definitions exist only on this allocator and Release
// can hand the memory back to it.
MixerEffectDefinition* MixerEffectDefinition::Create()
{
    void* memory = AllocateMemory(sizeof(MixerEffectDefinition), alignof(MixerEffectDefinition), kMemAudio,
        kAllocateOptionReturnNullIfOutOfMemory);
    return memory != nullptr ? new (memory) MixerEffectDefinition() : nullptr;
}

void MixerEffectDefinition::Release()
{
    // fetch_sub returns the count before the subtraction, so exactly one caller sees 1 and
    // destroys the record, even when an entry and a unit on another thread let go together. The
    // definition must not be touched after giving up a reference.
    if (m_References.fetch_sub(1) != 1)
        return;
    this->~MixerEffectDefinition();
    FreeMemory(this, kMemAudio);
}

MixerEffectDefinition::~MixerEffectDefinition()
{
    // The texts are owned through the kit array alone, because derived engine parameters point at
    // the same strings. The arrays start zeroed, so an entry never filled in has a null
    // description.
    for (uint32_t index = 0; m_KitParameters != nullptr && index < m_ParameterCount; ++index)
        FreeMemory(const_cast<char*>(m_KitParameters[index].description), kMemAudio);
    FreeMemory(m_KitParameters, kMemAudio);
    FreeMemory(m_EffectParameters, kMemAudio);
}

// Expects a definition without arrays, since a second call would overwrite the only pointers to
// the first ones. Both halves are linked to the arrays only after both allocations succeed, so a
// failure never leaves a parameter count without its parameters.
bool MixerEffectDefinition::AllocateParameters(uint32_t count)
{
    m_ParameterCount = count;
    if (count == 0)
        return true;
    m_KitParameters = static_cast<FMOD_DSP_PARAMETERDESC*>(AllocateZeroedMemory(count, sizeof(FMOD_DSP_PARAMETERDESC),
        16, kMemAudio, kAllocateOptionReturnNullIfOutOfMemory));
    m_EffectParameters = static_cast<AudioEffectParameterDefinition*>(AllocateZeroedMemory(count,
        sizeof(AudioEffectParameterDefinition), 16, kMemAudio, kAllocateOptionReturnNullIfOutOfMemory));
    if (m_KitParameters == nullptr || m_EffectParameters == nullptr)
    {
        // An array that was allocated stays in its member for the destructor. The count stays in
        // step with the kit array, the one the destructor walks.
        m_ParameterCount = m_KitParameters != nullptr ? count : 0;
        return false;
    }
    m_Kit.numparameters = static_cast<int>(count);
    m_Kit.paramdesc = m_KitParameters;
    m_Effect.parameterCount = count;
    m_Effect.parameterDefinitions = m_EffectParameters;
    return true;
}

// Used for plug-in and kit-description sources only. A definition made from a built-in type goes
// without, because its units are created by type and run the kit's own code.
void MixerEffectDefinition::SetKitCallbacks()
{
    m_Kit.create = &MixerEffectUnitCreate;
    m_Kit.release = &MixerEffectUnitRelease;
    m_Kit.reset = &MixerEffectUnitReset;
    m_Kit.read = &MixerEffectUnitRead;
    m_Kit.setposition = &MixerEffectUnitSetPosition;
    m_Kit.setparameter = &MixerEffectUnitSetParameter;
    m_Kit.getparameter = &MixerEffectUnitGetParameter;
}

void MixerEffectDefinition::DeriveParameter(const FMOD_DSP_PARAMETERDESC& kit, AudioEffectParameterDefinition& effect)
{
    CopyEffectText(effect.name, sizeof(effect.name), kit.name, sizeof(kit.name));
    CopyEffectText(effect.unit, sizeof(effect.unit), kit.label, sizeof(kit.label));
    // Matches lower-case "hz" exactly, and the three bytes copied include the terminator. It has
    // to come after the unit was copied, as the tests below read the corrected text.
    if (strcmp(effect.unit, "hz") == 0)
        memcpy(effect.unit, "Hz", 3);
    // Shared, not copied: the pointer stays valid as long as the kit parameter's text does.
    effect.description = kit.description;
    effect.minimum = kit.min;
    effect.maximum = kit.max;
    effect.defaultValue = kit.defaultval;
    // A "%" parameter running from 0 to 1 gets scale 100, so 0.25 reads as 25; one with maximum
    // 100 already holds percent and keeps scale 1.
    effect.displayScale = strcmp(effect.unit, "%") == 0 && kit.max == 1.0f ? 100.0f : 1.0f;
    effect.displayExponent = strcasecmp(effect.unit, "ms") == 0 || strcasecmp(effect.unit, "Hz") == 0 ? 3.0f : 1.0f;
}

// The kit is asked through a temporary unit, which is released again on each path once it exists.
// On failure the two size fields are still set, because SetKitType keeps the failed definition in
// its entry.
bool MixerEffectDefinition::InitFromKitType(FMOD::System& system, FMOD_DSP_TYPE type)
{
    FMOD::DSP* unit = nullptr;
    if (system.createDSPByType(type, &unit) != FMOD_OK || unit == nullptr)
    {
        char message[128];
        snprintf(message, sizeof(message), "Instantiation of FMOD effect type %d failed", static_cast<int>(type));
        ReportError(message);
        m_Effect.structureSize = kAudioEffectDefinitionSize;
        m_Effect.parameterDefinitionSize = kAudioEffectParameterDefinitionSize;
        return false;
    }
    int count = 0;
    unit->getNumParameters(&count);
    // One byte more than the 32 the kit's name can take, so the text stays terminated.
    char kitName[33] = {};
    unit->getInfo(kitName, nullptr, nullptr, nullptr, nullptr);
    MixerEffectNameFromKitName(kitName, m_Effect.name);
    CopyEffectText(m_Kit.name, sizeof(m_Kit.name), m_Effect.name, sizeof(m_Effect.name));
    m_Effect.structureSize = kAudioEffectDefinitionSize;
    m_Effect.parameterDefinitionSize = kAudioEffectParameterDefinitionSize;
    const uint32_t parameters = count > 0 ? static_cast<uint32_t>(count) : 0u;
    if (parameters > kMaxEffectParameters || !AllocateParameters(parameters))
    {
        unit->release();
        return false;
    }
    for (uint32_t index = 0; index < parameters; ++index)
    {
        FMOD_DSP_PARAMETERDESC& kit = m_KitParameters[index];
        char description[kMaxParameterDescription + 1] = {};
        unit->getParameterInfo(static_cast<int>(index), kit.name, kit.label, description, sizeof(description), &kit.min,
            &kit.max);
        // getParameterInfo reports no default, so the current value of the untouched unit is taken
        // as the default.
        unit->getParameter(static_cast<int>(index), &kit.defaultval, nullptr, 0);
        // DeriveParameter corrects only the engine's half and takes the kit parameter as const, so
        // the kit's label is corrected here.
        if (strncmp(kit.label, "hz", sizeof(kit.label)) == 0)
            memcpy(kit.label, "Hz", 3);
        kit.description = DuplicateEffectText(description);
        DeriveParameter(kit, m_EffectParameters[index]);
    }
    unit->release();
    return true;
}

// The checks come before any member is written, so a refused record leaves this definition as it
// was.
bool MixerEffectDefinition::InitFromPluginDefinition(const AudioEffectDefinition& definition)
{
    // Only a record of the layout this host knows is read past its size word.
    if (definition.structureSize != kAudioEffectDefinitionSize ||
        definition.parameterDefinitionSize != kAudioEffectParameterDefinitionSize ||
        definition.parameterCount > kMaxEffectParameters ||
        (definition.parameterCount > 0 && definition.parameterDefinitions == nullptr))
        return false;
    // Takes over the flags and callbacks. The name is then copied again to make sure it is
    // terminated.
    m_Effect = definition;
    CopyEffectText(m_Effect.name, sizeof(m_Effect.name), definition.name, sizeof(definition.name));
    CopyEffectText(m_Kit.name, sizeof(m_Kit.name), m_Effect.name, sizeof(m_Effect.name));
    // The copied pointer leads to the plug-in's own array. Clearing it first means that a failed
    // allocation leaves no link to that array.
    m_Effect.parameterDefinitions = nullptr;
    m_Effect.parameterCount = 0;
    SetKitCallbacks();
    if (!AllocateParameters(definition.parameterCount))
        return false;
    for (uint32_t index = 0; index < definition.parameterCount; ++index)
    {
        const AudioEffectParameterDefinition& source = definition.parameterDefinitions[index];
        // Copied whole instead of derived: a plug-in states its own display scale and exponent.
        m_EffectParameters[index] = source;
        FMOD_DSP_PARAMETERDESC& kit = m_KitParameters[index];
        kit.defaultval = source.defaultValue;
        kit.min = source.minimum;
        kit.max = source.maximum;
        kit.description = DuplicateEffectText(source.description);
        CopyEffectText(kit.label, sizeof(kit.label), source.unit, sizeof(source.unit));
        CopyEffectText(kit.name, sizeof(kit.name), source.name, sizeof(source.name));
    }
    return true;
}

bool MixerEffectDefinition::InitFromKitDescription(const FMOD_DSP_DESCRIPTION& description)
{
    if (description.numparameters < 0 || static_cast<uint32_t>(description.numparameters) > kMaxEffectParameters ||
        (description.numparameters > 0 && description.paramdesc == nullptr))
        return false;
    // As with a plug-in, the borrowed parameter list is dropped at once and replaced by owned
    // arrays, and the callbacks are replaced by the engine's.
    m_Kit = description;
    m_Kit.paramdesc = nullptr;
    m_Kit.numparameters = 0;
    SetKitCallbacks();
    m_Effect.structureSize = kAudioEffectDefinitionSize;
    m_Effect.parameterDefinitionSize = kAudioEffectParameterDefinitionSize;
    CopyEffectText(m_Effect.name, sizeof(m_Effect.name), description.name, sizeof(description.name));
    if (!AllocateParameters(static_cast<uint32_t>(description.numparameters)))
        return false;
    for (uint32_t index = 0; index < m_ParameterCount; ++index)
    {
        m_KitParameters[index] = description.paramdesc[index];
        // The line above copied the caller's pointer. It has to be replaced by an owned text,
        // since the destructor frees whatever stands here.
        m_KitParameters[index].description = DuplicateEffectText(description.paramdesc[index].description);
        DeriveParameter(m_KitParameters[index], m_EffectParameters[index]);
    }
    return true;
}

void MixerEffectNameFromKitName(const char* kitName, char (&name)[32])
{
    // "FMOD Echo" becomes "Echo"; a name without the prefix stays whole.
    const char* shown = strncmp(kitName, "FMOD ", 5) == 0 ? kitName + 5 : kitName;
    CopyEffectText(name, sizeof(name), shown, 31);
}

MixerEffectEntry* NewMixerEffectEntry()
{
    void* memory = AllocateMemory(sizeof(MixerEffectEntry), alignof(MixerEffectEntry), kMemAudio,
        kAllocateOptionReturnNullIfOutOfMemory);
    return memory != nullptr ? new (memory) MixerEffectEntry() : nullptr;
}

void DeleteMixerEffectEntry(MixerEffectEntry* entry)
{
    if (entry == nullptr)
        return;
    entry->Release();
    entry->~MixerEffectEntry();
    FreeMemory(entry, kMemAudio);
}

// When no definition can be allocated, the entry keeps its old one. A type the kit cannot make is
// still stored, marked as failed, and its kitType keeps the entry in the list when the registry
// refreshes.
void MixerEffectEntry::SetKitType(FMOD::System& system, FMOD_DSP_TYPE type)
{
    MixerEffectDefinition* made = MixerEffectDefinition::Create();
    if (made == nullptr)
        return;
    failed = !made->InitFromKitType(system, type);
    Release();
    definition = made;
    kitType = type;
}

bool MixerEffectEntry::SetPluginDefinition(const AudioEffectDefinition& effect)
{
    MixerEffectDefinition* made = MixerEffectDefinition::Create();
    if (made == nullptr)
        return false;
    if (!made->InitFromPluginDefinition(effect))
    {
        // Drops the only reference, which frees the half-built record with any arrays it already
        // had.
        made->Release();
        return false;
    }
    Release();
    definition = made;
    // The unknown type sends CreateInstance down the callback path and lets a registry refresh
    // remove the entry once no plug-in exports the effect.
    kitType = FMOD_DSP_TYPE_UNKNOWN;
    return true;
}

void MixerEffectEntry::Release()
{
    if (definition != nullptr)
        definition->Release();
    // Cleared so that a second call, such as the one in DeleteMixerEffectEntry, drops no reference
    // twice.
    definition = nullptr;
}

FMOD::DSP* MixerEffectEntry::CreateInstance(FMOD::System& system, void* unitData, float* sideChainBuffer, void* extra,
    float** spatializerData, size_t sideChainFloats) const
{
    FMOD::DSP* unit = nullptr;
    // A built-in unit has no engine state, so the remaining arguments go unused and
    // spatializerData is not written.
    if (kitType != FMOD_DSP_TYPE_UNKNOWN)
        return system.createDSPByType(kitType, &unit) == FMOD_OK ? unit : nullptr;
    if (definition == nullptr)
        return nullptr;
    AudioEffectState* state = static_cast<AudioEffectState*>(
        AllocateZeroedMemory(1, sizeof(AudioEffectState), 16, kMemAudio, kAllocateOptionReturnNullIfOutOfMemory));
    if (state == nullptr)
        return nullptr;
    state->structureSize = kAudioEffectSharedStateSize;
    state->sideChainBuffer = sideChainBuffer;
    state->sideChainFloats = sideChainBuffer != nullptr ? sideChainFloats : 0;
    state->unitData = unitData;
    state->extra = extra;
    state->hostVersion = kAudioEffectHostVersion;
    state->engineClock = &GetAudioDSPClockRecord();
    if ((definition->Effect().flags & kAudioEffectFlagSideChainTarget) != 0)
        state->flags |= kAudioEffectStateSideChainTarget;
    // The unit's own reference, taken before createDSP because the create callback already reads
    // the definition and the release callback drops this reference.
    definition->AddReference();
    state->definition = definition;
    // A local copy, since userdata differs for each unit while the definition is shared by all of
    // them.
    FMOD_DSP_DESCRIPTION description = definition->Kit();
    description.userdata = state;
    // The create callback runs inside this call, so the state has to be complete before it.
    const FMOD_RESULT result = system.createDSP(&description, &unit);
    if (result != FMOD_OK)
    {
        // A failing create callback (80, or 36) had the kit release the unit, whose release callback
        // freed the state; any other refusal came before the unit existed.
        if (result != FMOD_ERR_UNSUPPORTED && result != FMOD_ERR_INVALID_HANDLE)
        {
            definition->Release();
            FreeMemory(state, kMemAudio);
        }
        return nullptr;
    }
    // The block stays owned by the state and is freed by the unit's release callback, so the
    // caller's pointer is good only while the unit lives.
    if (spatializerData != nullptr && state->spatializerData != nullptr)
        *spatializerData = state->spatializerData;
    return unit;
}
