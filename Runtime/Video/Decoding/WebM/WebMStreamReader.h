#pragma once
// The container parser's reader over a media byte stream: sequential reads from a position the
// parser can move. A short read of the stream ends the file.
#include <cstdint>

#include <webm/reader.h>

class VideoMediaStream;

class WebMStreamReader final : public webm::Reader
{
public:
    /// The stream is not owned.
    explicit WebMStreamReader(VideoMediaStream& stream) : m_Stream(stream) {}

    webm::Status Read(std::size_t count, std::uint8_t* buffer, std::uint64_t* read) override;
    webm::Status Skip(std::uint64_t count, std::uint64_t* skipped) override;
    std::uint64_t Position() const override { return m_Position; }

private:
    VideoMediaStream& m_Stream;
    std::uint64_t m_Position = 0;
};
