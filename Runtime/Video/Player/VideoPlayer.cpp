/*
 * Runs one video component, from its stored settings to frames in an output texture. StartPlayback
 * opens a playback through Prepare; Update polls it until frames are buffered, then applies the
 * settings, starts a play that was waiting and, on later calls, presents frames. Events are queued
 * along the way and handed out at the end of Update. m_Playback is the state nearly everything
 * turns on: while it is null nothing is open, setters only record values, and a seek waits in
 * m_PendingSeek for Prepare to apply it.
 */
#include "Runtime/Video/Player/VideoPlayer.h"

#include <cmath>
#include <type_traits>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Video/Clip/VideoClip.h"
#include "Runtime/Video/Decoding/VideoMediaKind.h"
#include "Runtime/Video/Manager/VideoManager.h"
#include "Runtime/Video/Playback/VideoAudioSourceServices.h"
#include "Runtime/Video/Playback/VideoMediaOpener.h"
#include "Runtime/Video/Playback/VideoMediaPlayback.h"

namespace
{
// The class brings the video manager up and down with it.
void InitializeVideoPlayerClass()
{
    CreateVideoManager();
}
void CleanupVideoPlayerClass()
{
    DestroyVideoManager();
}
}

QUELT_IMPLEMENT_CATALOGUE_CLASS_WITH_CALLBACKS(VideoPlayer, 328, &InitializeVideoPlayerClass, nullptr, &CleanupVideoPlayerClass)

namespace
{
constinit SeamSlot<VideoPlayerEventServices*> s_VideoPlayerEventServices;

constexpr const char* kVideoExternalTimeWarning =
    "VideoPlayer::SetExternalReferenceTime : Only in kExternalTimeReference can the clock be set.";

// Spaces and tabs only: the other white space of a URL is the URL's own.
core::string TrimVideoUrl(const core::string& url)
{
    size_t first = 0;
    size_t last = url.size();
    // A URL of blanks alone moves first up to last, so the second loop has nothing to do and the
    // result has length zero. Blanks inside the text stay: "  a b " gives "a b".
    while (first < last && (url[first] == ' ' || url[first] == '\t'))
        ++first;
    while (last > first && (url[last - 1] == ' ' || url[last - 1] == '\t'))
        --last;
    return core::string(url.c_str() + first, last - first, kMemVideo);
}

bool HasComponentOfType(GameObject& gameObject, const char* typeName)
{
    // The type is found by name at run time, so one that is not registered counts as a component
    // the object does not have.
    const TypeRecord* type = FindTypeByName(typeName);
    return type != nullptr && gameObject.CountComponentsOfType(*type) > 0;
}

int32_t FirstComponentOfType(GameObject& gameObject, const char* typeName)
{
    const TypeRecord* type = FindTypeByName(typeName);
    return type != nullptr ? InstanceIDOrZero(FindComponentOfType(gameObject, *type)) : 0;
}
}

VideoPlayerEventServices* GetVideoPlayerEventServices()
{
    return s_VideoPlayerEventServices.Get();
}

void SetVideoPlayerEventServices(VideoPlayerEventServices* services)
{
    s_VideoPlayerEventServices.Set(services);
}

VideoPlayer::VideoPlayer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode)
    , m_PendingEvents(kMemDynamicArray)
    , m_TargetAudioSources(kMemVideo)
    , m_DirectAudioVolumes(kMemVideo)
    , m_EnabledAudioTracks(kMemVideo)
    , m_DirectAudioMutes(kMemVideo)
{
    m_ExternalReferenceTime.Initialise();
}

VideoPlayer::~VideoPlayer() = default;

void VideoPlayer::Reset()
{
    Super::Reset();
    // Runs before the renderer and property fields are cleared below, while they still hold the
    // values of the override being taken off.
    ApplyMaterialOverride(kAPIOnly);
    m_VideoClip.m_InstanceID = 0;
    m_TargetCameraAlpha = 1.0f;
    m_TargetCamera.m_InstanceID = 0;
    m_TargetTexture.m_InstanceID = 0;
    m_TimeReference = kTimeReferenceFreeRun;
    m_TargetMaterialRenderer.m_InstanceID = 0;
    m_TargetMaterialProperty = -1;
    m_RenderMode = 5;
    m_AspectRatio = kFitHorizontally;
    m_DataSource = kSourceVideoClip;
    m_PlaybackSpeed = 1.0f;
    m_AudioOutputMode = kAudioOutputNone;
    m_TargetAudioSources.clear();
    m_DirectAudioVolumes.clear();
    m_Url.clear();
    m_EnabledAudioTracks.clear();
    m_DirectAudioMutes.clear();
    m_ControlledAudioTrackCount = 0;
    m_PlayOnAwake = true;
    m_SkipOnDrop = true;
    m_Looping = false;
    m_WaitForFirstFrame = true;
    m_FrameReadyEventEnabled = false;
}

