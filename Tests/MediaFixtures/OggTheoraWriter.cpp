/*
 * Encodes a synthetic movie into an Ogg file held in memory, with a Theora stream, a Vorbis stream
 * or both. Each encoder runs to its end on its own and leaves two lists: header pages, and data
 * pages stamped with their end time in seconds. WriteOggTheora then puts the headers in the order
 * Ogg demands and merges the data pages by time. The picture's luma comes from a pure function of
 * frame and position, so the expected value of a pixel can be computed without decoding.
 */
#include "Tests/MediaFixtures/OggTheoraWriter.h"

#include <theora/theoraenc.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>

namespace
{
// A finished data page waiting for the merge. `order` is the stream's index, 0 for video and 1 for
// audio; it picks the stream's slot when times are repaired and takes no part in the sort.
struct TimedPage
{
    double endTime;
    int order;
    std::string bytes;
};

// Copies the page out at once, because an ogg_page only points into its stream's buffers, which
// later calls on that stream reuse.
std::string PageBytes(const ogg_page& page)
{
    std::string out(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
    out.append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
    return out;
}

void AddComments(const std::vector<std::string>& comments, th_comment& theora)
{
    for (const std::string& text : comments)
        th_comment_add(&theora, const_cast<char*>(text.c_str()));
}

// Video pages after the header pages, each with the time its last frame ends.
bool EncodeTheora(const OggTheoraMovie& movie, std::vector<std::string>& headers, std::vector<TimedPage>& pages)
{
    th_info info;
    th_info_init(&info);
    // Theora codes whole 16 x 16 macroblocks, so the frame is the offset plus the picture rounded
    // up to a multiple of 16: offset 4 and width 100 give (104 + 15) & ~15 = 112. The picture is
    // then a window inside that frame.
    info.frame_width = static_cast<ogg_uint32_t>((movie.offsetX + movie.width + 15) & ~15);
    info.frame_height = static_cast<ogg_uint32_t>((movie.offsetY + movie.height + 15) & ~15);
    info.pic_width = static_cast<ogg_uint32_t>(movie.width);
    info.pic_height = static_cast<ogg_uint32_t>(movie.height);
    info.pic_x = static_cast<ogg_uint32_t>(movie.offsetX);
    info.pic_y = static_cast<ogg_uint32_t>(movie.offsetY);
    info.fps_numerator = static_cast<ogg_uint32_t>(movie.framesPerSecond);
    info.fps_denominator = 1;
    info.aspect_numerator = 1;
    info.aspect_denominator = 1;
    info.colorspace = TH_CS_UNSPECIFIED;
    info.pixel_fmt = TH_PF_420;
    info.target_bitrate = movie.targetBitrate;
    // A positive target bitrate selects rate control; otherwise the encoder works at constant
    // quality, on a scale of 0 to 63.
    info.quality = movie.targetBitrate > 0 ? 0 : 48;
    // Six low bits of the granule position count the frames since the last keyframe, which limits
    // keyframe spacing to 64 frames.
    info.keyframe_granule_shift = 6;
    th_enc_ctx* encoder = th_encode_alloc(&info);
    if (encoder == nullptr)
    {
        th_info_clear(&info);
        return false;
    }
    ogg_stream_state stream;
    // The serial number must differ from the audio stream's, since a demuxer tells interleaved
    // pages apart by it.
    ogg_stream_init(&stream, 0x54686561);
    th_comment comment;
    th_comment_init(&comment);
    AddComments(movie.theoraComments, comment);
    ogg_packet packet;
    ogg_page page;
    bool first = true;
    // The encoder's headers have to be drained before the first frame goes in.
    while (th_encode_flushheader(encoder, &comment, &packet) > 0)
    {
        ogg_stream_packetin(&stream, &packet);
        // The first header alone on the beginning-of-stream page, the others on the next.
        if (first && ogg_stream_flush(&stream, &page) != 0)
            headers.push_back(PageBytes(page));
        first = false;
    }
    // Flushing here ends the header pages, so that the first video packet starts a page of its
    // own.
    while (ogg_stream_flush(&stream, &page) != 0)
        headers.push_back(PageBytes(page));

    const int chromaWidth = static_cast<int>(info.frame_width) / 2;
    const int chromaHeight = static_cast<int>(info.frame_height) / 2;
    std::vector<unsigned char> luma(info.frame_width * info.frame_height);
    // 4:2:0 chroma has half the frame's size each way. The value 128 is neutral, so one constant
    // plane serves as both Cb and Cr and the movie is grey.
    std::vector<unsigned char> chroma(static_cast<size_t>(chromaWidth * chromaHeight), 128);
    for (int index = 0; index < movie.frameCount; ++index)
    {
        // The area outside the picture gets 235, a value the picture itself never has (its luma
        // stays within 24 to 231), so a decoder that misplaces the crop window shows a bright
        // edge.
        std::fill(luma.begin(), luma.end(), static_cast<unsigned char>(235));
        for (int y = 0; y < movie.height; ++y)
        {
            unsigned char* row = luma.data() + (movie.offsetY + y) * static_cast<int>(info.frame_width) + movie.offsetX;
            for (int x = 0; x < movie.width; ++x)
                row[x] = OggTheoraPictureLuma(movie, index, x, y);
        }
        th_ycbcr_buffer buffer;
        buffer[0] = {static_cast<int>(info.frame_width), static_cast<int>(info.frame_height),
            static_cast<int>(info.frame_width), luma.data()};
        buffer[1] = {chromaWidth, chromaHeight, chromaWidth, chroma.data()};
        buffer[2] = {chromaWidth, chromaHeight, chromaWidth, chroma.data()};
        if (th_encode_ycbcr_in(encoder, buffer) != 0)
            break;
        // Tells the encoder to mark the final packet as the end of the stream.
        const int last = index + 1 == movie.frameCount ? 1 : 0;
        while (th_encode_packetout(encoder, last, &packet) > 0)
        {
            ogg_stream_packetin(&stream, &packet);
            // Pageout yields only pages that are due, so a small packet may stay in the stream
            // until later ones fill the page. A page on which no packet ends has granule position
            // -1 and gets a negative time, which the merge repairs.
            while (ogg_stream_pageout(&stream, &page) != 0)
                pages.push_back({th_granule_time(encoder, ogg_page_granulepos(&page)), 0, PageBytes(page)});
        }
    }
    while (ogg_stream_flush(&stream, &page) != 0)
        pages.push_back({th_granule_time(encoder, ogg_page_granulepos(&page)), 0, PageBytes(page)});
    ogg_stream_clear(&stream);
    th_comment_clear(&comment);
    th_encode_free(encoder);
    th_info_clear(&info);
    return true;
}

// The audio counterpart of EncodeTheora, filling the same two lists. A page's time is its granule
// position, a count of samples, over the rate: 22050 at 44100 Hz is 0.5 s. Returns false when the
// encoder refuses the channel count or rate.
bool EncodeVorbis(const OggTheoraMovie& movie, std::vector<std::string>& headers, std::vector<TimedPage>& pages)
{
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, movie.audioChannels, movie.audioRate, 0.3f) != 0)
    {
        vorbis_info_clear(&info);
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    for (const std::string& text : movie.vorbisComments)
        vorbis_comment_add(&comment, text.c_str());
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 0x566F7262);
    ogg_packet header;
    ogg_packet headerComment;
    ogg_packet headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_page page;
    ogg_stream_packetin(&stream, &header);
    if (ogg_stream_flush(&stream, &page) != 0)
        headers.push_back(PageBytes(page));
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    while (ogg_stream_flush(&stream, &page) != 0)
        headers.push_back(PageBytes(page));

