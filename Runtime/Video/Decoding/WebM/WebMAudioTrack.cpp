/*
 * Decodes one Vorbis track: the codec-private block is split into its three headers, libvorbis is
 * set up from them, and packets then become interleaved float samples. Samples pile up in one
 * array until the playback takes them or a restart drops them. Setup runs info and comment,
 * headers, DSP state, then block, and two flags record how far it got so that release undoes just
 * that much. Decoding and the format getters depend on the valid flag, which is set last.
 */
#include "Runtime/Video/Decoding/WebM/WebMAudioTrack.h"

#include <cstring>

namespace
{
// One Xiph lace: bytes of 255 add up until a byte below 255 ends the size.
bool ReadXiphLace(const uint8_t*& cursor, const uint8_t* end, size_t& size)
{
    // The bytes 255, 255, 10 give 520, and a size of exactly 255 is written as 255, 0. The cursor
    // ends just past the closing byte; running out of bytes before one is a failure.
    size = 0;
    while (cursor < end)
    {
        const uint8_t byte = *cursor++;
        size += byte;
        if (byte != 255)
            return true;
    }
    return false;
}

ogg_packet MakeHeaderPacket(const VorbisHeaderPackets& headers, int index)
{
    ogg_packet packet = {};
    // libvorbis only reads packet bytes; its packet type has no const pointer.
    packet.packet = const_cast<unsigned char*>(headers.data[index]);
    packet.bytes = static_cast<long>(headers.size[index]);
    // libvorbis accepts the identification header only from a packet marked as the beginning of
    // the stream.
    packet.b_o_s = index == 0 ? 1 : 0;
    packet.packetno = index;
    return packet;
}
}

bool SplitVorbisCodecPrivate(const uint8_t* data, size_t size, VorbisHeaderPackets& headers)
{
    headers = VorbisHeaderPackets();
    // Three bytes are the least that can hold the count and two one-byte sizes. The count byte is
    // the number of packets less one, hence 2 for three headers.
    if (data == nullptr || size < 3 || data[0] != 2)
        return false;
    const uint8_t* cursor = data + 1;
    const uint8_t* const end = data + size;
    size_t identification = 0;
    size_t comment = 0;
    if (!ReadXiphLace(cursor, end, identification) || !ReadXiphLace(cursor, end, comment))
        return false;
    const size_t remaining = static_cast<size_t>(end - cursor);
    // The two sizes come from the file: the setup header must still have bytes of its own.
    if (identification > remaining || comment > remaining - identification || identification + comment == remaining)
        return false;
    // With 100 bytes left and sizes 30 and 20, the headers start at offsets 0, 30 and 50, and the
    // setup header gets the last 50 bytes. The pointers stay usable only as long as the caller's
    // block.
    headers.data[0] = cursor;
    headers.size[0] = identification;
    headers.data[1] = cursor + identification;
    headers.size[1] = comment;
    headers.data[2] = cursor + identification + comment;
    headers.size[2] = remaining - identification - comment;
    return true;
}

WebMAudioTrack::WebMAudioTrack()
{
    std::memset(&m_Info, 0, sizeof(m_Info));
    std::memset(&m_Comment, 0, sizeof(m_Comment));
    std::memset(&m_Dsp, 0, sizeof(m_Dsp));
    std::memset(&m_Block, 0, sizeof(m_Block));
}

WebMAudioTrack::~WebMAudioTrack()
{
    Release();
}

// Teardown runs against the setup order: the block refers to the DSP state, and clearing the DSP
// state still reads the info. The flags make a second call do nothing.
void WebMAudioTrack::Release()
{
    if (m_DspInitialised)
    {
        vorbis_block_clear(&m_Block);
        vorbis_dsp_clear(&m_Dsp);
        m_DspInitialised = false;
    }
    if (m_InfoInitialised)
    {
        vorbis_comment_clear(&m_Comment);
        vorbis_info_clear(&m_Info);
        m_InfoInitialised = false;
    }
    m_Valid = false;
}

