#pragma once
// What the cameras read of the graphics settings' tier records: the record of the device's active
// tier. Until the graphics settings manager is loaded (tests, early start-up) the answers are the
// forward tier's: forward rendering, HDR allowed in half-float targets. Main thread.
#include <cstdint>

struct TierGraphicsSettings;

/// The tier record the device's active tier selects, or null while no graphics settings are loaded.
const TierGraphicsSettings* GetActiveTierSettings();
/// The rendering path a camera with path -1 takes.
int32_t GetActiveTierRenderingPath();
/// Whether cameras of the active tier may render in HDR.
bool CurrentGraphicsTierAllowsHDR();
/// The active tier's HDR target mode: 1 half-float, 2 packed 11-11-10 float.
int32_t GetActiveTierHDRMode();
