/*
 * Builds tables of tracks, cue points and block frames from the events of one parser pass. Cluster
 * and block events leave the current position, track and time in members, and each frame event
 * copies them into a new entry, so the result depends on the parser's order of calls. Alpha data
 * of a block group is noted as it passes and written into the group's frames when the group ends.
 * Times are scaled to nanoseconds with clamping, and an error status from a callback ends the
 * parse.
 */
#include "Runtime/Video/Decoding/WebM/WebMContainerIndex.h"

#include <cmath>
#include <cstdint>

namespace
{
constexpr webm::Status kContinue = webm::Status(webm::Status::kOkCompleted);

// Ticks times the file's timecode scale in nanoseconds, held to [0, INT64_MAX]: both come from
// the file, and their product must not overflow.
int64_t ScaleTicks(int64_t ticks, uint64_t scale)
{
    // Negative times, possible when a block lies before its cluster's time, are held to 0.
    if (ticks <= 0)
        return 0;
    int64_t nanoseconds = 0;
    // The scale is checked before its cast, which could otherwise make it negative. With the
    // default scale of 1000000, 1500 ticks become 1500000000 ns, or 1.5 s.
    if (scale > static_cast<uint64_t>(INT64_MAX) || __builtin_mul_overflow(ticks, static_cast<int64_t>(scale), &nanoseconds))
        return INT64_MAX;
    return nanoseconds;
}

int64_t ToTicks(uint64_t value)
{
    // A plain cast would turn a huge value negative, and ScaleTicks would then make it 0 instead
    // of the maximum.
    return value > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(value);
}
}

webm::Status WebMContainerIndex::OnElementBegin(const webm::ElementMetadata& metadata, webm::Action* action)
{
    // The parser sizes its buffers from the sizes a file declares: an element claiming more bytes
    // than the file holds is malformed and would otherwise ask for any amount of memory. A segment
    // or cluster of a cut file may run past its end; their children are checked one by one.
    const bool mayRunPastTheEnd = metadata.id == webm::Id::kSegment || metadata.id == webm::Id::kCluster;
    // The tests run in this order so that no unsigned subtraction wraps. In a stream of 1000
    // bytes, an element at 900 with a header of 8 may claim 92 bytes; 93 is refused.
    if (!mayRunPastTheEnd &&
        (metadata.size == webm::kUnknownElementSize || metadata.position > m_StreamSize ||
            metadata.header_size > m_StreamSize - metadata.position ||
            metadata.size > m_StreamSize - metadata.position - metadata.header_size))
        return webm::Status(webm::Status::kInvalidElementSize);
    // The alpha stream of a block group: remember where its bytes lie, they are read when decoded.
    if (metadata.id == webm::Id::kBlockAdditional && m_InGroup)
    {
        // The payload starts after the element's header. If a group holds several such elements,
        // the last one counts.
        m_AdditionPosition = metadata.position + metadata.header_size;
        m_AdditionSize = metadata.size;
    }
    *action = webm::Action::kRead;
    return kContinue;
}

webm::Status WebMContainerIndex::OnEbml(const webm::ElementMetadata&, const webm::Ebml& ebml)
{
    const std::string& type = ebml.doc_type.value();
    // Any other document type ends the parse here and leaves HasHeader false, which the decoder
    // reports separately from a broken segment.
    m_HasHeader = type == "webm" || type == "matroska";
    return m_HasHeader ? kContinue : webm::Status(webm::Status::kInvalidElementValue);
}

webm::Status WebMContainerIndex::OnSegmentBegin(const webm::ElementMetadata& metadata, webm::Action* action)
{
    m_HasSegment = true;
    // Cue points give cluster positions relative to this first byte after the segment's header.
    m_SegmentData = metadata.position + metadata.header_size;
    *action = webm::Action::kRead;
    return kContinue;
}

webm::Status WebMContainerIndex::OnInfo(const webm::ElementMetadata&, const webm::Info& info)
{
    m_TimecodeScale = info.timecode_scale.value();
    m_DurationTicks = info.duration.value();
    const double duration = m_DurationTicks * static_cast<double>(m_TimecodeScale);
    // NaN, infinite, negative and very large durations become 0. The limit of 8.0e18 leaves room
    // below INT64_MAX for the half frame of up to 1.0e18 that the decoder adds.
    m_Duration = std::isfinite(duration) && duration > 0.0 && duration < 8.0e18 ? static_cast<int64_t>(duration) : 0;
    // Cue points read before this element were scaled with the default, so their times are worked
    // out again from the raw ticks.
    for (size_t i = 0; i < m_Cues.size(); ++i)
        m_Cues[i].time = ScaleTicks(ToTicks(m_CueTicks[i]), m_TimecodeScale);
    return kContinue;
}

webm::Status WebMContainerIndex::OnClusterBegin(const webm::ElementMetadata& metadata, const webm::Cluster& cluster,
    webm::Action* action)
{
    // The absolute position serves as the cluster's identity: a seek compares it with the cue's
    // cluster position.
    m_ClusterPosition = metadata.position;
    m_ClusterTimecode = cluster.timecode.value();
    *action = webm::Action::kRead;
    return kContinue;
}

