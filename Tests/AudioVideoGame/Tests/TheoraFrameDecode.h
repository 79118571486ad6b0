/*
 * The file's bytes are held in memory and go through libogg page by page, then packet by packet,
 * into libtheora. The first stream whose opening packet is a Theora header is followed, and pages
 * of other streams are dropped. Its first three packets set up the decoder and the picture size,
 * and each later packet adds one converted picture.
 */
#pragma once
// The frame tests' reference pictures of an Ogg Theora movie: libtheora's own decode of every frame
// of the file's Theora stream, each converted to RGBA by libyuv's I420ToABGR over the picture
// region the header names.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <libyuv/convert_argb.h>
#include <ogg/ogg.h>
#include <theora/theoradec.h>

struct TheoraFrames
{
    int width = 0;
    int height = 0;
    double framesPerSecond = 0.0;
    /// RGBA, width x height each, in decode order; empty when the file did not decode.
    std::vector<std::vector<uint8_t>> frames;
};

inline TheoraFrames DecodeTheoraFrames(const std::string& file)
{
    TheoraFrames decoded;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, long(file.size()));
    std::memcpy(buffer, file.data(), file.size());
    ogg_sync_wrote(&sync, long(file.size()));
    ogg_stream_state stream {};
    bool streamFound = false;
    th_info info;
    th_comment comment;
    th_info_init(&info);
    th_comment_init(&comment);
    th_setup_info* setup = nullptr;
    th_dec_ctx* decoder = nullptr;
    int headers = 0;
    bool failed = false;
    ogg_page page;
    // The whole file was handed over at once, so a request for more data means its end.
    while (!failed && ogg_sync_pageout(&sync, &page) == 1)
    {
        if (!streamFound)
        {
            if (!ogg_page_bos(&page))
                continue;
            ogg_stream_state probe;
            ogg_stream_init(&probe, ogg_page_serialno(&page));
            ogg_stream_pagein(&probe, &page);
            ogg_packet packet;
            // Peeking leaves the packet queued, so the loop below still takes it as the first
            // header.
            if (ogg_stream_packetpeek(&probe, &packet) == 1 && th_packet_isheader(&packet))
            {
                // The plain copy takes over the probe's buffers, so the probe must not be cleared
                // here; the clear at the end frees them.
                stream = probe;
                streamFound = true;
            }
            else
            {
                ogg_stream_clear(&probe);
                continue;
            }
        }
        else if (ogg_page_serialno(&page) == stream.serialno)
            ogg_stream_pagein(&stream, &page);
        else
            continue;
        ogg_packet packet;
        while (!failed && ogg_stream_packetout(&stream, &packet) == 1)
        {
            if (headers < 3)
            {
                // Zero means a video packet, which is a failure while headers are still due.
                failed = th_decode_headerin(&info, &comment, &setup, &packet) <= 0;
                if (!failed && ++headers == 3)
                {
                    decoder = th_decode_alloc(&info, setup);
                    // The conversion below reads chroma planes halved both ways, so other pixel
                    // formats are refused.
                    failed = decoder == nullptr || info.pixel_fmt != TH_PF_420;
                    decoded.width = int(info.pic_width);
                    decoded.height = int(info.pic_height);
                    // For example, 30000 / 1001 gives about 29.97.
                    decoded.framesPerSecond = info.fps_denominator == 0 ? 0.0 : double(info.fps_numerator) / info.fps_denominator;
                }
                continue;
            }
            ogg_int64_t granule = 0;
            const int result = th_decode_packetin(decoder, &packet, &granule);
            // A duplicate frame still adds a picture, the previous one again, so that indices keep
            // counting packets.
            if (result != 0 && result != TH_DUPFRAME)
            {
                failed = true;
                break;
            }
            th_ycbcr_buffer planes;
            th_decode_ycbcr_out(decoder, planes);
            // The planes hold the whole coded frame; an offset of (8, 4) starts luma at column 8,
            // row 4 and chroma at column 4, row 2.
            const int x = int(info.pic_x), y = int(info.pic_y);
            std::vector<uint8_t> rgba(size_t(decoded.width) * size_t(decoded.height) * 4);
            libyuv::I420ToABGR(planes[0].data + y * planes[0].stride + x, planes[0].stride,
                planes[1].data + (y / 2) * planes[1].stride + x / 2, planes[1].stride,
                planes[2].data + (y / 2) * planes[2].stride + x / 2, planes[2].stride, rgba.data(), decoded.width * 4, decoded.width,
                decoded.height);
            decoded.frames.push_back(std::move(rgba));
        }
    }
    if (decoder != nullptr)
        th_decode_free(decoder);
    th_setup_free(setup);
    th_comment_clear(&comment);
    th_info_clear(&info);
    if (streamFound)
        ogg_stream_clear(&stream);
    ogg_sync_clear(&sync);
    // A late failure discards the pictures already decoded too, while the size and rate stay set.
    if (failed || headers < 3)
        decoded.frames.clear();
    return decoded;
}
