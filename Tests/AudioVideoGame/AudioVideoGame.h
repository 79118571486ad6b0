#pragma once
// The audio and video game: a camera with the listener at the origin facing +z; the "Tones" source
// at (3, 0, 4), fully 3D, playing the two-tone Ogg Vorbis clip through a low-pass filter; and the
// "Halved" source at the listener, 2D, playing the same clip through a script whose
// OnAudioFilterRead scales it by a half. Both play on awake. The writer stores these values and the
// player run's test recomputes what the player must render from them.
#include <cstdint>
#include <string>

#include "Tests/MediaFixtures/OggTheoraWriter.h"
#include "Tests/MediaFixtures/WebMFixtureWriter.h"

inline constexpr int kAudioVideoGameSampleRate = 48000;
inline constexpr int kAudioVideoGameDSPBufferSize = 1024;
inline constexpr float kAudioVideoGameTonesPosition[3] = {3.0f, 0.0f, 4.0f};
inline constexpr float kAudioVideoGameCutoff = 2000.0f;
inline constexpr float kAudioVideoGameResonance = 1.0f;
inline constexpr float kAudioVideoGameFilterScale = 0.5f;
/// The clip's bytes beside the level, where the clip names them.
inline constexpr const char* kAudioVideoGameClipResource = "sharedassets0.resource";

/// Writes the game into the data folder; false with the reason in `error` (when given).
bool WriteAudioVideoGame(const std::string& dataFolder, std::string* error);

// The game's video scene, a data folder of its own so the audio scene's mix stays as it is: the
// camera carries a VideoPlayer on a 2 s WebM clip (VP8 frames numbered by the fixture writer, a
// stereo Vorbis tone at 44.1 kHz, 440 Hz left and 550 Hz right) drawn on its far plane fitted
// inside, playing on awake, its one audio track routed into the 2D AudioSource beside it. The
// "AudioVideoGameVideo" script logs the player's events and its time and frame every frame.
inline constexpr int kAudioVideoGameVideoWidth = 160;
inline constexpr int kAudioVideoGameVideoHeight = 120;
inline constexpr int kAudioVideoGameVideoFrames = 60;
inline constexpr double kAudioVideoGameVideoFrameRate = 30.0;
inline constexpr int kAudioVideoGameVideoAudioRate = 44100;
inline constexpr double kAudioVideoGameVideoToneLeft = 440.0;
inline constexpr double kAudioVideoGameVideoToneRight = 550.0;

/// The camera's solid background, exact in 8 bits: the bands beside the fitted picture.
inline constexpr uint8_t kAudioVideoGameVideoBackground[3] = {51, 102, 153};
/// The screenshot the script takes while the finished clip rests on its last frame.
inline constexpr const char* kAudioVideoGameVideoScreenshotName = "AudioVideoGameVideo.png";

/// How the writer makes the clip: the same options give the same bytes, so a test can encode the
/// clip again for its packets.
inline WebMFixtureOptions AudioVideoGameVideoClipOptions()
{
    WebMFixtureOptions options;
    options.width = kAudioVideoGameVideoWidth;
    options.height = kAudioVideoGameVideoHeight;
    options.fps = kAudioVideoGameVideoFrameRate;
    options.frameCount = kAudioVideoGameVideoFrames;
    options.audioCodecs = {"A_VORBIS"};
    return options;
}

/// Writes the video scene's game into the data folder; false with the reason in `error`.
bool WriteAudioVideoGameVideo(const std::string& dataFolder, std::string* error);

// The game's mixer scene, a data folder of its own: the camera with the listener and the run's
// script, and the "Music" source at the listener, 2D, playing the two-tone clip on awake into the
// Music group of the test mixer (Master holding Music and SFX, the snapshots "Snapshot" and
// "Quiet", "MusicVol" exposed, a send on SFX into a receive on Music and a duck on Music keyed by
// SFX, which stays silent). The "AudioVideoGameMixer" script beside the source sets "MusicVol" to
// -6 dB, clears it and transitions to "Quiet" at fixed frames, logging the mixer's clock every
// frame.
/// Writes the mixer scene's game into the data folder; false with the reason in `error`.
bool WriteAudioVideoGameMixer(const std::string& dataFolder, std::string* error);

