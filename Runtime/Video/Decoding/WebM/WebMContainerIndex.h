#pragma once
// What opening a WebM file learns from one pass of the container parser: the header, the
// segment's timing, the tracks, the cue points and where every block frame lies in the file. The
// frames' bytes are not read here; the decoder reads each from the stream when it needs it. The
// frame and cue tables are held under the video label; the tracks' records are the parser's
// (standard containers).
#include <cstdint>
#include <string>
#include <vector>

#include <webm/callback.h>

#include "Runtime/Memory/Containers/DynamicArray.h"

struct WebMTrackRecord
{
    uint64_t number = 0;
    uint64_t type = 0;
    std::string codecId;
    std::vector<uint8_t> codecPrivate;
    std::string language;
    double frameRate = 0.0;
    uint64_t defaultDuration = 0;
    uint64_t width = 0;
    uint64_t height = 0;
    uint64_t displayWidth = 0;
    uint64_t displayHeight = 0;
    uint64_t alphaMode = 0;
};

/// One frame of a block, in file order.
struct WebMFrameEntry
{
    uint64_t track = 0;
    /// Presentation time in nanoseconds.
    int64_t time = 0;
    uint64_t position = 0;
    uint64_t size = 0;
    /// The block's additional data (the alpha stream), size 0 without.
    uint64_t additionPosition = 0;
    uint64_t additionSize = 0;
    /// File position of the frame's cluster.
    uint64_t cluster = 0;
};

struct WebMCueEntry
{
    int64_t time = 0;
    /// File position of the cluster.
    uint64_t cluster = 0;
};

class WebMContainerIndex final : public webm::Callback
{
public:
    /// The stream's size: no element but a segment or cluster may claim bytes past it.
    explicit WebMContainerIndex(uint64_t streamSize) : m_StreamSize(streamSize) {}

    bool HasHeader() const { return m_HasHeader; }
    bool HasSegment() const { return m_HasSegment; }
    /// Segment duration in nanoseconds.
    int64_t GetDuration() const { return m_Duration; }
    const std::vector<WebMTrackRecord>& GetTracks() const { return m_Tracks; }
    const dynamic_array<WebMFrameEntry>& GetFrames() const { return m_Frames; }
    const dynamic_array<WebMCueEntry>& GetCues() const { return m_Cues; }

    webm::Status OnElementBegin(const webm::ElementMetadata& metadata, webm::Action* action) override;
    webm::Status OnEbml(const webm::ElementMetadata& metadata, const webm::Ebml& ebml) override;
    webm::Status OnSegmentBegin(const webm::ElementMetadata& metadata, webm::Action* action) override;
    webm::Status OnInfo(const webm::ElementMetadata& metadata, const webm::Info& info) override;
    webm::Status OnClusterBegin(const webm::ElementMetadata& metadata, const webm::Cluster& cluster, webm::Action* action) override;
    webm::Status OnSimpleBlockBegin(const webm::ElementMetadata& metadata, const webm::SimpleBlock& block, webm::Action* action) override;
    webm::Status OnBlockGroupBegin(const webm::ElementMetadata& metadata, webm::Action* action) override;
    webm::Status OnBlockBegin(const webm::ElementMetadata& metadata, const webm::Block& block, webm::Action* action) override;
    webm::Status OnBlockGroupEnd(const webm::ElementMetadata& metadata, const webm::BlockGroup& group) override;
    webm::Status OnFrame(const webm::FrameMetadata& metadata, webm::Reader* reader, std::uint64_t* remaining) override;
    webm::Status OnTrackEntry(const webm::ElementMetadata& metadata, const webm::TrackEntry& entry) override;
    webm::Status OnCuePoint(const webm::ElementMetadata& metadata, const webm::CuePoint& point) override;

private:
    void BeginBlock(const webm::Block& block);

    uint64_t m_StreamSize;
    bool m_HasHeader = false;
    bool m_HasSegment = false;
    uint64_t m_SegmentData = 0;
    uint64_t m_TimecodeScale = 1000000;
    double m_DurationTicks = 0.0;
    int64_t m_Duration = 0;
    uint64_t m_ClusterPosition = 0;
    uint64_t m_ClusterTimecode = 0;
    uint64_t m_BlockTrack = 0;
    int64_t m_BlockTime = 0;
    size_t m_GroupFirstFrame = 0;
    bool m_InGroup = false;
    uint64_t m_AdditionPosition = 0;
    uint64_t m_AdditionSize = 0;
    std::vector<WebMTrackRecord> m_Tracks;
    dynamic_array<WebMFrameEntry> m_Frames{kMemVideo};
    dynamic_array<WebMCueEntry> m_Cues{kMemVideo};
    dynamic_array<uint64_t> m_CueTicks{kMemVideo};
};
