#include "Runtime/Video/Decoding/WebM/WebMContainerIndex.h"

#include <cmath>

namespace
{
constexpr webm::Status kContinue = webm::Status(webm::Status::kOkCompleted);
}

webm::Status WebMContainerIndex::OnElementBegin(const webm::ElementMetadata& metadata, webm::Action* action)
{
    // The alpha stream of a block group: remember where its bytes lie, they are read when decoded.
    if (metadata.id == webm::Id::kBlockAdditional && m_InGroup)
    {
        m_AdditionPosition = metadata.position + metadata.header_size;
        m_AdditionSize = metadata.size;
    }
    *action = webm::Action::kRead;
    return kContinue;
}

webm::Status WebMContainerIndex::OnEbml(const webm::ElementMetadata&, const webm::Ebml& ebml)
{
    const std::string& type = ebml.doc_type.value();
    m_HasHeader = type == "webm" || type == "matroska";
    return m_HasHeader ? kContinue : webm::Status(webm::Status::kInvalidElementValue);
}

webm::Status WebMContainerIndex::OnSegmentBegin(const webm::ElementMetadata& metadata, webm::Action* action)
{
    m_HasSegment = true;
    m_SegmentData = metadata.position + metadata.header_size;
    *action = webm::Action::kRead;
    return kContinue;
}

webm::Status WebMContainerIndex::OnInfo(const webm::ElementMetadata&, const webm::Info& info)
{
    m_TimecodeScale = info.timecode_scale.value();
    m_DurationTicks = info.duration.value();
    const double duration = m_DurationTicks * static_cast<double>(m_TimecodeScale);
    m_Duration = std::isfinite(duration) && duration > 0.0 && duration < 8.0e18 ? static_cast<int64_t>(duration) : 0;
    for (size_t i = 0; i < m_Cues.size(); ++i)
        m_Cues[i].time = static_cast<int64_t>(m_CueTicks[i] * m_TimecodeScale);
    return kContinue;
}

webm::Status WebMContainerIndex::OnClusterBegin(const webm::ElementMetadata& metadata, const webm::Cluster& cluster,
    webm::Action* action)
{
    m_ClusterPosition = metadata.position;
    m_ClusterTimecode = cluster.timecode.value();
    *action = webm::Action::kRead;
    return kContinue;
}

void WebMContainerIndex::BeginBlock(const webm::Block& block)
{
    m_BlockTrack = block.track_number;
    const int64_t ticks = static_cast<int64_t>(m_ClusterTimecode) + block.timecode;
    m_BlockTime = ticks < 0 ? 0 : ticks * static_cast<int64_t>(m_TimecodeScale);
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
    track.language = entry.language.is_present() ? entry.language.value() : std::string();
    track.defaultDuration = entry.default_duration.value();
    if (entry.video.is_present())
    {
        const webm::Video& video = entry.video.value();
        track.frameRate = video.frame_rate.value();
        track.width = video.pixel_width.value();
        track.height = video.pixel_height.value();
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
        m_CueTicks.push_back(point.time.value());
        cue.time = static_cast<int64_t>(point.time.value() * m_TimecodeScale);
        cue.cluster = m_SegmentData + positions.value().cluster_position.value();
        m_Cues.push_back(cue);
    }
    return kContinue;
}
