// WebM files: any bytes opened as a WebM through the file range stream are refused, or give an
// info whose frames decode to planes and RGBA within their buffers, seek and decode their audio;
// the video label is back where it was after each input.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Runtime/FileSystem/FileContents.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Video/Decoding/VideoMediaDecoder.h"
#include "Runtime/Video/Decoding/VideoMediaInfo.h"
#include "Runtime/Video/Decoding/VideoMediaKind.h"

namespace
{
constexpr const char* kWebmFuzzPath = "mem:/fuzz.webm";
// Pictures are decoded into buffers of at most this size on a side, so that huge headers stay quick.
constexpr int32_t kWebmFuzzMaxSide = 512;
constexpr int kWebmFuzzMaxFrames = 16;

// Needs a decoder that has just been opened: GetInfo is dereferenced unchecked, and the plane loop
// expects numbering to start at frame 0.
void DecodeEverything(VideoMediaDecoder& decoder)
{
    const VideoMediaInfo& info = *decoder.GetInfo();
    int32_t width = 0;
    int32_t height = 0;
    info.GetSize(width, height);
    // A size of zero or less becomes 1, so no buffer is empty. A 1920x1080 clip gets 512x512
    // images with 256x256 chroma, and the products below stay far from int overflow.
    width = std::clamp(width, 1, kWebmFuzzMaxSide);
    height = std::clamp(height, 1, kWebmFuzzMaxSide);
    // Rounds up so an odd side keeps its last column or row: a width of 5 gives 3 chroma columns.
    const int32_t chromaWidth = (width + 1) / 2;
    const int32_t chromaHeight = (height + 1) / 2;
    // Each vector has exactly the bytes its image describes, with no slack, so a sanitizer can see
    // a write past the end.
    std::vector<uint8_t> y(static_cast<size_t>(2 * width) * height);
    std::vector<uint8_t> u(static_cast<size_t>(chromaWidth) * chromaHeight);
    std::vector<uint8_t> v(u.size());
    std::vector<uint8_t> rgba(static_cast<size_t>(4 * width) * height);
    VideoImage yImage{2 * width, height, 2 * width, y.data()};
    VideoImage uImage{chromaWidth, chromaHeight, chromaWidth, u.data()};
    VideoImage vImage{chromaWidth, chromaHeight, chromaWidth, v.data()};
    VideoImage rgbaImage{width, height, 4 * width, rgba.data()};
    VideoFrameInfo frame;
    for (int i = 0; i < kWebmFuzzMaxFrames && decoder.DecodeNextFramePlanes(yImage, uImage, vImage, frame); ++i)
        QUELT_FUZZ_CHECK(frame.frame == i, "plane decode out of order");
    // The plane loop may have reached the end or a failed frame; the RGBA pass starts over from
    // the first.
    decoder.Rewind();
    for (int i = 0; i < kWebmFuzzMaxFrames; ++i)
        if (!decoder.DecodeNextFrameRGBA(rgbaImage, frame))
            break;
    const int64_t count = decoder.GetFrameCount();
    // Short clips put some targets out of range: a count of 0 tries 0, 1 and -1. A refused seek is
    // accepted and only skips the decode.
    for (int64_t target : {count / 2, int64_t{1}, count - 1})
        if (decoder.SeekToFrame(target))
            decoder.DecodeNextFrameRGBA(rgbaImage, frame);
    dynamic_array<float> samples(kMemVideo);
    for (uint16_t track = 0; track < info.GetAudioTrackCount(); ++track)
        decoder.TakeAudioSamples(track, samples);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = []() {
        if (GetFileSystem() == nullptr)
            CreateFileSystem();
        GetFileSystem()->RetainMemoryHandler();
        return true;
    }();
    (void)started;
    // Taken after the one-time setup, so what that allocates is not counted against an input.
    const int64_t before = GetMemoryLabelLiveBytes(kMemVideo);
    if (!WriteBytesToFile(data, size, core::string(kWebmFuzzPath)))
        return 0;
    VideoMediaDecoder* decoder = CreateVideoMediaDecoder(kVideoMediaKindWebM);
    QUELT_FUZZ_CHECK(decoder != nullptr, "no WebM decoder");
    if (decoder->Open(core::string(kWebmFuzzPath), 'r', nullptr))
    {
        QUELT_FUZZ_CHECK(decoder->GetFrameCount() >= 0, "an open decoder without a frame count");
        DecodeEverything(*decoder);
    }
    else
    {
        // -1 means not open, which differs from 0, an open clip with no frames.
        QUELT_FUZZ_CHECK(decoder->GetFrameCount() == -1, "a refused open left the decoder open");
    }
    // Runs after a refused open too, and must come before the comparison below, which would
    // otherwise count the decoder's own memory.
    DestroyVideoMediaDecoder(decoder);
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemVideo) == before, "a decoder left memory behind under \"Video\"");
    return 0;
}
