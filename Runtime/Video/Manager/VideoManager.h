#pragma once
// The video module's one global object: the players that are enabled and active, updated once a
// frame from the player loop after the playbacks, the game time that players of the game time
// reference follow (unscaled real time), and the pause and resume of every player with the
// application. It is the module's interface to the core (the pause) while it exists. Main thread.
#include <cstdint>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Video/Clock/VideoReferenceTime.h"

class VideoPlayer;

/// The player loop's video update: after the fixed steps, before the scripts' Update (62).
inline constexpr int32_t kPlayerLoopEntryVideoUpdate = 60;
/// The target-texture pass: after the scripts' LateUpdate, before the frame's rendering (96).
inline constexpr int32_t kPlayerLoopEntryVideoTargetTextures = 94;

class VideoManager final : public VideoModuleInterface
{
public:
    using NowFunction = double (*)();

    VideoManager();
    ~VideoManager() override;
    VideoManager(const VideoManager&) = delete;
    VideoManager& operator=(const VideoManager&) = delete;

    /// Null is refused with a warning; a listed player is not added again.
    void AddVideoPlayer(VideoPlayer* player);
    void RemoveVideoPlayer(VideoPlayer* player);
    bool IsListed(const VideoPlayer* player) const;
    size_t GetPlayerCount() const { return m_Players.size(); }
    /// The game time by real time, the playbacks, then every player in the order they joined.
    void Update();
    void SetPaused(bool paused) override;
    /// Every listed player's target-texture pass, in the order they joined.
    void RenderTargetTextures() override;
    bool IsModulePresent() const override { return true; }
    VideoReferenceTime& GetGameTime() { return m_GameTime; }
    /// Tests advance the real time themselves; null reads the player's realtime since start-up.
    void SetNowFunction(NowFunction now) { m_Now = now; }

private:
    double Now() const;

    dynamic_array<VideoPlayer*> m_Players;
    dynamic_array<VideoPlayer*> m_PausedPlayers;
    double m_LastRealtime = -1.0;
    VideoReferenceTime m_GameTime;
    NowFunction m_Now = nullptr;
};

/// The manager, or null before CreateVideoManager and after DestroyVideoManager.
VideoManager* GetVideoManager();
/// Makes the manager, publishes it as the video module interface and installs the player-loop
/// entries and the pause hook; nothing when one exists.
void CreateVideoManager();
/// Takes all of that down again and shuts the playbacks down.
void DestroyVideoManager();

// The players' way to the manager; each does nothing without one.
void AddVideoPlayer(VideoPlayer* player);
void RemoveVideoPlayer(VideoPlayer* player);
void UpdateVideoPlayers();
/// The game time, or null without a manager.
VideoReferenceTime* GetVideoGameTimeReference();
/// The body of the update loop entry: the manager's update, nothing without one.
void RunVideoUpdateEntry();
/// The body of the target-texture loop entry: the pass through the video module interface, only
/// while rendering is enabled and the graphics device is in a valid state.
void RunVideoTargetTexturePass();
