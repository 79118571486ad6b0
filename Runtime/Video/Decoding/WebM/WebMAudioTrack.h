#pragma once
// One Vorbis audio track of a WebM file: its decoder, set up from the track's codec-private
// block, and the float samples decoded since the playback last took them. Used by one thread at a
// time (the decoder's owner).
#include <cstddef>
#include <cstdint>

#include <vorbis/codec.h>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"

/// The three Vorbis headers inside a Matroska codec-private block (pointers into the block).
struct VorbisHeaderPackets
{
    const uint8_t* data[3] = {};
    size_t size[3] = {};
};

/// Splits a codec-private block: a packet count byte of 2, the Xiph-laced sizes of the
/// identification and comment headers (each a run of 255s and a final byte below 255), then the
/// three headers, the setup header taking the rest. False when the block is shorter than what it
/// declares or not laced that way.
bool SplitVorbisCodecPrivate(const uint8_t* data, size_t size, VorbisHeaderPackets& headers);

class WebMAudioTrack
{
public:
    WebMAudioTrack();
    ~WebMAudioTrack();
    WebMAudioTrack(const WebMAudioTrack&) = delete;
    WebMAudioTrack& operator=(const WebMAudioTrack&) = delete;

    /// Sets up the decoder from the codec-private block; false, and no decoder, when the block or
    /// its headers do not parse.
    bool Init(int64_t trackNumber, const uint8_t* codecPrivate, size_t codecPrivateSize, const core::string& language);
    bool IsValid() const { return m_Valid; }
    int64_t GetTrackNumber() const { return m_TrackNumber; }
    const core::string& GetLanguage() const { return m_Language; }
    uint16_t GetChannelCount() const;
    int32_t GetSampleRate() const;

    /// Disabled tracks are not decoded.
    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    bool IsEnabled() const { return m_Enabled; }

    /// Decodes one packet and appends its samples, interleaved by channel; false on a Vorbis error
    /// (the caller drops the rest of that block).
    bool DecodePacket(const uint8_t* data, size_t size);
    /// Hands every sample decoded since the last call to the caller by swapping arrays.
    void TakeSamples(dynamic_array<float>& samples);
    /// Samples decoded and not yet taken.
    size_t GetPendingSampleCount() const { return m_Samples.size(); }
    /// Restarts the decoder (after a seek) and drops the pending samples.
    void Restart();

private:
    void Release();

    int64_t m_TrackNumber = 0;
    core::string m_Language{kMemVideo};
    int64_t m_PacketCount = 0;
    bool m_Valid = false;
    bool m_Enabled = true;
    dynamic_array<float> m_Samples{kMemVideo};
    vorbis_info m_Info;
    vorbis_comment m_Comment;
    vorbis_dsp_state m_Dsp;
    vorbis_block m_Block;
    bool m_InfoInitialised = false;
    bool m_DspInitialised = false;
};
