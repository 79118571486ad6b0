#pragma once
// The live bytes of every memory label at one moment. The harness reads them before it makes the
// device and again once the scene has finished and the device is gone, so that what a scene left
// behind is told apart from the device's own caches (vertex declarations, transient geometry
// records), which live exactly as long as the device:
//   "QueltGfxScene: labels changed after the device: CHANGES" (GfxSceneLabelBytes::ChangesSince).
#include <array>
#include <cstdint>
#include <string>

#include "Runtime/Memory/MemoryLabels.h"

struct GfxSceneLabelBytes
{
    std::array<int64_t, kMemLabelCount> bytes {};

    static GfxSceneLabelBytes Now();
    /// "Name +N" (or "Name -N") for each label whose bytes differ from `before`, space separated;
    /// "none" when every label is back where it was.
    std::string ChangesSince(const GfxSceneLabelBytes& before) const;
};

/// Logs the harness's line of the labels changed since `before`.
void LogGfxSceneLabelChanges(const GfxSceneLabelBytes& before);