// Where Reset only puts fields back, this also stops the playback, gives the player one audio
// track and picks the render mode and targets from the components on the same GameObject.
void VideoPlayer::PostReset()
{
    Super::PostReset();
    Stop();
    m_PlaybackSpeed = 1.0f;
    m_TargetCameraAlpha = 1.0f;
    m_AspectRatio = kFitHorizontally;
    m_VideoClip.m_InstanceID = 0;
    m_Url.clear();
    m_DataSource = kSourceVideoClip;
    m_TargetCamera.m_InstanceID = 0;
    m_TargetTexture.m_InstanceID = 0;
    m_TargetMaterialRenderer.m_InstanceID = 0;
    InternPropertyName(m_TargetMaterialProperty, "_MainTex");
    m_Looping = false;
    m_FrameReadyEventEnabled = false;
    m_PlayOnAwake = true;
    m_WaitForFirstFrame = true;
    m_SkipOnDrop = true;
    m_ControlledAudioTrackCount = 1;
    m_EnabledAudioTracks.clear();
    m_TargetAudioSources.clear();
    m_DirectAudioVolumes.clear();
    m_DirectAudioMutes.clear();
    // The arrays were emptied above, so the single slot is made anew with the defaults. It must
    // exist before the end of this method, which writes m_TargetAudioSources[0] without a range
    // check.
    ResizeTrackArrays(1);
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
    {
        m_AudioOutputMode = kAudioOutputAudioSource;
        m_RenderMode = kAPIOnly;
        return;
    }
    // The order decides: an object with both a Renderer and a Camera gets the material override
    // and no target camera. The camera is only looked up when there is no Renderer.
    if (HasComponentOfType(*gameObject, "Renderer"))
    {
        m_RenderMode = kMaterialOverride;
    }
    else if (HasComponentOfType(*gameObject, "Camera"))
    {
        m_RenderMode = kCameraFarPlane;
        m_TargetCamera.m_InstanceID = FirstComponentOfType(*gameObject, "Camera");
    }
    else
    {
        m_RenderMode = kRenderTexture;
    }
    m_AudioOutputMode = kAudioOutputAudioSource;
    if (HasComponentOfType(*gameObject, "AudioSource"))
        m_TargetAudioSources[0].m_InstanceID = FirstComponentOfType(*gameObject, "AudioSource");
}

// The four arrays run in parallel, indexed by track, and are resized together to keep one length.
// A new track starts enabled, with no source, at full volume and not muted.
void VideoPlayer::ResizeTrackArrays(uint16_t count)
{
    m_EnabledAudioTracks.resize_initialized(count, true);
    m_TargetAudioSources.resize_initialized(count, StoredReference<VideoAudioSourceReferenceNames>());
    m_DirectAudioVolumes.resize_initialized(count, 1.0f);
    m_DirectAudioMutes.resize_initialized(count, false);
}

void VideoPlayer::CheckConsistency()
{
    Super::CheckConsistency();
    // With a URL the track count is the user's own and is only capped. With a clip it follows the
    // clip: two tracks give 2, and no clip gives 0, which also replaces the 1 set by PostReset.
    if (m_DataSource != kSourceVideoClip)
    {
        if (m_ControlledAudioTrackCount > kMaxControlledAudioTracks)
            m_ControlledAudioTrackCount = kMaxControlledAudioTracks;
    }
    else
    {
        const VideoClip* clip = GetClip();
        m_ControlledAudioTrackCount = clip != nullptr ? std::min<uint16_t>(clip->GetAudioTrackCount(), kMaxControlledAudioTracks) : 0;
    }
    // Must follow the count being settled above, or the arrays would keep the length of the old
    // count.
    ResizeTrackArrays(m_ControlledAudioTrackCount);
    m_Url = TrimVideoUrl(m_Url);
}

void VideoPlayer::ReleaseBeforeDestroy()
{
    // The outputs are let go before the playback is destroyed, and both before the base class
    // releases its part. m_Playback is nulled so that a later Stop finds nothing to destroy a
    // second time.
    ReleaseOutputTexture();
    ApplyMaterialOverride(kAPIOnly);
    ApplyCameraTarget(kAPIOnly);
    if (m_Playback != nullptr)
    {
        DestroyVideoPlayback(m_Playback);
        m_Playback = nullptr;
    }
    Super::ReleaseBeforeDestroy();
}

