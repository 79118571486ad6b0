#pragma once
// A reverb zone (class 167): one 3D reverb of the kit, a sphere around the GameObject's position
// heard fully inside the minimum distance and fading out to the maximum. Its character is one of
// the 27 fixed presets (0 to 26) or, with any other preset (27 is the user preset), the thirteen
// values it stores; a preset row is copied into those values whenever the preset changes, but the
// stored values reach the kit only under the user preset. The audio manager keeps the enabled
// zones in its list and moves their reverbs once per frame. Main thread.
#include <cstdint>

#include "Modules/Audio/Kit/AudioKitTypes.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"

class AudioReverbZone : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(AudioReverbZone, Behaviour)

public:
    static constexpr int32_t kPresetCount = 27;
    static constexpr int32_t kUserPreset = 27;
    static constexpr unsigned int kUserFlags = 0x33F;

    AudioReverbZone(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioReverbZone() override;

    /// Releases the kit reverb and leaves the manager's list.
    void ReleaseBeforeDestroy() override;
    /// Joins or leaves as a behaviour does, then copies the preset and applies it.
    void ApplyLoadedState(int32_t mode) override;
    /// The base check, then ValidateProperties.
    void CheckConsistency() override;
    /// Distances 10 and 15, preset 1 and its values.
    void Reset() override;
    /// "m_MinDistance", "m_MaxDistance", "m_ReverbPreset", "m_Room", "m_RoomHF", "m_DecayTime",
    /// "m_DecayHFRatio", "m_Reflections", "m_ReflectionsDelay", "m_Reverb", "m_ReverbDelay",
    /// "m_HFReference", "m_Diffusion", "m_Density", "m_LFReference", "m_RoomLF".
    QUELT_DECLARE_OBJECT_TRANSFERS
    /// Creates the kit reverb (when there is none) and joins the head of the manager's list.
    void AddToManager() override;
    /// Switches the kit reverb off (kept for a later enable) and leaves the list.
    void RemoveFromManager() override;

    /// The kit record of `preset`: its row for 0 to 26, the stored values for any other.
    FMOD_REVERB_PROPERTIES GetReverbProperties(int32_t preset) const;
    /// Holds every stored value to its range. Never changes the preset.
    void ValidateProperties();
    /// Position, distances and the current preset's record to the kit reverb, when there is one.
    void ApplyProperties();
    /// Copies the current preset's thirteen values into the stored ones, then ApplyProperties.
    void ApplyPreset();
    /// Asks the kit for a reverb when there is none (audio on), switches it on and applies.
    void CreateReverb();
    /// Releases the kit reverb; the zone stays in its list.
    void ReleaseReverb();
    /// The manager's per-frame move of the reverb to the Transform's position.
    void UpdatePosition();
    FMOD::Reverb* GetKitReverb() const { return m_KitReverb; }

    float GetMinDistance() const { return m_MinDistance; }
    void SetMinDistance(float distance);
    float GetMaxDistance() const { return m_MaxDistance; }
    void SetMaxDistance(float distance);
    int32_t GetReverbPreset() const { return m_ReverbPreset; }
    /// An unchanged preset does nothing; another one is stored and copied (ApplyPreset).
    void SetReverbPreset(int32_t preset);

    // The stored values: each setter stores, validates and applies; none changes the preset.
    int32_t GetRoom() const { return m_Room; }
    void SetRoom(int32_t room);
    int32_t GetRoomHF() const { return m_RoomHF; }
    void SetRoomHF(int32_t room);
    int32_t GetRoomLF() const { return m_RoomLF; }
    void SetRoomLF(int32_t room);
    float GetDecayTime() const { return m_DecayTime; }
    void SetDecayTime(float seconds);
    float GetDecayHFRatio() const { return m_DecayHFRatio; }
    void SetDecayHFRatio(float ratio);
    int32_t GetReflections() const { return m_Reflections; }
    void SetReflections(int32_t level);
    float GetReflectionsDelay() const { return m_ReflectionsDelay; }
    void SetReflectionsDelay(float seconds);
    int32_t GetReverb() const { return m_Reverb; }
    void SetReverb(int32_t level);
    float GetReverbDelay() const { return m_ReverbDelay; }
    void SetReverbDelay(float seconds);
    float GetHFReference() const { return m_HFReference; }
    void SetHFReference(float hertz);
    float GetLFReference() const { return m_LFReference; }
    void SetLFReference(float hertz);
    float GetDiffusion() const { return m_Diffusion; }
    void SetDiffusion(float percent);
    float GetDensity() const { return m_Density; }
    void SetDensity(float percent);

private:
    void StoreAndApply();

    float m_MinDistance = 10.0f;
    float m_MaxDistance = 15.0f;
    int32_t m_ReverbPreset = 1;
    int32_t m_Room = -1000;
    int32_t m_RoomHF = -100;
    int32_t m_RoomLF = 0;
    float m_DecayTime = 1.49f;
    float m_DecayHFRatio = 0.83f;
    int32_t m_Reflections = -2602;
    float m_ReflectionsDelay = 0.007f;
    int32_t m_Reverb = 200;
    float m_ReverbDelay = 0.011f;
    float m_HFReference = 5000.0f;
    float m_LFReference = 250.0f;
    float m_Diffusion = 100.0f;
    float m_Density = 100.0f;

    FMOD::Reverb* m_KitReverb = nullptr;
};
