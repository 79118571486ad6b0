/*
 * Keeps the one video manager and connects it to the player loop, the module interface, the
 * application's pause and the quit list. Each frame the loop entry advances the game time, then
 * the playbacks, then the listed players; a later entry draws their target textures. Pausing
 * remembers which players it stopped so that resuming starts just those. The lists hold plain
 * pointers without owning the players, so a player must be removed before it is destroyed. The
 * free functions check for a manager first, which lets players call them at any time.
 */
#include "Runtime/Video/Manager/VideoManager.h"

#include <algorithm>
#include <new>

#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Player/Loop/PlayerLoop.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Player/Startup/PlayerLifecycleServices.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Video/Output/VideoDecodePasses.h"
#include "Runtime/Video/Playback/VideoMediaOpener.h"
#include "Runtime/Video/Player/VideoPlayer.h"

namespace
{
VideoManager* s_VideoManager = nullptr;

// The application's mute reaches the video module as its pause.
class VideoLifecycleServices final : public PlayerLifecycleServices
{
public:
    // Goes through the module interface rather than s_VideoManager, so whichever module is
    // installed receives the pause.
    void PauseVideo(bool muted) override { GetVideoModuleInterface().SetPaused(muted); }
};
VideoLifecycleServices s_VideoLifecycleServices;
}

VideoManager::VideoManager()
    : m_Players(kMemVideo)
    , m_PausedPlayers(kMemVideo)
{
    m_GameTime.Initialise();
}

VideoManager::~VideoManager() = default;

double VideoManager::Now() const
{
    // A test's clock comes first, then the time manager, and the start-up timer serves when there
    // is no time manager.
    if (m_Now != nullptr)
        return m_Now();
    if (const TimeManager* time = GetTimeManagerForReading())
        return time->GetRealtimeSinceStartup();
    return GetTimeSinceStartup();
}

void VideoManager::AddVideoPlayer(VideoPlayer* player)
{
    if (player == nullptr)
    {
        ReportWarning("VideoManager::AddVideoPlayer() : Invalid VideoPlayer");
        return;
    }
    if (!IsListed(player))
        m_Players.push_back(player);
}

void VideoManager::RemoveVideoPlayer(VideoPlayer* player)
{
    // The paused list must be cleaned too, or a resume would still hold the pointer of a player
    // that has gone.
    for (dynamic_array<VideoPlayer*>* list : {&m_Players, &m_PausedPlayers})
    {
        // std::remove closes the gaps and keeps the order: taking B from A, B, C leaves A, C and a
        // new size of 2. An unlisted player changes nothing.
        auto end = std::remove(list->begin(), list->end(), player);
        list->resize_uninitialized(size_t(end - list->begin()));
    }
}

bool VideoManager::IsListed(const VideoPlayer* player) const
{
    // Compares addresses without touching the player, so it can be asked about a pointer whose
    // player may already be destroyed.
    return std::find(m_Players.begin(), m_Players.end(), player) != m_Players.end();
}

void VideoManager::Update()
{
    // A negative value means there is no earlier reading, so the first step measures from now.
    // After that, readings of 5.0 and 5.25 advance the game time by 0.25.
    if (m_LastRealtime < 0.0)
        m_LastRealtime = Now();
    const double now = Now();
    m_GameTime.Advance(now - m_LastRealtime);
    m_LastRealtime = now;
    UpdateVideoPlaybacks();
    // By index: an update may take its player off the list or add another.
    for (size_t i = 0; i < m_Players.size(); ++i)
        m_Players[i]->Update();
}