void VideoPlayer::ApplyLoadedState(int32_t mode)
{
    GameObject* gameObject = GetGameObjectPtr();
    if (GetEnabled() && gameObject != nullptr && gameObject->IsActiveInHierarchy())
    {
        // Of the modes, only 3, which AddToManager passes, may start play on awake. The start
        // comes before ApplyPlaybackSettings because that returns at once without a playback, and
        // a newly opened one needs the speed and looping.
        if (mode == 3 && IsWorldPlaying() && m_PlayOnAwake && !IsPlaying())
            StartPlayback();
        ApplyPlaybackSettings();
        if (mode == 3)
        {
            RefreshOutputTexture();
            ApplyMaterialOverride(m_RenderMode);
        }
    }
    Super::ApplyLoadedState(mode);
}

void VideoPlayer::AddToManager()
{
    AddVideoPlayer(this);
    ApplyLoadedState(3);
}

void VideoPlayer::RemoveFromManager()
{
    Stop();
    ApplyMaterialOverride(kAPIOnly);
    ApplyCameraTarget(kAPIOnly);
    RemoveVideoPlayer(this);
}

// Control.

VideoReferenceTime* VideoPlayer::SelectReference()
{
    if (m_TimeReference == kTimeReferenceGameTime)
        return GetVideoGameTimeReference();
    if (m_TimeReference == kTimeReferenceExternal)
        return &m_ExternalReferenceTime;
    return nullptr;
}

void VideoPlayer::QueueEvent(VideoPlayerEvent::Kind kind, int64_t frame, double time, const char* message)
{
    VideoPlayerEvent* event = m_PendingEvents.emplace_back();
    // When no entry can be added the event is dropped, and the caller is not told.
    if (event == nullptr)
        return;
    event->kind = kind;
    event->frame = frame;
    event->time = time;
    if (message != nullptr)
        event->message = message;
}

void VideoPlayer::QueuePlayError()
{
    core::string message("Can't play movie", kMemVideo);
    // The clip's path or the URL is added according to the data source, giving for example "Can't
    // play movie : intro.webm". A clip source with no clip leaves the bare message.
    const VideoClip* clip = GetClip();
    if (m_DataSource == kSourceVideoClip && clip != nullptr)
        message += core::string(" : ") + clip->GetOriginalPath();
    else if (m_DataSource == kSourceUrl)
        message += core::string(" : ") + m_Url;
    QueueEvent(VideoPlayerEvent::kErrorReceived, 0, 0.0, message.c_str());
}

// The playback calls this and the two callbacks below with the player passed as void*. They only
// queue, so script handlers run later from DeliverEvents and not in the middle of the playback's
// own work.
void VideoPlayer::OnLoopPoint(void* player)
{
    static_cast<VideoPlayer*>(player)->QueueEvent(VideoPlayerEvent::kLoopPointReached);
}

void VideoPlayer::OnSeekCompleted(void* player)
{
    static_cast<VideoPlayer*>(player)->QueueEvent(VideoPlayerEvent::kSeekCompleted);
}

void VideoPlayer::OnResync(void* player, double time)
{
    static_cast<VideoPlayer*>(player)->QueueEvent(VideoPlayerEvent::kClockResyncOccurred, 0, time);
}

void VideoPlayer::Prepare()
{
    // An open playback is kept as it is, which lets StartPlayback call this every time. Changing
    // the source therefore has to go through Stop first.
    if (m_Playback != nullptr)
        return;
    const VideoClip* clip = GetClip();
    if (clip != nullptr && m_DataSource == kSourceVideoClip)
    {
        const StreamedResource& resource = clip->GetExternalResource();
        m_Playback = CreateVideoPlaybackForClip(resource.m_Source, clip->GetOriginalPath(), int64_t(resource.m_Offset),
            int64_t(resource.m_Size), clip->GetMediaKind(), true, clip->HasSplitAlpha(), &VideoPlayer::OnLoopPoint,
            nullptr, this);
        if (m_Playback == nullptr)
        {
            QueuePlayError();
            return;
        }
    }
    else if (!m_Url.empty() && m_DataSource == kSourceUrl)
    {
        m_Playback = CreateVideoPlaybackForUrl(m_Url, true, &VideoPlayer::OnLoopPoint, nullptr, this);
        if (m_Playback == nullptr)
        {
            QueueEvent(VideoPlayerEvent::kErrorReceived, 0, 0.0, FormatString("VideoPlayer cannot play url [%s]", m_Url.c_str()).c_str());
            return;
        }
    }
    else if (clip == nullptr && m_Url.empty())
    {
        return;
    }
    // Still null when the data source and the assigned media disagree, such as a URL source with
    // an empty URL while a clip is set. Opening failures have already returned above with an error
    // queued.
    if (m_Playback != nullptr)
    {
        m_Playback->SetReferenceClock(SelectReference(), &VideoPlayer::OnResync, this);
        ApplyAudioOutput();
        // A negative value means no seek is waiting. The seek is made without a callback, so a
        // position set before the playback was open raises no seek-completed event.
        if (m_PendingSeek >= 0.0)
        {
            if (m_PendingSeekIsTime)
                m_Playback->SeekToTime(nullptr, nullptr, m_PendingSeek);
            else
                m_Playback->SeekToFrame(int64_t(m_PendingSeek), nullptr, nullptr);
            ClearPendingSeek();
        }
    }
    // A new playback starts unprepared. m_PlayRequested is cleared here too, so StartPlayback has
    // to set it after calling this method, not before.
    m_Prepared = false;
    m_FirstFramePresented = false;
    m_PlayRequested = false;
    ApplyCameraTarget(m_RenderMode);
}

