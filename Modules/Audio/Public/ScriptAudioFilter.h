#pragma once
// The filter of a script behaviour with an OnAudioFilterRead method: a kit unit whose read
// callback hands each block to the script on the mixer thread and takes the script's samples back.
// Every such filter shares one managed float array under one lock, sized on the main thread for
// the kit's block length and widest frame; the array's Length is set to the block's sample count
// for the call, and a block that does not fit (the kit's block grew since) passes through without
// the script. A block also passes through while the behaviour is disabled and after the script
// threw (logged against the behaviour). The unit starts bypassed: the behaviour's enabled state,
// given through SetBypass, decides when it runs. Main thread, but ReadCallback (mixer thread).
#include <atomic>
#include <cstdint>

#include "Modules/Audio/Kit/AudioKitTypes.h"
#include "Modules/Audio/Kit/DSP.h"
#include "Runtime/Mono/ScriptingTypes.h"

class AudioListener;
class AudioSource;
class MonoBehaviour;
class Object;

class ScriptAudioFilter
{
public:
    /// Makes the unit unless audio is off.
    explicit ScriptAudioFilter(MonoBehaviour& behaviour);
    ~ScriptAudioFilter();
    ScriptAudioFilter(const ScriptAudioFilter&) = delete;
    ScriptAudioFilter& operator=(const ScriptAudioFilter&) = delete;

    /// The unit, made first when there is none (null while audio is off or the kit refused).
    FMOD::DSP* GetOrCreateDSP();
    FMOD::DSP* GetDSP() const { return m_DSP; }
    /// Bypasses the unit (the behaviour left its managers) or lets it run again.
    void SetBypass(bool bypass);
    /// Stops a source that plays the unit, then releases the unit; the next GetOrCreateDSP makes a
    /// new one.
    void Cleanup();
    MonoBehaviour& GetBehaviour() const { return m_Behaviour; }
    /// The listener that has the unit in its chain, if any.
    void SetListener(AudioListener* listener) { m_Listener = listener; }
    AudioListener* GetListener() const { return m_Listener; }
    /// The audio source that plays the unit as its generator (a source without a clip), if any:
    /// the unit is then its sound, in no chain.
    void SetPlayingSource(AudioSource* source) { m_PlayingSource = source; }
    AudioSource* GetPlayingSource() const { return m_PlayingSource; }
    bool IsPlayedBySource() const { return m_PlayingSource != nullptr; }

    static FMOD_RESULT ReadCallback(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int inChannels,
        int outChannels);

private:
    void CreateDSP();
    void Process(const float* in, float* out, unsigned int length, int channels);

    MonoBehaviour& m_Behaviour;
    FMOD::DSP* m_DSP = nullptr;
    // What the mixer thread reads, taken on the main thread.
    MonoDomain* m_Domain = nullptr;
    ScriptingObjectPtr m_Instance = nullptr;
    ScriptingMethodPtr m_Method = nullptr;
    int32_t m_InstanceID = 0;
    AudioListener* m_Listener = nullptr;
    AudioSource* m_PlayingSource = nullptr;
    std::atomic<bool> m_Enabled{false};
};

/// Lets the shared array go (the domain that made it is going away).
void ReleaseScriptAudioFilterArray();
/// The shared array's capacity in floats (0 while there is none).
uint32_t GetScriptAudioFilterArrayCapacity();
