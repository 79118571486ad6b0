/*
 * Encodes interleaved float samples to Vorbis and packs the packets into Ogg pages, all in memory.
 * The three header packets go out first, on pages of their own. The samples then pass through the
 * encoder in blocks of at most 1024 frames, and the finished packets and pages are drained after
 * each block. A zero-length write closes the stream.
 */
#include "Tests/MediaFixtures/OggVorbisWriter.h"

#include <vorbis/vorbisenc.h>

#include <cstdlib>
#include <cstring>

namespace
{
void AppendOggPage(std::string& out, const ogg_page& page)
{
    out.append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
    out.append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
}
} // namespace

std::string WriteOggVorbis(int channels, int rate, const std::vector<float>& frames, float quality)
{
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0)
    {
        vorbis_info_clear(&info);
        return std::string();
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 0x51756C74);
    ogg_packet header;
    ogg_packet headerComment;
    ogg_packet headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    std::string out;
    ogg_page page;
    // Flushing forces out pages that are not yet full, so the first audio packet starts a fresh
    // page, as Vorbis in Ogg requires.
    while (ogg_stream_flush(&stream, &page) != 0)
        AppendOggPage(out, page);
    // An incomplete last frame is dropped: 7 floats in 2 channels give 3 frames.
    const size_t total = frames.size() / static_cast<size_t>(channels);
    size_t at = 0;
    bool ended = false;
    while (!ended)
    {
        const size_t count = total - at < 1024 ? total - at : 1024;
        // Reporting zero frames marks the end of the input, so the encoder releases its last
        // blocks. Empty input gets here on the first pass.
        if (count == 0)
            vorbis_analysis_wrote(&dsp, 0);
        else
        {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
            for (size_t frame = 0; frame < count; ++frame)
            {
                for (int channel = 0; channel < channels; ++channel)
                    buffer[channel][frame] = frames[(at + frame) * static_cast<size_t>(channels) + channel];
            }
            vorbis_analysis_wrote(&dsp, static_cast<int>(count));
            at += count;
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1)
            {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0)
                {
                    AppendOggPage(out, page);
                    if (ogg_page_eos(&page))
                        ended = true;
                }
            }
        }
        // Pageout may still hold back a partly filled last page; the flush after the loop writes
        // it.
        if (count == 0)
            ended = true;
    }
    while (ogg_stream_flush(&stream, &page) != 0)
        AppendOggPage(out, page);
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}