void WebMContainerIndex::BeginBlock(const webm::Block& block)
{
    m_BlockTrack = block.track_number;
    const int64_t cluster = ToTicks(m_ClusterTimecode);
    // A block's timecode is a signed 16-bit offset from its cluster: cluster 1000 and block -40
    // give 960 ticks. The guard keeps the sum from overflowing for a cluster time near the
    // maximum.
    const int64_t ticks = cluster > INT64_MAX - 32768 ? cluster : cluster + block.timecode;
    m_BlockTime = ScaleTicks(ticks, m_TimecodeScale);
}

webm::Status WebMContainerIndex::OnSimpleBlockBegin(const webm::ElementMetadata&, const webm::SimpleBlock& block,
    webm::Action* action)
{
    BeginBlock(block);
    *action = webm::Action::kRead;
    return kContinue;
}

webm::Status WebMContainerIndex::OnBlockGroupBegin(const webm::ElementMetadata&, webm::Action* action)
{
    m_InGroup = true;
    // Frames from this index on belong to the group. The addition is reset too, so a group without
    // alpha does not inherit the data of the one before.
    m_GroupFirstFrame = m_Frames.size();
    m_AdditionPosition = 0;
    m_AdditionSize = 0;
    *action = webm::Action::kRead;
    return kContinue;
}

webm::Status WebMContainerIndex::OnBlockBegin(const webm::ElementMetadata&, const webm::Block& block, webm::Action* action)
{
    BeginBlock(block);
    *action = webm::Action::kRead;
    return kContinue;
}

webm::Status WebMContainerIndex::OnBlockGroupEnd(const webm::ElementMetadata&, const webm::BlockGroup&)
{
    // The additional data can follow the block inside the group, so its place is known for sure
    // only now. If the block held several frames, they share it.
    for (size_t i = m_GroupFirstFrame; i < m_Frames.size(); ++i)
    {
        m_Frames[i].additionPosition = m_AdditionPosition;
        m_Frames[i].additionSize = m_AdditionSize;
    }
    m_InGroup = false;
    return kContinue;
}

webm::Status WebMContainerIndex::OnFrame(const webm::FrameMetadata& metadata, webm::Reader* reader, std::uint64_t* remaining)
{
    // A laced block reports several frames; each gets its own entry with the same track and time.
    WebMFrameEntry entry;
    entry.track = m_BlockTrack;
    entry.time = m_BlockTime;
    entry.position = metadata.position;
    entry.size = metadata.size;
    entry.cluster = m_ClusterPosition;
    m_Frames.push_back(entry);
    // The bytes are read when the frame is decoded.
    while (*remaining > 0)
    {
        uint64_t skipped = 0;
        // A skip may cover only part of the range, so the loop goes on with what is left.
        const webm::Status status = reader->Skip(*remaining, &skipped);
        *remaining -= skipped;
        if (!status.ok())
            return status;
    }
    return kContinue;
}

webm::Status WebMContainerIndex::OnTrackEntry(const webm::ElementMetadata&, const webm::TrackEntry& entry)
{
    WebMTrackRecord track;
    track.number = entry.track_number.value();
    track.type = static_cast<uint64_t>(entry.track_type.value());
    track.codecId = entry.codec_id.value();
    track.codecPrivate = entry.codec_private.value();
    // An absent language stays empty instead of taking the element's default value.
    track.language = entry.language.is_present() ? entry.language.value() : std::string();
    track.defaultDuration = entry.default_duration.value();
    if (entry.video.is_present())
    {
        const webm::Video& video = entry.video.value();
        track.frameRate = video.frame_rate.value();
        track.width = video.pixel_width.value();
        track.height = video.pixel_height.value();
        // Without a display size the pixel size stands in, which gives a pixel aspect ratio of 1
        // for an unsplit picture.
        track.displayWidth = video.display_width.is_present() ? video.display_width.value() : track.width;
        track.displayHeight = video.display_height.is_present() ? video.display_height.value() : track.height;
        track.alphaMode = video.alpha_mode.value();
    }
    m_Tracks.push_back(std::move(track));
    return kContinue;
}

webm::Status WebMContainerIndex::OnCuePoint(const webm::ElementMetadata&, const webm::CuePoint& point)
{
    for (const auto& positions : point.cue_track_positions)
    {
        WebMCueEntry cue;
        // The raw ticks are pushed together with the cue, so index i means the same cue in both
        // arrays; OnInfo relies on that.
        m_CueTicks.push_back(point.time.value());
        cue.time = ScaleTicks(ToTicks(point.time.value()), m_TimecodeScale);
        // Turns the relative position into a file position: segment data at 52 and a cluster at
        // 4000 give 4052.
        cue.cluster = m_SegmentData + positions.value().cluster_position.value();
        m_Cues.push_back(cue);
    }
    return kContinue;
}
