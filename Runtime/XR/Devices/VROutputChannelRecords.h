#pragma once
// The records through which a tracked device describes its output channels (haptics) and tells
// how many samples a channel takes. Fixed layouts: native plug-ins fill the same bytes. Counts in
// them are untrusted and clamped by the reader.
#include <cstddef>
#include <cstdint>

/// A tracked device's output channels; the bytes not named here are the device's own and are
/// kept whole.
struct QueltVROutputChannelDescription
{
    uint8_t deviceData[8];
    int32_t channelCount;
    uint8_t deviceData12[4];
    int32_t queueLimit; // in samples
    uint8_t deviceData20[4];
    bool hasOutputs;
    uint8_t deviceData25[7];
};

/// What one channel takes now: the samples it wants and the samples it still has queued.
struct QueltVROutputChannelCapacity
{
    int32_t sampleCount;
    int32_t queuedSamples;
};

static_assert(sizeof(QueltVROutputChannelDescription) == 32, "the channel description is a fixed 32-byte layout");
static_assert(offsetof(QueltVROutputChannelDescription, channelCount) == 8);
static_assert(offsetof(QueltVROutputChannelDescription, queueLimit) == 16);
static_assert(offsetof(QueltVROutputChannelDescription, hasOutputs) == 24);
