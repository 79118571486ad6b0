#pragma once
// Mixes its inputs in the kit's group tree: its inputs own groups under its group, each at its
// input weight, and a MIXER unit at the top of its group carries the mixer's own weight on its
// output connection. Main thread.
#include "Modules/Audio/Public/Director/AudioPlayable.h"

namespace FMOD
{
class DSP;
class DSPConnection;
} // namespace FMOD

class AudioMixerPlayable final : public AudioPlayable
{
public:
    AudioMixerPlayable() = default;

    ScriptingClassPtr GetScriptClass() const override;
    bool IsOfType(ScriptingClassPtr klass) const override;
    void ReleaseScriptInstance() override;
    void OnRefreshFMOD(FMOD::System* system) override;
    void OnConnectFMOD(FMOD::System* system) override;
    void OnInvalidateFMOD(FMOD::System* system) override;
    void OnApplyWeight(float weight) override;
    void ReleaseKitObjects() override;

    bool GetAutoNormalize() const { return m_AutoNormalize; }
    void SetAutoNormalize(bool normalize) { m_AutoNormalize = normalize; }
    FMOD::DSP* GetDSP() const { return m_DSP; }
    FMOD::DSPConnection* GetDSPConnection() const { return m_DSPConnection; }

private:
    FMOD::DSP* m_DSP = nullptr;
    FMOD::DSPConnection* m_DSPConnection = nullptr;
    bool m_AutoNormalize = false;
};