// Hands the track settings to the open playback. EnableAudioTrack and SetTargetAudioSource only
// change the arrays, so what they store reaches the playback when this runs, as it does in
// Prepare.
void VideoPlayer::ApplyAudioOutput()
{
    if (m_Playback == nullptr || m_AudioOutputMode == kAudioOutputNone)
        return;
    // The WebM playback has no direct output of its own.
    const bool direct = false;
    VideoAudioSourceServices* sources = GetVideoAudioSourceServices();
    bool anyEnabled = false;
    const uint16_t count = std::min<uint16_t>(m_ControlledAudioTrackCount, kMaxControlledAudioTracks);
    for (uint16_t track = 0; track < count; ++track)
    {
        const bool enabled = track < m_EnabledAudioTracks.size() && m_EnabledAudioTracks[track];
        int32_t source = 0;
        if (m_AudioOutputMode == kAudioOutputAudioSource && track < m_TargetAudioSources.size())
        {
            source = m_TargetAudioSources[track].m_InstanceID;
            // A source that no longer exists, or no source service at all, turns the id into 0,
            // and the track is then passed on as not playing.
            if (sources == nullptr || !sources->SourceExists(source))
                source = 0;
        }
        anyEnabled = anyEnabled || enabled;
        // In AudioSource mode a track needs both its enabled flag and a live source. In direct
        // mode the result is false for every track, and the warning after the loop is given if at
        // least one was enabled.
        const bool plays = enabled && (m_AudioOutputMode == kAudioOutputAudioSource ? source != 0 : direct);
        m_Playback->SetTargetAudioSource(track, plays, source);
    }
    if (m_AudioOutputMode == kAudioOutputDirect && !direct && anyEnabled)
        ReportWarning("Direct audio output mode not yet supported for this VideoPlayer backend. Use the AudioSource output mode instead.");
}

void VideoPlayer::SetControlledAudioTrackCount(uint16_t count)
{
    // A clip dictates its own track count in CheckConsistency, so a count set here would be
    // overwritten.
    if (m_DataSource == kSourceVideoClip)
        return;
    // Capped before the comparison, so asking again for more than the maximum changes nothing once
    // the maximum is reached.
    count = std::min<uint16_t>(count, kMaxControlledAudioTracks);
    if (count == m_ControlledAudioTrackCount)
        return;
    m_ControlledAudioTrackCount = count;
    ResizeTrackArrays(count);
}

void VideoPlayer::EnableAudioTrack(uint16_t track, bool enabled)
{
    if (track < m_EnabledAudioTracks.size())
        m_EnabledAudioTracks[track] = enabled;
}

bool VideoPlayer::IsAudioTrackEnabled(uint16_t track) const
{
    return track < m_EnabledAudioTracks.size() && m_EnabledAudioTracks[track];
}

float VideoPlayer::GetDirectAudioVolume(uint16_t track) const
{
    return track < m_DirectAudioVolumes.size() ? m_DirectAudioVolumes[track] : 0.0f;
}

void VideoPlayer::SetDirectAudioVolume(uint16_t track, float volume)
{
    // The playback has no direct output to pass it to: it is kept for a playback that has one.
    if (track < m_DirectAudioVolumes.size())
        m_DirectAudioVolumes[track] = volume;
}

bool VideoPlayer::GetDirectAudioMute(uint16_t track) const
{
    // The playback's own answer, which has no direct output.
    (void)track;
    return false;
}

void VideoPlayer::SetDirectAudioMute(uint16_t track, bool mute)
{
    if (track < m_DirectAudioMutes.size())
        m_DirectAudioMutes[track] = mute;
}