void VideoManager::SetPaused(bool paused)
{
    if (paused)
    {
        for (size_t i = 0; i < m_Players.size(); ++i)
        {
            VideoPlayer* player = m_Players[i];
            // Players that were already stopped are not recorded, so the resume leaves them alone.
            // This also keeps a repeated pause from listing a player twice.
            if (!player->IsPlaying())
                continue;
            player->Pause();
            m_PausedPlayers.push_back(player);
        }
        PauseVideoPlaybacks();
        const TimeManager* time = GetTimeManagerForReading();
        // The pause sets the game time one frame's delta further: 2.0 with a delta of 0.02 becomes
        // 2.02. Without a time manager it keeps its value.
        m_GameTime.SetTime(m_GameTime.GetTime() + (time != nullptr ? double(time->GetDeltaTime()) : 0.0));
        return;
    }
    // A player's play may remove players (its source failing): walk a copy.
    dynamic_array<VideoPlayer*> resumed(kMemVideo);
    // The swap also empties the member list, so the next pause starts with no leftovers.
    resumed.swap(m_PausedPlayers);
    for (VideoPlayer* player : resumed)
        if (IsListed(player))
            player->Play();
    ResumeVideoPlaybacks();
    m_GameTime.SetAdvancing();
    // Forgets the last reading, so the time spent paused is not added by the next update.
    m_LastRealtime = -1.0;
}

void VideoManager::RenderTargetTextures()
{
    for (size_t i = 0; i < m_Players.size(); ++i)
        m_Players[i]->RenderToTargetTexture();
}

void RunVideoUpdateEntry()
{
    if (s_VideoManager != nullptr)
        s_VideoManager->Update();
}

void RunVideoTargetTexturePass()
{
    if (!IsRenderingEnabled())
        return;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || !device->IsValidState())
        return;
    GetVideoModuleInterface().RenderTargetTextures();
}

VideoManager* GetVideoManager()
{
    return s_VideoManager;
}

void CreateVideoManager()
{
    if (s_VideoManager != nullptr)
        return;
    // The memory comes from the video label, so DestroyVideoManager has to call the destructor
    // itself and free with the same label.
    void* memory = AllocateMemory(sizeof(VideoManager), alignof(VideoManager), kMemVideo);
    s_VideoManager = new (memory) VideoManager();
    SetVideoModuleInterface(s_VideoManager);
    SetPlayerLoopEntry(kPlayerLoopEntryVideoUpdate, &RunVideoUpdateEntry);
    SetPlayerLoopEntry(kPlayerLoopEntryVideoTargetTextures, &RunVideoTargetTexturePass);
    AddPlayerLifecycleServices(&s_VideoLifecycleServices);
    // The decode material outlives the manager until the player quits.
    CallbackArray<>& quitting = GetCallbackRegistry().quitting;
    if (!quitting.Contains(&ReleaseVideoDecodeMaterials))
        quitting.Register(&ReleaseVideoDecodeMaterials);
}

void DestroyVideoManager()
{
    if (s_VideoManager == nullptr)
        return;
    // The pause hook, loop entries and interface go first, so none of them can reach the manager
    // while it is being destroyed.
    RemovePlayerLifecycleServices(&s_VideoLifecycleServices);
    SetPlayerLoopEntry(kPlayerLoopEntryVideoUpdate, nullptr);
    SetPlayerLoopEntry(kPlayerLoopEntryVideoTargetTextures, nullptr);
    SetVideoModuleInterface(nullptr);
    s_VideoManager->~VideoManager();
    FreeMemory(s_VideoManager, kMemVideo);
    s_VideoManager = nullptr;
    ShutdownVideoPlaybacks();
}

void AddVideoPlayer(VideoPlayer* player)
{
    // A player added while no manager exists is dropped, not kept for a later one.
    if (s_VideoManager != nullptr)
        s_VideoManager->AddVideoPlayer(player);
}

void RemoveVideoPlayer(VideoPlayer* player)
{
    if (s_VideoManager != nullptr)
        s_VideoManager->RemoveVideoPlayer(player);
}

void UpdateVideoPlayers()
{
    if (s_VideoManager != nullptr)
        s_VideoManager->Update();
}

VideoReferenceTime* GetVideoGameTimeReference()
{
    // The pointer refers to a member of the manager and is valid only until DestroyVideoManager.
    return s_VideoManager != nullptr ? &s_VideoManager->GetGameTime() : nullptr;
}
