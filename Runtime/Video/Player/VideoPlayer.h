#pragma once
// The component that plays one video source, a VideoClip asset or a URL (class 328). It keeps its
// settings in the scene, owns at most one playback while prepared or playing, and tells scripts
// what happens through events queued during the frame and delivered at the end of its update.
// Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Video/Clock/VideoReferenceTime.h"

class Camera;
class RenderTexture;
class VideoClip;
class VideoMediaPlayback;

struct VideoClipReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<VideoClip>";
};
struct VideoCameraReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<Camera>";
};
struct VideoRenderTextureReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<RenderTexture>";
};
struct VideoRendererReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<Renderer>";
};
struct VideoAudioSourceReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<AudioSource>";
};

/// What a player tells its scripts, in the order it happened.
struct VideoPlayerEvent
{
    enum Kind : int32_t
    {
        kPrepareCompleted,
        kStarted,
        kLoopPointReached,
        kFrameReady,
        kSeekCompleted,
        kClockResyncOccurred,
        kErrorReceived,
    };
    Kind kind = kStarted;
    /// The frame of kFrameReady.
    int64_t frame = 0;
    /// The playback's time after a kClockResyncOccurred.
    double time = 0.0;
    /// The text of kErrorReceived.
    core::string message {kMemVideo};
};

template<>
struct IsByteRelocatable<VideoPlayerEvent> : std::true_type
{
};

class VideoPlayer : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(VideoPlayer, Behaviour)