void VideoPlayer::SetTargetAudioSource(uint16_t track, int32_t sourceInstanceID)
{
    if (track < m_TargetAudioSources.size() && m_TargetAudioSources[track].m_InstanceID == sourceInstanceID)
        return;
    // Unlike the other track setters, this one grows its array for a track past the end. The
    // controlled count is not raised, so a later ResizeTrackArrays can cut the slot off again.
    if (track >= m_TargetAudioSources.size())
        m_TargetAudioSources.resize_initialized(size_t(track) + 1, StoredReference<VideoAudioSourceReferenceNames>());
    // A source moves rather than being shared between tracks: with sources 5, 0, 0, giving 5 to
    // track 2 leaves 0, 0, 5. Zero means no source and may appear on several tracks.
    if (sourceInstanceID != 0)
        for (StoredReference<VideoAudioSourceReferenceNames>& entry : m_TargetAudioSources)
            if (entry.m_InstanceID == sourceInstanceID)
            {
                entry.m_InstanceID = 0;
                break;
            }
    m_TargetAudioSources[track].m_InstanceID = sourceInstanceID;
}

void VideoPlayer::Play()
{
    if (IsPlaying())
        return;
    StartPlayback();
}

void VideoPlayer::StartPlayback()
{
    // A play already waiting for the first frame: a loaded player's awake and its joining the
    // manager both ask for the play on awake, and a second request would only repeat the started
    // event; the deferred start still announces itself once prepared.
    if (m_PlayRequested && m_Playback != nullptr && !m_Prepared)
        return;
    if (!m_Looping && m_Playback != nullptr)
    {
        // The time is rounded to the nearest frame. A 10 second video at 30 frames a second has
        // 300 frames; at 9.97 seconds this gives 299, the last one, so play starts over from zero.
        const uint64_t frame = uint64_t(int64_t(m_Playback->GetTime() * m_Playback->GetFrameRate() + 0.5));
        const uint64_t frames = uint64_t(m_Playback->GetFrameCount());
        // A frame count of 0 must be ruled out first, because frames - 1 is unsigned and would
        // wrap round to a huge number.
        if (frames != 0 && frame >= frames - 1)
        {
            m_Playback->SeekToTime(&VideoPlayer::OnSeekCompleted, this, 0.0);
            ClearPendingSeek();
        }
    }
    Prepare();
    // Null here means Prepare could not open anything, and then no started event is queued.
    if (m_Playback != nullptr)
    {
        // Without a buffered frame, and with the wait asked for, only the request is noted. Update
        // calls StartPlayback again once frames have arrived, and that call reaches Play.
        if (m_Prepared || !m_WaitForFirstFrame)
            m_Playback->Play();
        else
            m_PlayRequested = true;
        ClearPendingSeek();
        QueueEvent(VideoPlayerEvent::kStarted);
    }
    ResumeVideoPlaybacks();
}

void VideoPlayer::Pause()
{
    if (m_Playback != nullptr)
        m_Playback->Pause();
    // Without this, a play still waiting for its first frame would begin from Update after the
    // user had paused.
    m_PlayRequested = false;
    ClearPendingSeek();
}

void VideoPlayer::Stop()
{
    if (m_Playback != nullptr)
    {
        // The member is nulled before the playback is stopped and destroyed, so code that calls
        // back into the player meanwhile sees none open. m_PlayRequested may stay set: it is read
        // only together with an open playback, and Prepare clears it for a new one.
        VideoMediaPlayback* playback = m_Playback;
        m_Playback = nullptr;
        m_Prepared = false;
        m_FirstFramePresented = false;
        playback->Stop();
        DestroyVideoPlayback(playback);
    }
    // Done even when nothing was open, so a texture, material or camera set up without a playback
    // is let go as well.
    ReleaseOutputTexture();
    ApplyMaterialOverride(kAPIOnly);
    ApplyCameraTarget(kAPIOnly);
    ClearPendingSeek();
}

void VideoPlayer::StepForward()
{
    // Paused first, and a waiting play is dropped, so the step is not followed by normal playback.
    // With no playback open there is nothing to step, and none is opened.
    if (m_Playback != nullptr)
        m_Playback->Pause();
    m_PlayRequested = false;
    ClearPendingSeek();
    if (m_Playback != nullptr)
        m_Playback->StepForward();
}

double VideoPlayer::GetTime() const
{
    return m_Playback != nullptr ? m_Playback->GetTime() : 0.0;
}

void VideoPlayer::SetTime(double time)
{
    // A time from a script: NaN or an infinity names no place in the clip.
    if (!std::isfinite(time))
        return;
    if (m_Playback != nullptr)
    {
        m_Playback->SeekToTime(&VideoPlayer::OnSeekCompleted, this, time);
        ClearPendingSeek();
        return;
    }
    // Raised to zero because Prepare reads a negative value as no seek: -5 becomes a seek to the
    // start instead of being lost.
    m_PendingSeek = std::max(time, 0.0);
    m_PendingSeekIsTime = true;
}

int64_t VideoPlayer::GetFrame() const
{
    // Adding 0.5 before the cast rounds to the nearest frame. One second at 29.97 frames a second
    // is 30.47 after the addition and gives 30, where plain truncation would give 29.
    return m_Playback != nullptr ? int64_t(m_Playback->GetTime() * m_Playback->GetFrameRate() + 0.5) : 0;
}

