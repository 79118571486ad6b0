/*
 * Supplies the time and frame arithmetic shared by decoders, based on the frame rate in the
 * decoder's own record, and the paired functions that create and destroy a decoder under the video
 * memory label.
 */
#include "Runtime/Video/Decoding/VideoMediaDecoder.h"

#include <cmath>
#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Video/Decoding/VideoMediaInfo.h"
#include "Runtime/Video/Decoding/VideoMediaKind.h"
#include "Runtime/Video/Decoding/WebM/WebMMediaDecoder.h"

namespace
{
double GetDecoderFrameRate(const VideoMediaDecoder& decoder)
{
    const VideoMediaInfo* info = decoder.GetInfo();
    return info != nullptr ? info->GetFrameRate() : 0.0;
}
}

double VideoMediaDecoder::GetDuration() const
{
    const double rate = GetDecoderFrameRate(*this);
    const int64_t count = GetFrameCount();
    return rate > 0.0 && count > 0 ? static_cast<double>(count) / rate : 0.0;
}

int64_t VideoMediaDecoder::TimeToFrame(double seconds) const
{
    // Adding 0.5 rounds to the nearest frame: at 25 frames a second, 0.5 s gives 12.5 + 0.5 = 13.
    // Without a rate, any finite time gives frame 0.
    const double frame = std::trunc(GetDecoderFrameRate(*this) * seconds + 0.5);
    // A time out of range (or NaN) names no frame a decoder has.
    if (!(frame > -9.0e18 && frame < 9.0e18))
        return -1;
    return static_cast<int64_t>(frame);
}

double VideoMediaDecoder::FrameToTime(int64_t frame) const
{
    const double rate = GetDecoderFrameRate(*this);
    return rate > 0.0 ? static_cast<double>(frame) / rate : 0.0;
}

VideoMediaDecoder* CreateVideoMediaDecoder(int32_t kind)
{
    // Only WebM has a decoder in this player.
    if (kind != kVideoMediaKindWebM)
        return nullptr;
    return new (AllocateMemory(sizeof(WebMMediaDecoder), alignof(WebMMediaDecoder), kMemVideo)) WebMMediaDecoder();
}

void DestroyVideoMediaDecoder(VideoMediaDecoder* decoder)
{
    if (decoder == nullptr)
        return;
    // Placement new built the object, so it is destroyed explicitly before its memory is freed
    // under the same label.
    decoder->~VideoMediaDecoder();
    FreeMemory(decoder, kMemVideo);
}
