#pragma once
// The audio game's stored audio settings, which its writer stores and its player run checks.
#include <cstdint>

constexpr int32_t kAudioGameSampleRate = 48000;
constexpr int32_t kAudioGameDSPBufferSize = 1024;
