#include "Runtime/Video/Manager/VideoManager.h"

#include <algorithm>
#include <vector>

#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Video/Clock/VideoReferenceTime.h"
#include "Runtime/Video/Playback/VideoMediaOpener.h"
#include "Runtime/Video/Player/VideoPlayer.h"

namespace
{
struct VideoPlayerList
{
    std::vector<VideoPlayer*, stl_allocator<VideoPlayer*, kMemVideo>> players;
    VideoReferenceTime gameTime;
    bool firstStep = true;
};

VideoPlayerList& GetVideoPlayerList()
{
    static VideoPlayerList list;
    return list;
}
}

void AddVideoPlayer(VideoPlayer* player)
{
    auto& players = GetVideoPlayerList().players;
    if (player != nullptr && std::find(players.begin(), players.end(), player) == players.end())
        players.push_back(player);
}

void RemoveVideoPlayer(VideoPlayer* player)
{
    auto& players = GetVideoPlayerList().players;
    players.erase(std::remove(players.begin(), players.end(), player), players.end());
    // The list lives as long as the process: an empty one gives its storage back.
    if (players.empty())
        decltype(GetVideoPlayerList().players)().swap(players);
}

void UpdateVideoPlayers()
{
    UpdateVideoPlaybacks();
    auto& players = GetVideoPlayerList().players;
    // By index: an update may remove its player (a stop that disables it) or add another.
    for (size_t i = 0; i < players.size(); ++i)
        players[i]->Update();
}

VideoReferenceTime* GetVideoGameTimeReference()
{
    return &GetVideoPlayerList().gameTime;
}

void AdvanceVideoGameTime(double unscaledDelta)
{
    VideoPlayerList& list = GetVideoPlayerList();
    list.gameTime.Advance(list.firstStep ? 0.0 : unscaledDelta);
    list.firstStep = false;
}

void ResetVideoGameTimeStep()
{
    GetVideoPlayerList().firstStep = true;
}
