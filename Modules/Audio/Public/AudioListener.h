#pragma once
// The ears of the game (class 81). The audio manager keeps the enabled listeners in the order they
// were enabled, and the last is the active one. Each listener hands its position, velocity and
// orientation to the kit's one listener as it updates, the oldest first, so the active listener's
// values are the ones that stay. Its velocity comes from its movement between updates, taken once
// per fixed step when a Rigidbody carries it (on its GameObject or above) or once per frame
// otherwise. It owns the mix's effect chain: every filter and script filter on its GameObject
// joins the "FX_IgnoreVol" group, in component order. Main thread.
#include <cstdint>

#include "Modules/Audio/Public/AudioBehaviour.h"
#include "Modules/Audio/Public/AudioExtensionProperties.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

struct MessageData;

class AudioListener : public AudioBehaviour
{
    QUELT_DECLARE_OBJECT_CLASS(AudioListener, AudioBehaviour)

public:
    enum VelocityUpdateMode : int32_t
    {
        kVelocityAuto = 0,
        kVelocityFixed = 1,
        kVelocityDynamic = 2,
    };

    AudioListener(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioListener() override;
    /// The extension properties go.
    void Reset() override;
    /// Registers the handler that picks up filters added at run time.
    static void InitializeClass();

    /// Joins the end of the manager's list (becoming the active listener), gathers the filters and
    /// sends its values once.
    void AddToManager() override;
    void RemoveFromManager() override;

    /// The manager's per-frame and per-fixed-step calls: each updates only in its velocity mode
    /// (automatic resolves once, by whether a Rigidbody carries the listener).
    void FrameUpdateHook();
    void FixedUpdateHook();
    /// Position, velocity and orientation to the kit, and the cutoff of a low-pass filter beside it.
    void UpdateListenerState();
    /// Moves every filter's unit of the GameObject to the head of "FX_IgnoreVol", in component order.
    void ApplyFilters();
    /// Releases the units of the GameObject's filters (the kit is about to close).
    void Cleanup();

    int32_t GetVelocityUpdateMode() const { return m_VelocityUpdateMode; }
    void SetVelocityUpdateMode(int32_t mode) { m_VelocityUpdateMode = mode; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    /// Where the last update found the listener.
    const Vector3f& GetLastPosition() const { return m_LastPosition; }
    const Matrix4x4f& GetWorldToLocalMatrix() const { return m_WorldToLocal; }

    /// What GetOutputData and GetSpectrumData did.
    enum class MixDataResult
    {
        kFilled,
        /// The channel is not one of the mix's output channels (scripts raise an argument error).
        kInvalidChannel,
        /// The kit refused the count or the window, or the mix's group was not to be had.
        kNotFilled,
        /// Audio is disabled (an error was logged).
        kAudioDisabled,
    };
    /// The newest `count` samples of output channel `channel` of the whole mix (the master
    /// group), or their spectrum with `window`.
    static MixDataResult GetOutputData(float* samples, int count, int channel);
    static MixDataResult GetSpectrumData(float* samples, int count, int channel, int window);

    /// What plug-ins left for scripts.
    AudioExtensionProperties& GetExtensionProperties() { return m_ExtensionProperties; }

private:
    static void HandleDidAddComponent(Object* receiver, int32_t, MessageData*);
    void ResolveVelocityMode();

    Vector3f m_LastPosition{0.0f, 0.0f, 0.0f};
    Vector3f m_Velocity{0.0f, 0.0f, 0.0f};
    int32_t m_VelocityUpdateMode = kVelocityAuto;
    Matrix4x4f m_WorldToLocal = Matrix4x4f::identity;
    AudioExtensionProperties m_ExtensionProperties;
};
