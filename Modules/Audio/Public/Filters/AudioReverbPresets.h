#pragma once
// The 27 fixed reverb characters shared by the reverb zone and the reverb filter, as kit records.
#include <cstdint>

#include "Modules/Audio/Kit/AudioKitTypes.h"

inline constexpr int32_t kAudioReverbPresetCount = 27;

/// Row `preset` (0 to 26); null for any other value.
const FMOD_REVERB_PROPERTIES* GetAudioReverbPreset(int32_t preset);
