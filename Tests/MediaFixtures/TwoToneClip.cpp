/*
 * Makes a test signal, encodes it through WriteOggVorbis, and decodes Ogg Vorbis files back to
 * interleaved floats with vorbisfile.
 */
#include "Tests/MediaFixtures/TwoToneClip.h"

#include <vorbis/vorbisfile.h>

#include <cmath>

#include "Tests/MediaFixtures/OggVorbisWriter.h"

std::vector<float> MakeTwoToneSecond()
{
    std::vector<float> frames(kTwoToneRate);
    for (size_t frame = 0; frame < frames.size(); ++frame)
    {
        const double time = static_cast<double>(frame) / kTwoToneRate;
        // The amplitudes add up to at most 0.75, so the sum stays within -1 .. 1.
        frames[frame] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 440.0 * time) + 0.25 * std::sin(2.0 * M_PI * 2500.0 * time));
    }
    return frames;
}

std::string WriteTwoToneOggVorbis()
{
    return WriteOggVorbis(1, kTwoToneRate, MakeTwoToneSecond());
}

std::vector<float> DecodeOggVorbisFile(const std::string& path, int& channels, int& rate)
{
    std::vector<float> frames;
    OggVorbis_File vorbis;
    if (ov_fopen(path.c_str(), &vorbis) != 0)
        return frames;
    // Read once, before decoding; when the open fails, the caller's channels and rate keep their
    // values.
    channels = ov_info(&vorbis, -1)->channels;
    rate = static_cast<int>(ov_info(&vorbis, -1)->rate);
    int section = 0;
    for (;;)
    {
        float** pcm = nullptr;
        const long got = ov_read_float(&vorbis, &pcm, 4096, &section);
        // Zero is the end of the file and a negative value an error; both end the loop and keep
        // the frames decoded so far.
        if (got <= 0)
            break;
        for (long frame = 0; frame < got; ++frame)
        {
            for (int channel = 0; channel < channels; ++channel)
                frames.push_back(pcm[channel][frame]);
        }
    }
    ov_clear(&vorbis);
    return frames;
}