public:
    enum RenderMode : int32_t
    {
        kCameraFarPlane = 0,
        kCameraNearPlane = 1,
        kRenderTexture = 2,
        kMaterialOverride = 3,
        kAPIOnly = 4,
    };
    enum AspectRatio : int32_t
    {
        kNoScaling = 0,
        kFitVertically = 1,
        kFitHorizontally = 2,
        kFitInside = 3,
        kFitOutside = 4,
        kStretch = 5,
    };
    enum DataSource : int32_t
    {
        kSourceVideoClip = 0,
        kSourceUrl = 1,
    };
    enum AudioOutputMode : int32_t
    {
        kAudioOutputNone = 0,
        kAudioOutputAudioSource = 1,
        kAudioOutputDirect = 2,
    };
    enum TimeReference : int32_t
    {
        kTimeReferenceFreeRun = 0,
        kTimeReferenceGameTime = 1,
        kTimeReferenceExternal = 2,
    };
    static constexpr uint16_t kMaxControlledAudioTracks = 64;
    static constexpr float kMinPlaybackSpeed = 0.001f;

    VideoPlayer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~VideoPlayer() override;

    /// The behaviour's fields, then the 23 settings from "m_VideoClip" to "m_FrameReadyEventEnabled".
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// The settings of a freshly made player (render mode 5, aspect 2, play on awake ...).
    void Reset() override;
    /// A player made at run time: stopped, cleared, and routed after the components beside it.
    void PostReset() override;
    /// The per-track arrays sized to the controlled track count, the URL trimmed.
    void CheckConsistency() override;
    void ReleaseBeforeDestroy() override;
    void ApplyLoadedState(int32_t mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    /// Once a frame from the video manager: prepared or failed, the frame, the events.
    void Update() override;

    // Control.
    void Prepare();
    /// Nothing while playing; else the play step.
    void Play();
    void StartPlayback();
    void Pause();
    void Stop();
    void StepForward();
    double GetTime() const;
    void SetTime(double time);
    int64_t GetFrame() const;
    void SetFrame(int64_t frame);
    int32_t GetTimeReference() const { return m_TimeReference; }
    void SetTimeReference(int32_t reference);
    double GetExternalReferenceTime() const { return m_ExternalReferenceTime.GetTime(); }
    void SetExternalReferenceTime(double time);
    void ApplyPlaybackSettings();

    // Properties.
    int32_t GetSource() const { return m_DataSource; }
    void SetSource(int32_t source);
    /// Empty for a clip source.
    core::string GetUrl() const;
    /// Taken only when the URL names WebM media; else an error event.
    void SetUrl(const core::string& url);
    VideoClip* GetClip() const;
    void SetClip(VideoClip* clip);
    float GetPlaybackSpeed() const { return m_PlaybackSpeed; }
    /// Not above 0.001 (or NaN): 0.001.
    void SetPlaybackSpeed(float speed);
    bool IsLooping() const { return m_Looping; }
    void SetLooping(bool looping);
    /// The time source cannot be chosen: it reads 1.
    int32_t GetTimeSource() const { return 1; }
    void SetTimeSource(int32_t) {}
    bool CanSetTimeSource() const { return false; }
    bool CanSetPlaybackSpeed() const { return true; }
    bool IsPrepared() const { return m_Prepared; }
    /// The media playback seeks, steps and skips late frames, but has no direct audio volume: each
    /// is false without a playback.
    bool CanSetTime() const { return m_Playback != nullptr; }
    bool CanStep() const { return m_Playback != nullptr; }
    bool CanSetSkipOnDrop() const { return m_Playback != nullptr; }
    bool CanSetDirectAudioVolume() const { return false; }
    bool IsPlaying() const;
    uint64_t GetFrameCount() const;
    float GetFrameRate() const;
    uint16_t GetAudioTrackCount() const;
    uint16_t GetAudioChannelCount(uint16_t track) const;
    core::string GetAudioLanguageCode(uint16_t track) const;
    /// The clip's "m_Format", or the kind of the URL.
    int32_t GetMediaKind() const;
    int32_t GetRenderMode() const { return m_RenderMode; }
    void SetRenderMode(int32_t mode);
    int32_t GetAspectRatio() const { return m_AspectRatio; }
    void SetAspectRatio(int32_t ratio) { m_AspectRatio = ratio; }
    int32_t GetAudioOutputMode() const { return m_AudioOutputMode; }
    void SetAudioOutputMode(int32_t mode) { m_AudioOutputMode = mode; }
    bool GetPlayOnAwake() const { return m_PlayOnAwake; }
    void SetPlayOnAwake(bool play) { m_PlayOnAwake = play; }
    bool GetWaitForFirstFrame() const { return m_WaitForFirstFrame; }
    void SetWaitForFirstFrame(bool wait) { m_WaitForFirstFrame = wait; }
    bool GetSkipOnDrop() const { return m_SkipOnDrop; }
    void SetSkipOnDrop(bool skip) { m_SkipOnDrop = skip; }
    bool GetSendFrameReadyEvents() const { return m_FrameReadyEventEnabled; }
    void SetSendFrameReadyEvents(bool send) { m_FrameReadyEventEnabled = send; }
    float GetTargetCameraAlpha() const { return m_TargetCameraAlpha; }
    /// Read at the next camera hook (a prepare, a render mode or camera change).
    void SetTargetCameraAlpha(float alpha) { m_TargetCameraAlpha = alpha; }
    int32_t GetTargetCamera() const { return m_TargetCamera.m_InstanceID; }
    void SetTargetCamera(int32_t camera);
    int32_t GetTargetTexture() const { return m_TargetTexture.m_InstanceID; }
    void SetTargetTexture(int32_t renderTexture);
    int32_t GetTargetMaterialRenderer() const { return m_TargetMaterialRenderer.m_InstanceID; }
    void SetTargetMaterialRenderer(int32_t renderer);
    int32_t GetTargetMaterialProperty() const { return m_TargetMaterialProperty; }
    void SetTargetMaterialProperty(int32_t nameID);
    uint16_t GetControlledAudioTrackCount() const { return m_ControlledAudioTrackCount; }
    /// Only a URL source's count is set (a clip gives its own), capped at 64.
    void SetControlledAudioTrackCount(uint16_t count);
    /// Out of range: ignored, or false.
    void EnableAudioTrack(uint16_t track, bool enabled);
    bool IsAudioTrackEnabled(uint16_t track) const;
    float GetDirectAudioVolume(uint16_t track) const;
    void SetDirectAudioVolume(uint16_t track, float volume);
    bool GetDirectAudioMute(uint16_t track) const;
    void SetDirectAudioMute(uint16_t track, bool mute);
    /// The source's instance ID; 0 out of range or for an empty entry.
    int32_t GetTargetAudioSource(uint16_t track) const;
    /// One source serves one track: an entry already naming it is emptied. A track beyond the
    /// array grows the source array alone.
    void SetTargetAudioSource(uint16_t track, int32_t sourceInstanceID);
    const dynamic_array<bool>& GetDirectAudioMutes() const { return m_DirectAudioMutes; }
    size_t GetTargetAudioSourceCount() const { return m_TargetAudioSources.size(); }
    const dynamic_array<bool>& GetEnabledAudioTracks() const { return m_EnabledAudioTracks; }
    const dynamic_array<float>& GetDirectAudioVolumes() const { return m_DirectAudioVolumes; }

    // Output.

    /// The texture the playback presents into: the target itself in render mode 2 when it has
    /// the video's size, else one from the temporary pool. Nothing unless the player is enabled
    /// and active with a usable source and a playback, or while the video has no size.
    void RefreshOutputTexture();
    /// Gives a pooled output texture back; a target used directly stays the caller's.
    void ReleaseOutputTexture();
    /// Null when none was made or it has been destroyed.
    RenderTexture* GetOutputTexture() const;
    /// What scripts see as the player's texture: the output texture while prepared, else null.
    RenderTexture* GetTexture() const { return m_Playback != nullptr && m_Prepared ? GetOutputTexture() : nullptr; }
    bool PresentsIntoTarget() const { return m_PresentsIntoTarget; }
    /// Takes the texture off the renderer it was given to (the property then names no texture)
    /// and, in mode 3 with an output texture, gives it to the target renderer or the first
    /// renderer beside the player.
    void ApplyMaterialOverride(int32_t mode);
    /// Takes the player's hook off the camera it is on and, in the camera plane modes (0, 1),
    /// puts it on the target camera: far plane before the transparent objects, near plane before
    /// the opaque ones, or after everything when it shows through (alpha below 1 or a video with
    /// transparency).
    void ApplyCameraTarget(int32_t mode);
    /// The camera the player draws on and the hook kind (3 for none).
    int32_t GetHookedCamera() const { return m_HookedCamera; }
    int32_t GetHookedCameraKind() const { return m_HookedCameraKind; }
    /// The pass before rendering: a render-texture target of another size than the video is
    /// cleared and gets the video fitted into it.
    void RenderToTargetTexture();
    /// The fitted composite draw of the output texture into the active target of w x h pixels.
    void DrawVideo(int32_t width, int32_t height);

    /// The events queued and not delivered yet.
    const dynamic_array<VideoPlayerEvent>& GetPendingEvents() const { return m_PendingEvents; }
    VideoMediaPlayback* GetPlayback() const { return m_Playback; }

private:
    static void OnLoopPoint(void* player);
    static void OnCameraRender(Camera& camera, void* player);
    static void OnSeekCompleted(void* player);
    static void OnResync(void* player, double time);
    void QueueEvent(VideoPlayerEvent::Kind kind, int64_t frame = 0, double time = 0.0, const char* message = nullptr);
    void QueuePlayError();
    void ClearPendingSeek() { m_PendingSeek = -1.0; }
    VideoReferenceTime* SelectReference();
    void ApplyAudioOutput();
    void SourceChanged();
    void PresentFrame();
    void DeliverEvents();
    void ResizeTrackArrays(uint16_t count);

    VideoMediaPlayback* m_Playback = nullptr;
    int32_t m_OutputTexture = 0;
    bool m_PresentsIntoTarget = false;
    int32_t m_HookedCamera = 0;
    int32_t m_HookedCameraKind = 3;
    int32_t m_OverriddenRenderer = 0;
    int32_t m_OverriddenProperty = -1;
    double m_PendingSeek = -1.0;
    bool m_PendingSeekIsTime = false;
    bool m_Prepared = false;
    bool m_FirstFramePresented = false;
    bool m_PlayRequested = false;
    VideoReferenceTime m_ExternalReferenceTime;
    dynamic_array<VideoPlayerEvent> m_PendingEvents;

    StoredReference<VideoClipReferenceNames> m_VideoClip;
    float m_TargetCameraAlpha = 1.0f;
    StoredReference<VideoCameraReferenceNames> m_TargetCamera;
    StoredReference<VideoRenderTextureReferenceNames> m_TargetTexture;
    int32_t m_TimeReference = kTimeReferenceFreeRun;
    StoredReference<VideoRendererReferenceNames> m_TargetMaterialRenderer;
    int32_t m_TargetMaterialProperty = -1;
    int32_t m_RenderMode = 5;
    int32_t m_AspectRatio = kFitHorizontally;
    int32_t m_DataSource = kSourceVideoClip;
    float m_PlaybackSpeed = 1.0f;
    int32_t m_AudioOutputMode = kAudioOutputNone;
    dynamic_array<StoredReference<VideoAudioSourceReferenceNames>> m_TargetAudioSources;
    dynamic_array<float> m_DirectAudioVolumes;
    core::string m_Url {kMemVideo};
    dynamic_array<bool> m_EnabledAudioTracks;
    dynamic_array<bool> m_DirectAudioMutes;
    uint16_t m_ControlledAudioTrackCount = 0;
    bool m_PlayOnAwake = true;
    bool m_SkipOnDrop = true;
    bool m_Looping = false;
    bool m_WaitForFirstFrame = true;
    bool m_FrameReadyEventEnabled = false;
};

/// Hears the events a player delivers at the end of its update; the video scripting installs it
/// (a services seam, listed in Runtime/Core/Services/README.md). Nothing installed: the events are
/// dropped when delivered.
class VideoPlayerEventServices
{
public:
    virtual void DeliverEvent(VideoPlayer& player, const VideoPlayerEvent& event) = 0;

protected:
    ~VideoPlayerEventServices() = default;
};

VideoPlayerEventServices* GetVideoPlayerEventServices();
void SetVideoPlayerEventServices(VideoPlayerEventServices* services);