void VideoPlayer::SetFrame(int64_t frame)
{
    if (m_Playback != nullptr)
    {
        m_Playback->SeekToFrame(frame, &VideoPlayer::OnSeekCompleted, this);
        ClearPendingSeek();
        return;
    }
    // The frame number shares one double with the time form, and the flag below tells Prepare
    // which of the two it is. A double holds whole numbers exactly up to 2^53.
    m_PendingSeek = double(std::max<int64_t>(frame, 0));
    m_PendingSeekIsTime = false;
}

void VideoPlayer::SetTimeReference(int32_t reference)
{
    m_TimeReference = reference;
    // An open playback changes clock at once; otherwise the stored setting is picked up by
    // Prepare.
    if (m_Playback != nullptr)
        m_Playback->SetReferenceClock(SelectReference(), &VideoPlayer::OnResync, this);
}

void VideoPlayer::SetExternalReferenceTime(double time)
{
    if (m_TimeReference != kTimeReferenceExternal)
    {
        ReportWarning(kVideoExternalTimeWarning);
        return;
    }
    m_ExternalReferenceTime.SetTime(time);
}

void VideoPlayer::ApplyPlaybackSettings()
{
    // Camera and material are applied only alongside an open playback, so calling this on a
    // stopped player does not bring back the outputs that Stop let go.
    if (m_Playback == nullptr)
        return;
    m_Playback->SetPlaybackSpeed(m_PlaybackSpeed);
    m_Playback->SetLooping(m_Looping);
    ApplyCameraTarget(m_RenderMode);
    ApplyMaterialOverride(m_RenderMode);
}

// The per-frame update.

void VideoPlayer::Update()
{
    if (m_Playback != nullptr && !m_Prepared)
    {
        if (m_Playback->HasBufferedFrames())
        {
            // Must be set before StartPlayback is called below: with the play requested and the
            // player still unprepared, its first check would return and the waiting play would
            // never begin.
            m_Prepared = true;
            // Settings first: a renderer gets the output only with the first presented frame.
            ApplyPlaybackSettings();
            RefreshOutputTexture();
            if (m_PlayRequested && !IsPlaying())
                StartPlayback();
            // Queued after the waiting play has been started, so the started event from that call
            // is delivered ahead of this one.
            QueueEvent(VideoPlayerEvent::kPrepareCompleted);
        }
        else if (m_Playback->GetStatus() != 0)
        {
            // A nonzero status before any frame is buffered counts as a failed open. Stop leaves
            // the event queue alone, so the error is still delivered at the end of this update.
            QueuePlayError();
            Stop();
        }
    }
    else if (m_Playback != nullptr)
    {
        PresentFrame();
    }
    // Runs without a playback too, since errors such as a URL refused by SetUrl are queued when
    // none is open.
    DeliverEvents();
}