bool WebMAudioTrack::Init(int64_t trackNumber, const uint8_t* codecPrivate, size_t codecPrivateSize,
    const core::string& language)
{
    // A track may be set up again; a failed attempt leaves it invalid, with the old decoder and
    // samples gone.
    Release();
    m_Samples.clear();
    m_PacketCount = 0;
    VorbisHeaderPackets headers;
    if (!SplitVorbisCodecPrivate(codecPrivate, codecPrivateSize, headers))
        return false;
    vorbis_info_init(&m_Info);
    vorbis_comment_init(&m_Comment);
    m_InfoInitialised = true;
    ogg_packet first = MakeHeaderPacket(headers, 0);
    if (vorbis_synthesis_idheader(&first) != 1)
    {
        Release();
        return false;
    }
    // libvorbis wants the headers in this order: identification, comment, setup.
    for (int index = 0; index < 3; ++index)
    {
        ogg_packet packet = MakeHeaderPacket(headers, index);
        if (vorbis_synthesis_headerin(&m_Info, &m_Comment, &packet) != 0)
        {
            Release();
            return false;
        }
    }
    if (vorbis_synthesis_init(&m_Dsp, &m_Info) != 0)
    {
        Release();
        return false;
    }
    if (vorbis_block_init(&m_Dsp, &m_Block) != 0)
    {
        // The DSP flag is not set yet, so Release would pass over this state; it has to be cleared
        // here.
        vorbis_dsp_clear(&m_Dsp);
        Release();
        return false;
    }
    m_DspInitialised = true;
    m_TrackNumber = trackNumber;
    m_Language = language;
    m_Valid = true;
    return true;
}

uint16_t WebMAudioTrack::GetChannelCount() const
{
    return m_Valid ? static_cast<uint16_t>(m_Info.channels) : 0;
}

int32_t WebMAudioTrack::GetSampleRate() const
{
    return m_Valid ? static_cast<int32_t>(m_Info.rate) : 0;
}

bool WebMAudioTrack::DecodePacket(const uint8_t* data, size_t size)
{
    if (!m_Valid || data == nullptr || size == 0)
        return false;
    ogg_packet packet = {};
    packet.packet = const_cast<unsigned char*>(data);
    packet.bytes = static_cast<long>(size);
    packet.packetno = ++m_PacketCount;
    if (vorbis_synthesis(&m_Block, &packet) != 0 || vorbis_synthesis_blockin(&m_Dsp, &m_Block) != 0)
        return false;
    float** pcm = nullptr;
    // The first packet after a start or restart yields no frames, because Vorbis output overlaps
    // two neighbouring blocks. That still counts as success.
    const int frames = vorbis_synthesis_pcmout(&m_Dsp, &pcm);
    if (frames > 0)
    {
        const size_t channels = static_cast<size_t>(m_Info.channels);
        const size_t start = m_Samples.size();
        if (!m_Samples.resize_uninitialized(start + static_cast<size_t>(frames) * channels))
            return false;
        float* out = m_Samples.data() + start;
        // libvorbis gives one array per channel; in stereo, sample 3 of channel 1 lands at start +
        // 7.
        for (int sample = 0; sample < frames; ++sample)
            for (size_t channel = 0; channel < channels; ++channel)
                out[static_cast<size_t>(sample) * channels + channel] = pcm[channel][sample];
    }
    // Marks the frames as consumed, otherwise the next packet would return them again.
    return vorbis_synthesis_read(&m_Dsp, frames) == 0;
}

void WebMAudioTrack::TakeSamples(dynamic_array<float>& samples)
{
    // What the caller's array held before comes over in the swap and is dropped by the clear.
    m_Samples.swap(samples);
    m_Samples.clear();
}

void WebMAudioTrack::Restart()
{
    // Drops the overlap kept from the last block, so sound from before a jump does not blend into
    // what follows.
    if (m_Valid)
        vorbis_synthesis_restart(&m_Dsp);
    m_Samples.clear();
}
