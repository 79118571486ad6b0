#pragma once
// An effect the engine can put into the kit's DSP network: the kit's description of the unit,
// whose callbacks lead back into the engine (the kit-side callbacks), paired with the effect
// definition in the engine's own format. Reference counted: entries and unit states each hold one
// reference, and the last release frees the record with its parameter arrays and texts (memory
// label "Audio"). Main thread, but the references the kit's release callback drops.
#include <atomic>
#include <cstdint>

#include "Modules/Audio/Kit/DSP.h"
#include "Modules/Audio/Public/mixer/AudioEffectDefinition.h"

class MixerEffectDefinition
{
public:
    /// A zeroed definition holding one reference; null when it cannot be allocated.
    static MixerEffectDefinition* Create();
    void AddReference() { m_References.fetch_add(1); }
    void Release();

    /// Describes a built-in kit effect by creating one unit of it; false (the definition stays
    /// nameless) after reporting a type the kit cannot make.
    bool InitFromKitType(FMOD::System& system, FMOD_DSP_TYPE type);
    /// Wraps a plug-in's definition; false for one whose sizes this host does not know.
    bool InitFromPluginDefinition(const AudioEffectDefinition& definition);
    /// Copies a kit description and derives the engine's half from it.
    bool InitFromKitDescription(const FMOD_DSP_DESCRIPTION& description);

    const AudioEffectDefinition& Effect() const { return m_Effect; }
    AudioEffectDefinition& Effect() { return m_Effect; }
    const FMOD_DSP_DESCRIPTION& Kit() const { return m_Kit; }
    int32_t References() const { return m_References.load(); }

    /// Derives an engine parameter from a kit one: "hz" becomes "Hz", "ms" and "Hz" (any case)
    /// show exponent 3, "%" with maximum 1 shows scale 100.
    static void DeriveParameter(const FMOD_DSP_PARAMETERDESC& kit, AudioEffectParameterDefinition& effect);

private:
    MixerEffectDefinition() = default;
    ~MixerEffectDefinition();
    bool AllocateParameters(uint32_t count);
    void SetKitCallbacks();

    FMOD_DSP_DESCRIPTION m_Kit{};
    AudioEffectDefinition m_Effect{};
    std::atomic<int32_t> m_References{1};
    uint32_t m_ParameterCount = 0;
    FMOD_DSP_PARAMETERDESC* m_KitParameters = nullptr;
    AudioEffectParameterDefinition* m_EffectParameters = nullptr;
};

/// The engine's name for a built-in kit effect: the kit's name without a leading "FMOD ", at most
/// 31 characters.
void MixerEffectNameFromKitName(const char* kitName, char (&name)[32]);

/// One registry entry: a counted reference to a definition and the registry's bookkeeping.
struct MixerEffectEntry
{
    MixerEffectDefinition* definition = nullptr;
    bool failed = false;
    bool seen = false;
    /// The built-in kit type the entry describes (0: a plug-in's or the engine's definition).
    FMOD_DSP_TYPE kitType = FMOD_DSP_TYPE_UNKNOWN;

    void SetKitType(FMOD::System& system, FMOD_DSP_TYPE type);
    /// False (the entry unchanged) for a definition the host refuses.
    bool SetPluginDefinition(const AudioEffectDefinition& effect);
    void Release();
    /// Makes one kit unit of the effect with its instance state; null when the kit refuses it.
    /// `spatializerData` (may be null) receives the state's spatializer block; `sideChainFloats`
    /// is the size of `sideChainBuffer` (0: unknown).
    FMOD::DSP* CreateInstance(FMOD::System& system, void* unitData, float* sideChainBuffer, void* extra,
        float** spatializerData, size_t sideChainFloats = 0) const;
};

/// Allocates and frees entries under the label "Audio".
MixerEffectEntry* NewMixerEffectEntry();
void DeleteMixerEffectEntry(MixerEffectEntry* entry);
