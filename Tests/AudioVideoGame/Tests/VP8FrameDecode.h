#pragma once
// The frame tests' reference picture of a VP8 clip: libvpx's decode of the packets up to the frame
// shown, that frame converted to RGBA by libyuv's I420ToABGR.
#include <cstdint>
#include <vector>

#include <libyuv/convert_argb.h>
#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>

/// Frame `shown` of `packets`, `width` x `height`; empty when the decode fails or a frame is of
/// another size.
inline std::vector<uint8_t> DecodeVP8Frame(const std::vector<std::vector<uint8_t>>& packets, long long shown, int width, int height)
{
    std::vector<uint8_t> picture;
    vpx_codec_ctx_t codec {};
    if (vpx_codec_dec_init(&codec, vpx_codec_vp8_dx(), nullptr, 0) != VPX_CODEC_OK)
        return picture;
    bool ok = shown >= 0 && size_t(shown) < packets.size();
    for (long long i = 0; ok && i <= shown; ++i)
    {
        ok = vpx_codec_decode(&codec, packets[size_t(i)].data(), unsigned(packets[size_t(i)].size()), nullptr, 0) == VPX_CODEC_OK;
        vpx_codec_iter_t iterator = nullptr;
        const vpx_image_t* image = ok ? vpx_codec_get_frame(&codec, &iterator) : nullptr;
        ok = image != nullptr && int(image->d_w) == width && int(image->d_h) == height;
        if (ok && i == shown)
        {
            picture.assign(size_t(width) * size_t(height) * 4, 0);
            libyuv::I420ToABGR(image->planes[0], image->stride[0], image->planes[1], image->stride[1], image->planes[2], image->stride[2],
                picture.data(), width * 4, width, height);
        }
    }
    vpx_codec_destroy(&codec);
    if (!ok)
        picture.clear();
    return picture;
}