    const long total = std::lround(movie.audioSeconds * movie.audioRate);
    long at = 0;
    bool ended = false;
    while (!ended)
    {
        // Feeds at most 1024 samples a round: 2500 go in as 1024, 1024 and 452. The next round
        // finds none left and reports 0 samples, which is how libvorbis learns that the stream
        // ends and releases its last blocks.
        const long count = std::min<long>(total - at, 1024);
        if (count <= 0)
            vorbis_analysis_wrote(&dsp, 0);
        else
        {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
            for (long frame = 0; frame < count; ++frame)
            {
                // Each channel has its own tone, 220 Hz for the first and 440 Hz for the second,
                // so swapped channels can be told apart. Using `at + frame` keeps the phase
                // continuous from one round to the next.
                for (int channel = 0; channel < movie.audioChannels; ++channel)
                    buffer[channel][frame] = 0.25f *
                        static_cast<float>(std::sin(6.283185307 * (220.0 * (channel + 1)) * (at + frame) / movie.audioRate));
            }
            vorbis_analysis_wrote(&dsp, static_cast<int>(count));
            at += count;
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            // No packet is taken here, as the block goes through the bitrate manager and its
            // packets come from the flush below.
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1)
            {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0)
                {
                    pages.push_back({static_cast<double>(ogg_page_granulepos(&page)) / movie.audioRate, 1, PageBytes(page)});
                    ended = ended || ogg_page_eos(&page) != 0;
                }
            }
        }
        // Also stops after the round that reported the end, whether or not a page with the
        // end-of-stream mark came out.
        ended = ended || count <= 0;
    }
    while (ogg_stream_flush(&stream, &page) != 0)
        pages.push_back({static_cast<double>(ogg_page_granulepos(&page)) / movie.audioRate, 1, PageBytes(page)});
    ogg_stream_clear(&stream);
    // The info goes last because the DSP state refers to it.
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return true;
}
} // namespace