// The milestone scene, a data folder of its own: the camera with the listener at the origin facing
// +z and the "AudioVideoGameMilestone" script; the test mixer (Master holding Music and SFX,
// "MusicVol" exposed) of the mixer scene; and "Speaker" at (3, 0, 4), fully 3D (minimum distance 1,
// logarithmic rolloff), its two-tone clip through the low-pass filter into Music, not playing on
// awake: the script schedules it half a second past the mixer's clock in its third frame.
inline constexpr float kAudioVideoGameSpeakerPosition[3] = {3.0f, 0.0f, 4.0f};
inline constexpr float kAudioVideoGameSpeakerMinDistance = 1.0f;
inline constexpr int kAudioVideoGameMilestoneFramesPerSecond = 50;
inline constexpr double kAudioVideoGameMilestoneScheduleDelay = 0.5;
// Its pictures, seen by the camera, orthographic, one world unit a pixel of the
// kAudioVideoGameMilestoneWindowWidth x Height window, over its solid background: "VideoQuad", a
// 320 x 240 quad in the window's right half, centred in height, drawing with point filtering the
// render texture of the VideoPlayer beside it, which plays the 2 s, 30 fps, 320 x 240 VP8 clip
// once (from the script's third frame), sending its frame-ready events. Its clip's bytes follow the sound clip's in the resource
// file.
inline constexpr int kAudioVideoGameMilestoneWindowWidth = 640;
inline constexpr int kAudioVideoGameMilestoneWindowHeight = 360;
inline constexpr int kAudioVideoGameMilestonePictureWidth = 320;
inline constexpr int kAudioVideoGameMilestonePictureHeight = 240;
inline constexpr int kAudioVideoGameMilestoneVideoFrames = 60;
inline constexpr double kAudioVideoGameMilestoneVideoFrameRate = 30.0;
/// "MovieQuad", in the window's left half beside it, draws with point filtering a MovieTexture of
/// a 2 s, 25 fps, 320 x 240 Theora clip of the media fixtures' frame-numbered pattern, not
/// looping, which the script plays in its third frame too; its Ogg bytes are stored in the movie.
inline constexpr int kAudioVideoGameMilestoneMovieFrames = 50;
inline constexpr int kAudioVideoGameMilestoneMovieFrameRate = 25;
/// The MovieQuad's window rectangle: left, top (rows from the window's top), right, bottom.
inline constexpr int kAudioVideoGameMovieQuadRect[4] = {0, 60, 320, 300};
/// The VideoQuad's window rectangle: left, top (rows from the window's top), right, bottom.
inline constexpr int kAudioVideoGameVideoQuadRect[4] = {320, 60, 640, 300};
inline constexpr int kAudioVideoGameMilestoneScreenshotFrames[3] = {20, 45, 70};

inline OggTheoraMovie AudioVideoGameMilestoneMovieOptions()
{
    OggTheoraMovie movie;
    movie.width = kAudioVideoGameMilestonePictureWidth;
    movie.height = kAudioVideoGameMilestonePictureHeight;
    movie.framesPerSecond = kAudioVideoGameMilestoneMovieFrameRate;
    movie.frameCount = kAudioVideoGameMilestoneMovieFrames;
    return movie;
}

inline WebMFixtureOptions AudioVideoGameMilestoneVideoOptions()
{
    WebMFixtureOptions options;
    options.width = kAudioVideoGameMilestonePictureWidth;
    options.height = kAudioVideoGameMilestonePictureHeight;
    options.fps = kAudioVideoGameMilestoneVideoFrameRate;
    options.frameCount = kAudioVideoGameMilestoneVideoFrames;
    return options;
}
/// Writes the milestone scene's game into the data folder; false with the reason in `error`.
bool WriteAudioVideoGameMilestone(const std::string& dataFolder, std::string* error);
