/*
 * Works out how many bytes a run of IMA ADPCM frames takes and decodes such blocks into
 * interleaved 16-bit samples. Each block starts again from the predictor and step index in its own
 * header, so a damaged block spoils at most 64 frames of one channel.
 */
#include "Modules/Audio/Kit/AudioKitImaAdpcm.h"

#include <algorithm>

namespace
{
constexpr int kImaSteps[89] = {7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50, 55, 60,
    66, 73, 80, 88, 97, 107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337, 371, 408, 449, 494, 544, 598,
    658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066, 2272, 2499, 2749, 3024, 3327, 3660, 4026,
    4428, 4871, 5358, 5894, 6484, 7132, 7845, 8630, 9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350,
    22385, 24623, 27086, 29794, 32767};
constexpr int kImaIndexSteps[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
}

namespace FMOD
{
uint64_t AudioKitImaAdpcmBytes(uint64_t frames, int channels)
{
    // Rounds up to whole blocks: 65 stereo frames give (65 + 63) / 64 = 2 blocks per channel, 2 ×
    // 36 × 2 = 144 bytes.
    const uint64_t blocks = (frames + kAudioKitImaAdpcmBlockFrames - 1) / kAudioKitImaAdpcmBlockFrames;
    return blocks * kAudioKitImaAdpcmBlockBytes * static_cast<uint64_t>(channels);
}

void DecodeAudioKitImaAdpcm(const uint8_t* blocks, uint64_t frames, int channels, int16_t* samples)
{
    const size_t channelCount = static_cast<size_t>(channels);
    for (uint64_t first = 0; first < frames; first += kAudioKitImaAdpcmBlockFrames)
    {
        // The last block may be used only in part, yet `blocks` still moves on by all 36 bytes.
        const uint64_t count = std::min<uint64_t>(kAudioKitImaAdpcmBlockFrames, frames - first);
        for (size_t channel = 0; channel < channelCount; ++channel)
        {
            const uint8_t* block = blocks;
            blocks += kAudioKitImaAdpcmBlockBytes;
            int predictor = static_cast<int16_t>(static_cast<uint16_t>(block[0] | block[1] << 8));
            // The index comes from the file: anything past the table is held at its end.
            int index = std::min<int>(block[2], 88);
            for (uint64_t at = 0; at < count; ++at)
            {
                const int code = (block[4 + at / 2] >> ((at & 1) * 4)) & 0xF;
                const int step = kImaSteps[index];
                // The code's low three bits add parts of the step: at index 0 (step 7), code 7
                // gives 0 + 7 + 3 + 1 = 11, and the index rises to 8.
                int difference = step >> 3;
                if (code & 4)
                    difference += step;
                if (code & 2)
                    difference += step >> 1;
                if (code & 1)
                    difference += step >> 2;
                predictor = std::clamp((code & 8) ? predictor - difference : predictor + difference, -32768, 32767);
                index = std::clamp(index + kImaIndexSteps[code & 7], 0, 88);
                // The header's predictor is not itself a sample; the first output already includes
                // the first code.
                samples[(first + at) * channelCount + channel] = static_cast<int16_t>(predictor);
            }
        }
    }
}
}