uint8_t OggTheoraFrameLevel(int index)
{
    // Steps of 4 keep neighbouring frames apart through the encoder's rounding; 52 distinct greys,
    // none of them the black of an image no frame reached.
    return static_cast<uint8_t>(24 + (index * 4) % 208);
}

// The top right quarter is inverted, so a mirrored or upside-down picture differs from the right
// one: frame 0 is 24 everywhere except 231 in that quarter.
uint8_t OggTheoraPictureLuma(const OggTheoraMovie& movie, int index, int x, int y)
{
    const uint8_t level = OggTheoraFrameLevel(index);
    return x >= movie.width / 2 && y < movie.height / 2 ? static_cast<uint8_t>(255 - level) : level;
}

// A frame count or channel count of 0 leaves that stream out. If either encoder fails, the result
// is an empty string rather than a file with one stream.
std::string WriteOggTheora(const OggTheoraMovie& movie)
{
    std::vector<std::string> videoHeaders;
    std::vector<std::string> audioHeaders;
    std::vector<TimedPage> pages;
    if (movie.frameCount > 0 && !EncodeTheora(movie, videoHeaders, pages))
        return std::string();
    if (movie.audioChannels > 0 && !EncodeVorbis(movie, audioHeaders, pages))
        return std::string();
    // Every beginning-of-stream page first, then the remaining headers, then the data by time.
    std::string out;
    if (!videoHeaders.empty())
        out += videoHeaders.front();
    if (!audioHeaders.empty())
        out += audioHeaders.front();
    for (size_t i = 1; i < videoHeaders.size(); ++i)
        out += videoHeaders[i];
    for (size_t i = 1; i < audioHeaders.size(); ++i)
        out += audioHeaders[i];
    // A page on which no packet ends carries no time: it keeps its predecessor's, so that the merge
    // leaves each stream's pages in their order.
    double last[2] = {0.0, 0.0};
    for (TimedPage& page : pages)
    {
        // Times 1.0, -1 and 2.0 in one stream become 1.0, 1.0 and 2.0.
        page.endTime = std::max(page.endTime, last[page.order]);
        last[page.order] = page.endTime;
    }
    // Stability is needed: pages with equal times keep their order within a stream, and video,
    // added first, precedes audio.
    std::stable_sort(pages.begin(), pages.end(), [](const TimedPage& a, const TimedPage& b) {
        return a.endTime < b.endTime;
    });
    for (const TimedPage& page : pages)
        out += page.bytes;
    return out;
}