void VideoPlayer::PresentFrame()
{
    GameObject* gameObject = GetGameObjectPtr();
    // A disabled or inactive player leaves before asking the playback for a frame, so its output
    // keeps the last picture and no frame-ready event is sent.
    if (!GetEnabled() || gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    RenderTexture* output = GetOutputTexture();
    if (output == nullptr)
        return;
    int64_t frame = -1;
    const bool presented = m_SkipOnDrop ? m_Playback->UpdateFrame(output, &frame) : m_Playback->UpdateLatestFrame(output, &frame);
    if (!presented)
        return;
    if (!m_FirstFramePresented)
    {
        m_FirstFramePresented = true;
        // A renderer shows the video only once it has a picture.
        ApplyMaterialOverride(m_RenderMode);
    }
    if (m_FrameReadyEventEnabled)
        QueueEvent(VideoPlayerEvent::kFrameReady, frame);
}

void VideoPlayer::DeliverEvents()
{
    VideoPlayerEventServices* services = GetVideoPlayerEventServices();
    // By index: a handler may queue more, which this pass delivers too.
    for (size_t i = 0; i < m_PendingEvents.size(); ++i)
    {
        // With no services installed the loop ends here and the clear below discards what was
        // queued; events are not kept for services set later.
        if (services == nullptr)
            break;
        // Copied, not referenced: a handler that queues another event can make the array grow and
        // move its storage while this one is still in use.
        const VideoPlayerEvent event = m_PendingEvents[i];
        services->DeliverEvent(*this, event);
    }
    // The storage stays: a player sending frame-ready events would otherwise allocate every frame.
    m_PendingEvents.clear();
}

// Properties.

bool VideoPlayer::IsPlaying() const
{
    return m_Playback != nullptr && m_Playback->IsPlaying();
}

void VideoPlayer::SourceChanged()
{
    // Closes the old playback, since Prepare would otherwise keep it. The new source starts by
    // itself only in a playing world with play on awake set; in other cases it waits for Play.
    Stop();
    if (IsWorldPlaying() && m_PlayOnAwake && !IsPlaying())
        StartPlayback();
    RefreshOutputTexture();
    ApplyMaterialOverride(m_RenderMode);
}

void VideoPlayer::SetRenderMode(int32_t mode)
{
    if (mode == m_RenderMode)
        return;
    m_RenderMode = mode;
    RefreshOutputTexture();
    ApplyCameraTarget(mode);
    ApplyMaterialOverride(mode);
}

void VideoPlayer::SetTargetCamera(int32_t camera)
{
    if (camera == m_TargetCamera.m_InstanceID)
        return;
    m_TargetCamera.m_InstanceID = camera;
    ApplyCameraTarget(m_RenderMode);
}

void VideoPlayer::SetTargetMaterialRenderer(int32_t renderer)
{
    if (renderer == m_TargetMaterialRenderer.m_InstanceID)
        return;
    m_TargetMaterialRenderer.m_InstanceID = renderer;
    ApplyMaterialOverride(m_RenderMode);
}

void VideoPlayer::SetTargetMaterialProperty(int32_t nameID)
{
    if (nameID == m_TargetMaterialProperty)
        return;
    m_TargetMaterialProperty = nameID;
    ApplyMaterialOverride(m_RenderMode);
}

void VideoPlayer::SetSource(int32_t source)
{
    if (source == m_DataSource)
        return;
    m_DataSource = source;
    SourceChanged();
}

core::string VideoPlayer::GetUrl() const
{
    // m_Url is kept while a clip is the source, only not reported, so switching the source back
    // with SetSource brings the same URL into use again.
    return m_DataSource != kSourceVideoClip ? m_Url : core::string();
}

void VideoPlayer::SetUrl(const core::string& url)
{
    // A refused URL leaves the current source, its playback and the stored URL untouched; all the
    // caller sees is the queued error event.
    if (!IsWebMPath(url))
    {
        QueueEvent(VideoPlayerEvent::kErrorReceived, 0, 0.0, FormatString("Can't play movie [%s]", url.c_str()).c_str());
        return;
    }
    m_DataSource = kSourceUrl;
    m_Url = url;
    SourceChanged();
    CheckConsistency();
}

VideoClip* VideoPlayer::GetClip() const
{
    // Resolved from the instance ID on each call instead of being cached, so the answer can be
    // null at any time and callers test for it.
    return static_cast<VideoClip*>(ResolveReferenceOfClass(m_VideoClip.m_InstanceID, VideoClip::GetClassTypeRecord()));
}

void VideoPlayer::SetClip(VideoClip* clip)
{
    const int32_t id = InstanceIDOrZero(clip);
    if (id == m_VideoClip.m_InstanceID)
        return;
    m_VideoClip.m_InstanceID = id;
    // Clearing the clip keeps the data source, so a player set to a URL stays on it, though
    // SourceChanged below still stops what is playing.
    if (clip != nullptr)
        m_DataSource = kSourceVideoClip;
    SourceChanged();
    CheckConsistency();
}

void VideoPlayer::SetPlaybackSpeed(float speed)
{
    // A NaN fails the comparison too.
    if (!(speed > kMinPlaybackSpeed))
        speed = kMinPlaybackSpeed;
    m_PlaybackSpeed = speed;
    if (m_Playback != nullptr)
        m_Playback->SetPlaybackSpeed(speed);
}

void VideoPlayer::SetLooping(bool looping)
{
    if (looping == m_Looping)
        return;
    m_Looping = looping;
    if (m_Playback != nullptr)
        m_Playback->SetLooping(looping);
}

void VideoPlayer::SetTargetTexture(int32_t renderTexture)
{
    if (renderTexture == m_TargetTexture.m_InstanceID)
        return;
    // Comes before the new ID is stored, while m_TargetTexture still names the texture being let
    // go.
    ReleaseOutputTexture();
    m_TargetTexture.m_InstanceID = renderTexture;
    if (IsWorldPlaying() && m_PlayOnAwake && !IsPlaying())
        StartPlayback();
    RefreshOutputTexture();
    ApplyMaterialOverride(m_RenderMode);
}

uint64_t VideoPlayer::GetFrameCount() const
{
    // Zero until a playback is open, even with a clip assigned. The frame rate and audio track
    // count below behave the same way.
    return m_Playback != nullptr ? uint64_t(m_Playback->GetFrameCount()) : 0;
}

float VideoPlayer::GetFrameRate() const
{
    return m_Playback != nullptr ? float(m_Playback->GetFrameRate()) : 0.0f;
}

uint16_t VideoPlayer::GetAudioTrackCount() const
{
    return m_Playback != nullptr ? m_Playback->GetAudioTrackCount() : 0;
}

uint16_t VideoPlayer::GetAudioChannelCount(uint16_t track) const
{
    // The open playback answers first; without one the clip's own record is used, so a clip's
    // channels and languages are known before Prepare. A URL source has no such record and gives 0
    // or an empty code.
    if (m_Playback != nullptr)
        return m_Playback->GetAudioChannelCount(track);
    const VideoClip* clip = m_DataSource == kSourceVideoClip ? GetClip() : nullptr;
    return clip != nullptr ? clip->GetAudioChannelCount(track) : 0;
}

core::string VideoPlayer::GetAudioLanguageCode(uint16_t track) const
{
    if (m_Playback != nullptr)
        return m_Playback->GetAudioLanguageCode(track);
    const VideoClip* clip = m_DataSource == kSourceVideoClip ? GetClip() : nullptr;
    return clip != nullptr ? clip->GetAudioLanguage(track) : core::string();
}

int32_t VideoPlayer::GetMediaKind() const
{
    if (m_DataSource == kSourceVideoClip)
    {
        const VideoClip* clip = GetClip();
        return clip != nullptr ? clip->GetMediaKind() : kVideoMediaKindDerive;
    }
    return GetMediaKindFromPath(m_Url);
}

int32_t VideoPlayer::GetTargetAudioSource(uint16_t track) const
{
    return track < m_TargetAudioSources.size() ? m_TargetAudioSources[track].m_InstanceID : 0;
}

// The stored form.

template<class TransferFunction>
void VideoPlayer::Transfer(TransferFunction& transfer)
{
    // The order of the calls and the Align steps between them is the stored layout. Reading and
    // writing run through this same body, so moving, adding or removing a field changes what
    // existing data means.
    Super::Transfer(transfer);
    transfer.Transfer(m_VideoClip, "m_VideoClip");
    // The remap pass deals in object references only, so plain values are compiled out for it. A
    // new reference field has to stay outside these guards, or its ID would not be remapped.
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        transfer.Transfer(m_TargetCameraAlpha, "m_TargetCameraAlpha");
    transfer.Transfer(m_TargetCamera, "m_TargetCamera");
    transfer.Transfer(m_TargetTexture, "m_TargetTexture");
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        transfer.Transfer(m_TimeReference, "m_TimeReference");
    transfer.Transfer(m_TargetMaterialRenderer, "m_TargetMaterialRenderer");
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        // The property travels as its name; an unset one as the unset name.
        core::string property(GetPropertyName(m_TargetMaterialProperty), kMemVideo);
        transfer.Transfer(property, "m_TargetMaterialProperty");
        transfer.Align();
        if constexpr (TransferFunction::kIsReading)
        {
            // Data without this field leaves the current property in place instead of replacing it
            // with the name put into the string above.
            if (WasFieldRead(transfer))
            {
                m_TargetMaterialProperty = -1;
                InternPropertyName(m_TargetMaterialProperty, property.c_str());
            }
        }
        transfer.Transfer(m_RenderMode, "m_RenderMode");
        transfer.Transfer(m_AspectRatio, "m_AspectRatio");
        transfer.Transfer(m_DataSource, "m_DataSource");
        transfer.Transfer(m_PlaybackSpeed, "m_PlaybackSpeed");
        transfer.Transfer(m_AudioOutputMode, "m_AudioOutputMode");
    }
    transfer.Transfer(m_TargetAudioSources, "m_TargetAudioSources");
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        // Strings and arrays of one-byte flags can end at an uneven offset, so the stream is
        // aligned after them, before the next field.
        transfer.Align();
        transfer.Transfer(m_DirectAudioVolumes, "m_DirectAudioVolumes");
        transfer.Align();
        transfer.Transfer(m_Url, "m_Url");
        transfer.Align();
        transfer.Transfer(m_EnabledAudioTracks, "m_EnabledAudioTracks");
        transfer.Align();
        transfer.Transfer(m_DirectAudioMutes, "m_DirectAudioMutes");
        transfer.Align();
        // The count is stored apart from the arrays, which carry their own lengths.
        // CheckConsistency is what makes the two agree again.
        transfer.Transfer(m_ControlledAudioTrackCount, "m_ControlledAudioTrackCount");
        transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
        transfer.Transfer(m_SkipOnDrop, "m_SkipOnDrop");
        transfer.Transfer(m_Looping, "m_Looping");
        transfer.Transfer(m_WaitForFirstFrame, "m_WaitForFirstFrame");
        transfer.Transfer(m_FrameReadyEventEnabled, "m_FrameReadyEventEnabled");
        transfer.Align();
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(VideoPlayer)
