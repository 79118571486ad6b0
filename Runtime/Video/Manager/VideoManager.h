#pragma once
// The players of the process and the game time they may follow: once a frame the playbacks are
// updated (their seeks, loop points and resyncs), then every listed player in the order they joined.
// Main thread.
class VideoPlayer;
class VideoReferenceTime;

/// A player joins once however often it is added.
void AddVideoPlayer(VideoPlayer* player);
void RemoveVideoPlayer(VideoPlayer* player);
/// The playbacks' update, then every listed player's.
void UpdateVideoPlayers();
/// The game-time reference players of time reference 1 follow.
VideoReferenceTime* GetVideoGameTimeReference();
/// Advances the game-time reference by `unscaledDelta`; the first call after a reset advances by 0.
void AdvanceVideoGameTime(double unscaledDelta);
/// The next advance counts as a first one (after creation or a resume).
void ResetVideoGameTimeStep();
