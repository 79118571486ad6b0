#pragma once
// The running audio configuration as scripts read and set it.
#include <cstdint>

struct AudioConfiguration
{
    int32_t speakerMode = 0;
    int32_t dspBufferSize = 0;
    int32_t sampleRate = 0;
    int32_t numRealVoices = 0;
    int32_t numVirtualVoices = 0;
};
