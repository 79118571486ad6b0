/*
 * Opens a WebM file, decodes its VP8 video frame by frame and collects the Vorbis audio stored
 * between the frames. Opening parses the container once into an index; reading then walks a cursor
 * over the index's frame entries in file order and fetches bytes from the stream as needed. The
 * plane and RGBA paths share the reading and decoding steps and differ in how they write the
 * picture. Seeking and skipping decode frames without output, with audio switched off meanwhile.
 * The open flag guards the work, and closing releases codecs, tracks, index and stream.
 */
#include "Runtime/Video/Decoding/WebM/WebMMediaDecoder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#include <vpx/vp8dx.h>
#include <webm/webm_parser.h>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Memory/Text/TextComparison.h"
#include "Runtime/Video/Decoding/WebM/WebMAudioTrack.h"
#include "Runtime/Video/Decoding/WebM/WebMContainerIndex.h"
#include "Runtime/Video/Decoding/WebM/WebMStreamReader.h"
#include "Runtime/Video/Decoding/YCbCrToRGBAConverter.h"
#include "Runtime/Video/Streams/VideoMediaStream.h"

namespace
{
// Counts decoder objects, open or not. It orders no other memory, so relaxed access is enough.
std::atomic<int> s_LiveDecoders{0};

// Track type numbers as Matroska defines them.
constexpr uint64_t kVideoTrackType = 1;
constexpr uint64_t kAudioTrackType = 2;

template <typename T>
T* NewUnderVideoLabel()
{
    // Memory from here must go back through DeleteUnderVideoLabel, which runs the destructor and
    // frees under the same label; a plain delete would not match.
    return new (AllocateMemory(sizeof(T), alignof(T), kMemVideo)) T();
}

template <typename T>
void DeleteUnderVideoLabel(T* object)
{
    if (object == nullptr)
        return;
    object->~T();
    FreeMemory(object, kMemVideo);
}

const char* WithoutPrefix(const std::string& codec, const char* prefix)
{
    const size_t length = std::strlen(prefix);
    // "V_VP9" without "V_" gives "VP9"; a codec that is nothing but the prefix comes back whole.
    // The pointer leads into the given string and lives no longer than it.
    return codec.size() > length && codec.compare(0, length, prefix) == 0 ? codec.c_str() + length : codec.c_str();
}

// Copies a plane into the image at (x, y), flipped vertically, clipped to the image.
void CopyPlaneFlipped(const uint8_t* plane, int32_t stride, int32_t width, int32_t height, VideoImage& image, int32_t x)
{
    if (image.data == nullptr || x >= image.width)
        return;
    // Columns are clipped to what remains right of x, so a plane placed beside another cannot run
    // into the next row.
    const int32_t columns = std::min(width, image.width - x);
    const int32_t rows = std::min(height, image.height);
    for (int32_t row = 0; row < rows; ++row)
    {
        // Image row 0 takes the plane's last row. With a plane of 48 rows and an image of 40, rows
        // 47 down to 8 are copied and the top 8 rows of the picture are left out.
        const uint8_t* source = plane + static_cast<ptrdiff_t>(height - 1 - row) * stride;
        std::memcpy(image.data + static_cast<ptrdiff_t>(row) * image.rowStride + x, source, static_cast<size_t>(columns));
    }
}

bool ReadStreamRange(VideoMediaStream& stream, uint64_t position, uint64_t size, dynamic_array<uint8_t>& buffer)
{
    // The size comes from the file, so running out of memory is an ordinary failure here. A size
    // of 0 succeeds with an empty buffer, which is how a frame without alpha data passes.
    if (!buffer.resize_uninitialized(size, kAllocateOptionReturnNullIfOutOfMemory))
        return false;
    // A short read counts as a failure, so a frame cut off by the end of the file never reaches a
    // codec.
    return size == 0 || stream.ReadAt(static_cast<int64_t>(position), static_cast<int64_t>(size), buffer.data()) ==
        static_cast<int64_t>(size);
}
}

int GetLiveWebMMediaDecoderCount()
{
    return s_LiveDecoders.load(std::memory_order_relaxed);
}

WebMMediaDecoder::WebMMediaDecoder()
{
    s_LiveDecoders.fetch_add(1, std::memory_order_relaxed);
}

WebMMediaDecoder::~WebMMediaDecoder()
{
    Close();
    s_LiveDecoders.fetch_sub(1, std::memory_order_relaxed);
}

// Close does nothing while the open flag is false, and an open sets that flag only at its end.
// Failures after the stream exists therefore leave through here, so that the parts made so far are
// released.
bool WebMMediaDecoder::Fail()
{
    m_Open = true;  // lets Close release whatever the open made
    Close();
    return false;
}

bool WebMMediaDecoder::OpenRange(const core::string& path, int64_t offset, int64_t size, char mode, const VideoMediaInfo* request)
{
    if (mode != 'r')
        return false;
    // A wrong mode has already returned, so it leaves a clip that is open untouched.
    Close();
    if (path.size() >= 7 && StrNICmp(path.c_str(), "file://", 7) == 0)
        m_Path.assign(path.c_str() + 7, path.size() - 7);
    else
        m_Path = path;

    m_Stream = CreateVideoMediaStreamForPath(m_Path);
    m_Stream->Open(m_Path, offset, size);  // a stream that did not open is empty: the header check fails
    // A negative stream size is held to 0; cast to unsigned, it would let nearly any element size
    // pass the index's check.
    m_Index = new (AllocateMemory(sizeof(WebMContainerIndex), alignof(WebMContainerIndex), kMemVideo))
        WebMContainerIndex(static_cast<uint64_t>(std::max<int64_t>(m_Stream->GetSize(), 0)));
    WebMStreamReader reader(*m_Stream);
    webm::WebmParser parser;
    // Starts as an error, so a parse ended by bad_alloc is treated as a failed one.
    webm::Status status(webm::Status::kNotEnoughMemory);
    try
    {
        status = parser.Feed(m_Index, &reader);
    }
    catch (const std::bad_alloc&)
    {
        // The parser's own containers of a hostile file; the index keeps what it had.
    }
    if (!m_Index->HasHeader())
    {
        ReportError(FormatString("Error: Unable to read movie header for %s\n\nthe EBML header does not parse", m_Path.c_str()).c_str());
        return Fail();
    }
    // A parse that stopped early is refused even if the index already holds tracks and frames.
    if (!status.completed_ok() || !m_Index->HasSegment())
    {
        ReportError(FormatString("Error: Unable to read movie header for %s\n\nthe segment does not parse", m_Path.c_str()).c_str());
        return Fail();
    }

    const WebMTrackRecord* video = nullptr;
    dynamic_array<const WebMTrackRecord*> audio(kMemVideo);
    for (const WebMTrackRecord& track : m_Index->GetTracks())
    {
        // The first video track is used and later ones are ignored, while audio tracks are
        // collected in file order. The pointers lead into the index, which has to outlive them.
        if (track.type == kVideoTrackType && video == nullptr)
            video = &track;
        else if (track.type == kAudioTrackType)
            audio.push_back(&track);
    }
    if (video == nullptr)
    {
        ReportError(FormatString("Error: No video tracks were found in %s", m_Path.c_str()).c_str());
        return Fail();
    }
    // Only the first five characters count, so an identifier with a suffix after V_VP8 is accepted
    // as well.
    if (video->codecId.compare(0, 5, "V_VP8") != 0)
    {
        ReportError(FormatString("Error: Unsupported video codec '%s' found in %s", WithoutPrefix(video->codecId, "V_"),
            m_Path.c_str()).c_str());
        return Fail();
    }
    m_VideoTrack = video->number;
    double rate = video->frameRate;
    // The default duration is in nanoseconds per frame: 40000000 gives 25 frames per second.
    if (rate == 0.0 && video->defaultDuration > 0)
        rate = 1.0e9 / static_cast<double>(video->defaultDuration);
    const bool trackAlpha = video->alphaMode != 0;
    // Limited before the cast, since a 64-bit size from the file could otherwise wrap to a small
    // number.
    const uint32_t width = static_cast<uint32_t>(std::min<uint64_t>(video->width, 16384));
    const uint32_t height = static_cast<uint32_t>(std::min<uint64_t>(video->height, 16384));

    for (size_t i = 0; i < audio.size(); ++i)
    {
        // An audio track that cannot be decoded keeps its place as a null entry, so track numbers
        // seen by callers still follow the file. Loops over the tracks have to test for null. Such
        // a track does not make the open fail.
        WebMAudioTrack* record = nullptr;
        if (audio[i]->codecId == "A_VORBIS")
        {
            record = NewUnderVideoLabel<WebMAudioTrack>();
            const core::string language(audio[i]->language.c_str(), kMemVideo);
            if (!record->Init(static_cast<int64_t>(audio[i]->number), audio[i]->codecPrivate.data(),
                    audio[i]->codecPrivate.size(), language))
            {
                DeleteUnderVideoLabel(record);
                record = nullptr;
            }
        }
        else
        {
            ReportError(FormatString("Error: Unsupported codec '%s' found in audio track %i of %s",
                WithoutPrefix(audio[i]->codecId, "A_"), static_cast<int>(i), m_Path.c_str()).c_str());
        }
        m_AudioTracks.push_back(record);
    }
    m_Cursor = 0;
    m_LastBlockTime = 0;

    // Written as a negation so that NaN also leads to the estimate, together with zero, negative
    // rates and rates above 120.
    if (!(rate > 0.0 && rate <= 120.0))
    {
        // Estimate from the first second of video block times.
        const dynamic_array<WebMFrameEntry>& frames = m_Index->GetFrames();
        int64_t read = 0;
        int64_t firstTimed = -1;
        int64_t t0 = 0;
        int64_t t1 = 0;
        for (const WebMFrameEntry& entry : frames)
        {
            if (entry.track != m_VideoTrack)
                continue;
            // Stops after 50 video frames, or once a time of a full second has been seen.
            if (read >= 50 || t1 > 999999999)
                break;
            t1 = entry.time;
            // The measurement starts at the first time that is not 0, so leading frames stamped 0
            // do not distort it.
            if (firstTimed < 0 && entry.time != 0)
            {
                firstTimed = read;
                t0 = entry.time;
            }
            ++read;
        }
        // Counts intervals, not frames. With times of 0, 33, 67 and so on up to 1000 ms, 31 frames
        // are read and the first timed one is index 1, so 29 intervals over 967 ms give about
        // 29.99. Fewer than two usable times give 0, and the open fails.
        rate = firstTimed >= 0 && t1 > t0 && read - firstTimed - 1 > 0
            ? static_cast<double>(read - firstTimed - 1) * 1.0e9 / static_cast<double>(t1 - t0)
            : 0.0;
        if (!(rate > 0.0))
        {
            ReportError(FormatString("Error: Unable to determine the frame rate of %s", m_Path.c_str()).c_str());
            return Fail();
        }
    }

    vpx_codec_dec_cfg_t config = {1, width, height};
    if (vpx_codec_dec_init(&m_Codec, vpx_codec_vp8_dx(), &config, 0) != VPX_CODEC_OK)
        return Fail();
    // Set right after the init succeeds, so Close destroys just the codecs that exist.
    m_CodecReady = true;
    if (trackAlpha)
    {
        // The alpha stream is VP8 of its own, with its own reference frames, and needs a second
        // decoder.
        if (vpx_codec_dec_init(&m_AlphaCodec, vpx_codec_vp8_dx(), &config, 0) != VPX_CODEC_OK)
            return Fail();
        m_AlphaCodecReady = true;
    }
    const int32_t requestedAlpha = request != nullptr ? request->GetAlphaMode() : 0;
    // Modes 1 and 3 ask for alpha. If the track has no alpha stream, the picture is taken as
    // colour and alpha side by side, and the reported width is half the coded one.
    const bool alphaRequested = requestedAlpha == 1 || requestedAlpha == 3;
    m_SplitAlpha = alphaRequested && !trackAlpha;
    m_DecodedWidth = m_SplitAlpha ? width / 2 : width;
    m_DecodedHeight = height;

    const int64_t duration = m_Index->GetDuration();
    const int64_t wholeRate = static_cast<int64_t>(std::trunc(rate));
    // A file's duration and rate may be anything: keep the sum inside 64 bits.
    const int64_t halfFrame = static_cast<int64_t>(std::min(std::trunc(5.0e8 / rate), 1.0e18));
    // Uses the whole part of the rate, rounded by half a frame: 0.4 s at 30 gives 416666666 * 30 /
    // 1000000000 = 12. Ten seconds at 29.97 count as 10 * 29 = 290, which can be fewer than the
    // file holds. Whole seconds and the rest are multiplied apart to keep the products small.
    m_FrameCount = (duration + halfFrame) / 1000000000 * wholeRate +
        (duration + halfFrame) % 1000000000 * wholeRate / 1000000000;

    const int32_t reportedWidth = static_cast<int32_t>(m_DecodedWidth);
    m_Info.SetSize(reportedWidth, static_cast<int32_t>(height));
    m_Info.SetFrameRate(static_cast<float>(rate));
    // Whole-number division: a display width of 128 over a decoded width of 64 gives 2. A size of
    // 0 on either side gives 1 and avoids dividing by zero.
    m_Info.SetPixelAspectRatio(video->displayWidth != 0 && m_DecodedWidth != 0 ? static_cast<int32_t>(video->displayWidth / m_DecodedWidth) : 1,
        video->displayHeight != 0 && height != 0 ? static_cast<int32_t>(video->displayHeight / height) : 1);
    m_Info.SetFrameCount(m_FrameCount);
    // A request for alpha is reported back as asked; otherwise the mode shows whether the track
    // carries an alpha stream.
    m_Info.SetAlphaMode(alphaRequested ? requestedAlpha : (trackAlpha ? 1 : 0));
    m_Info.SetAudioTrackCount(static_cast<uint16_t>(m_AudioTracks.size()));
    for (size_t i = 0; i < m_AudioTracks.size(); ++i)
    {
        const WebMAudioTrack* record = m_AudioTracks[i];
        // Null entries still count in the number of tracks, but get no channel count, rate or
        // language set.
        if (record == nullptr)
            continue;
        m_Info.SetAudioChannelCount(static_cast<uint16_t>(i), record->GetChannelCount());
        m_Info.SetAudioSampleRate(static_cast<uint16_t>(i), record->GetSampleRate());
        m_Info.SetAudioLanguage(static_cast<uint16_t>(i), record->GetLanguage());
    }
    m_Open = true;
    m_CurrentFrame = 0;
    m_CurrentTime = 0.0;
    return true;
}

void WebMMediaDecoder::Close()
{
    // Makes repeated calls harmless, as when the destructor follows an explicit close.
    if (!m_Open)
        return;
    if (m_CodecReady)
        vpx_codec_destroy(&m_Codec);
    if (m_AlphaCodecReady)
        vpx_codec_destroy(&m_AlphaCodec);
    m_CodecReady = false;
    m_AlphaCodecReady = false;
    for (WebMAudioTrack* record : m_AudioTracks)
        DeleteUnderVideoLabel(record);
    m_AudioTracks.clear();
    DeleteUnderVideoLabel(m_Index);
    m_Index = nullptr;
    DestroyVideoMediaStream(m_Stream);
    m_Stream = nullptr;
    m_Cursor = 0;
    m_VideoTrack = 0;
    m_LastBlockTime = 0;
    m_Info.CopyFrom(WebMMediaInfo());
    m_CurrentFrame = 0;
    m_CurrentTime = 0.0;
    // With -1 no target frame lies in range, so it also marks that nothing is loaded.
    m_FrameCount = -1;
    m_SplitAlpha = false;
    m_Open = false;
}

// Reads the next video frame's bytes and decodes the audio packets stored up to the following
// video frame. For entries V0 A0 A1 V1, one call loads V0, decodes A0 and A1 and stops in front of
// V1.
WebMMediaDecoder::ReadResult WebMMediaDecoder::ReadNextVideoFrame()
{
    m_FrameData.clear();
    m_AlphaData.clear();
    bool haveFrame = false;
    const dynamic_array<WebMFrameEntry>& frames = m_Index->GetFrames();
    while (m_Cursor < frames.size())
    {
        const WebMFrameEntry& entry = frames[m_Cursor];
        if (entry.track == m_VideoTrack)
        {
            // The cursor stays on this second video entry, which the next call then loads.
            if (haveFrame)
                return kReadFrame;
            // Moved on before the read, so a frame that cannot be read is passed over by the next
            // call instead of failing again.
            ++m_Cursor;
            m_LastBlockTime = entry.time;
            if (!ReadStreamRange(*m_Stream, entry.position, entry.size, m_FrameData) ||
                !ReadStreamRange(*m_Stream, entry.additionPosition, entry.additionSize, m_AlphaData))
                return kReadError;
            haveFrame = true;
            continue;
        }
        ++m_Cursor;
        for (WebMAudioTrack* record : m_AudioTracks)
        {
            if (record == nullptr || static_cast<uint64_t>(record->GetTrackNumber()) != entry.track)
                continue;
            // A disabled track costs no read. An audio packet that fails to read or decode is
            // dropped without disturbing the video.
            if (record->IsEnabled() && ReadStreamRange(*m_Stream, entry.position, entry.size, m_PacketData))
                record->DecodePacket(m_PacketData.data(), m_PacketData.size());
            break;
        }
    }
    // The last frame ends at the table's end and not at another video entry, so it is still
    // returned; the call after it reports the end.
    return haveFrame ? kReadFrame : kReadEnd;
}

// The returned images belong to the codecs and hold only until the next decode, so callers must
// copy or convert them first.
bool WebMMediaDecoder::DecodeFrame(vpx_image_t*& picture, vpx_image_t*& alpha)
{
    picture = nullptr;
    alpha = nullptr;
    if (m_FrameData.empty() ||
        vpx_codec_decode(&m_Codec, m_FrameData.data(), static_cast<unsigned>(m_FrameData.size()), nullptr, 0) != VPX_CODEC_OK)
        return false;
    vpx_codec_iter_t iterator = nullptr;
    picture = vpx_codec_get_frame(&m_Codec, &iterator);
    if (picture == nullptr)
        return false;
    if (m_AlphaCodecReady)
    {
        // A track that declares alpha needs it with each frame; without it the whole frame fails,
        // even though its colour was decoded.
        if (m_AlphaData.empty() ||
            vpx_codec_decode(&m_AlphaCodec, m_AlphaData.data(), static_cast<unsigned>(m_AlphaData.size()), nullptr, 0) != VPX_CODEC_OK)
            return false;
        vpx_codec_iter_t alphaIterator = nullptr;
        alpha = vpx_codec_get_frame(&m_AlphaCodec, &alphaIterator);
        if (alpha == nullptr)
            return false;
    }
    return true;
}

void WebMMediaDecoder::AdvanceFrame()
{
    ++m_CurrentFrame;
    const double rate = GetRate();
    // The frame index moves in any case, the time only with a usable rate.
    if (rate > 0.0)
        m_CurrentTime += 1.0 / rate;
}

bool WebMMediaDecoder::DecodeNextFramePlanes(VideoImage& y, VideoImage& u, VideoImage& v, VideoFrameInfo& frame)
{
    // Unlike the RGBA path, this one treats the end of the file as a failure.
    if (!m_Open || ReadNextVideoFrame() != kReadFrame)
        return false;
    vpx_image_t* picture = nullptr;
    vpx_image_t* alpha = nullptr;
    if (!DecodeFrame(picture, alpha))
        return false;
    const int32_t width = static_cast<int32_t>(picture->d_w);
    const int32_t height = static_cast<int32_t>(picture->d_h);
    CopyPlaneFlipped(picture->planes[0], picture->stride[0], width, height, y, 0);
    // The alpha stream's luma goes into the same image, right of the picture. The image must be as
    // wide as both together, otherwise the copy clips the alpha.
    if (alpha != nullptr)
        CopyPlaneFlipped(alpha->planes[0], alpha->stride[0], static_cast<int32_t>(alpha->d_w), static_cast<int32_t>(alpha->d_h), y,
            width);
    // Rounds up for odd sizes: a width of 65 with a shift of 1 gives 33 chroma columns.
    const int32_t chromaWidth = (width + 1) >> picture->x_chroma_shift;
    const int32_t chromaHeight = (height + 1) >> picture->y_chroma_shift;
    CopyPlaneFlipped(picture->planes[1], picture->stride[1], chromaWidth, chromaHeight, u, 0);
    CopyPlaneFlipped(picture->planes[2], picture->stride[2], chromaWidth, chromaHeight, v, 0);
    frame.frame = m_CurrentFrame;
    frame.time = m_CurrentTime;
    AdvanceFrame();
    return true;
}

bool WebMMediaDecoder::DecodeNextFrameRGBA(VideoImage& image, VideoFrameInfo& frame)
{
    if (!m_Open || image.data == nullptr)
        return false;
    const ReadResult read = ReadNextVideoFrame();
    if (read == kReadError)
        return false;
    // At the end of the file the image is left as it was, yet the index and time still advance and
    // the call succeeds.
    if (read == kReadFrame)
    {
        vpx_image_t* picture = nullptr;
        vpx_image_t* alpha = nullptr;
        if (!DecodeFrame(picture, alpha))
            return false;
        // Bottom-up, as the plane decode writes them: each plane from its last row, stride negated.
        const auto lastRow = [](const vpx_image_t* p, int plane, int32_t rows) {
            // For 48 rows this points at row 47; with the negated stride the converter then walks
            // upwards through the plane.
            return p->planes[plane] + static_cast<ptrdiff_t>(rows - 1) * p->stride[plane];
        };
        const int32_t width = static_cast<int32_t>(picture->d_w);
        const int32_t height = static_cast<int32_t>(picture->d_h);
        const int32_t chromaHeight = (height + 1) >> picture->y_chroma_shift;
        YCbCrToRGBAConverter converter;
        converter.SetPlanes(lastRow(picture, 0, height), -picture->stride[0], lastRow(picture, 1, chromaHeight),
            -picture->stride[1], lastRow(picture, 2, chromaHeight), -picture->stride[2], width, height);
        // A separate alpha stream comes first; split alpha is set only for tracks without one, so
        // the two cases do not meet.
        if (alpha != nullptr)
        {
            const int32_t alphaHeight = static_cast<int32_t>(alpha->d_h);
            converter.SetAlphaPlane(lastRow(alpha, 0, alphaHeight), -alpha->stride[0], static_cast<int32_t>(alpha->d_w), alphaHeight);
        }
        else if (m_SplitAlpha)
        {
            converter.SetAlphaBesidePicture();
        }
        converter.Convert(image);
    }
    frame.frame = m_CurrentFrame;
    frame.time = m_CurrentTime;
    AdvanceFrame();
    return true;
}

void WebMMediaDecoder::DisableAudio(dynamic_array<bool>& enabled)
{
    enabled.clear();
    for (WebMAudioTrack* record : m_AudioTracks)
    {
        // Notes one state per track, with false for null entries, so the indices match when
        // RestoreAudio puts them back.
        enabled.push_back(record != nullptr && record->IsEnabled());
        if (record != nullptr)
            record->SetEnabled(false);
    }
}

void WebMMediaDecoder::RestoreAudio(const dynamic_array<bool>& enabled)
{
    for (size_t i = 0; i < m_AudioTracks.size() && i < enabled.size(); ++i)
    {
        WebMAudioTrack* record = m_AudioTracks[i];
        if (record == nullptr)
            continue;
        record->SetEnabled(enabled[i]);
        // Tracks that were on have missed packets in between, so their decoder state and pending
        // samples no longer fit the new position.
        if (enabled[i])
            record->Restart();
    }
}

bool WebMMediaDecoder::SeekToFrame(int64_t target)
{
    if (!m_Open || target < 0 || target >= m_FrameCount)
        return false;
    // Already there: neither the cursor nor the pending audio is touched.
    if (target == m_CurrentFrame)
        return true;
    const dynamic_array<WebMCueEntry>& cues = m_Index->GetCues();
    if (cues.empty())
        return false;
    const double seconds = FrameToTime(target);
    const int64_t t = static_cast<int64_t>(seconds * 1.0e9);
    const WebMCueEntry* cue = nullptr;
    // Finds the latest cue at or before the target by looking at each one, so the table need not
    // be sorted. Among equal times the later entry wins.
    for (const WebMCueEntry& candidate : cues)
        if (candidate.time <= t && (cue == nullptr || candidate.time >= cue->time))
            cue = &candidate;
    if (cue == nullptr)
        return false;
    const dynamic_array<WebMFrameEntry>& frames = m_Index->GetFrames();
    size_t entry = frames.size();
    for (size_t i = 0; i < frames.size(); ++i)
    {
        // Decoding resumes at the first video frame of the cue's cluster; a cue whose cluster
        // holds none makes the seek fail.
        if (frames[i].cluster == cue->cluster && frames[i].track == m_VideoTrack)
        {
            entry = i;
            break;
        }
    }
    if (entry == frames.size())
        return false;

    // The failing returns all lie above this point, so a refused seek leaves position and audio as
    // they were.
    dynamic_array<bool> enabled(kMemVideo);
    DisableAudio(enabled);
    m_Cursor = entry;
    // VP8 frames build on earlier ones, so the frames between the cluster's start and the target
    // are decoded and thrown away. The target itself is left for the next read.
    const int64_t preRoll = TimeToFrame(static_cast<double>(t - frames[entry].time) / 1.0e9);
    for (int64_t i = 0; i < preRoll; ++i)
    {
        // Past the last frame nothing is left to decode: a pre-roll a file's times make huge ends.
        if (ReadNextVideoFrame() != kReadFrame)
            break;
        vpx_image_t* picture = nullptr;
        vpx_image_t* alpha = nullptr;
        DecodeFrame(picture, alpha);
    }
    // Set straight from the target, since the loop above does not advance them.
    m_CurrentTime = seconds;
    m_CurrentFrame = target;
    RestoreAudio(enabled);
    return true;
}

bool WebMMediaDecoder::SkipFrames(int64_t count)
{
    if (!m_Open)
        return false;
    if (count == 0)
        return true;
    // Audio packets passed over while skipping are not decoded, and tracks that were on restart
    // afterwards without their pending samples.
    dynamic_array<bool> enabled(kMemVideo);
    DisableAudio(enabled);
    bool result = true;
    for (int64_t i = 0; i < count; ++i)
    {
        const ReadResult read = ReadNextVideoFrame();
        if (read == kReadError)
        {
            // Leaves the loop and not the method, so the audio tracks are still switched back on.
            result = false;
            break;
        }
        if (read == kReadEnd)
        {
            // Past the end every step only advances the index and the time: take the rest at once.
            const int64_t rest = count - i;
            // Skipping 10 with the end met at i = 4 adds the remaining 6 in one step, so a huge
            // count does not loop.
            m_CurrentFrame += rest;
            if (GetRate() > 0.0)
                m_CurrentTime += static_cast<double>(rest) / GetRate();
            break;
        }
        vpx_image_t* picture = nullptr;
        vpx_image_t* alpha = nullptr;
        // The result does not matter here: decoding keeps the codec's reference frames current,
        // and the frame counts as skipped either way.
        DecodeFrame(picture, alpha);
        AdvanceFrame();
    }
    RestoreAudio(enabled);
    return result;
}

bool WebMMediaDecoder::Rewind()
{
    if (!m_Open)
        return false;
    // Puts the cursor back on the first entry without parsing again; the index stays valid while
    // the file is open.
    m_Cursor = 0;
    m_LastBlockTime = 0;
    m_CurrentTime = 0.0;
    m_CurrentFrame = 0;
    for (WebMAudioTrack* record : m_AudioTracks)
        if (record != nullptr)
            record->Restart();
    return true;
}

void WebMMediaDecoder::SetAudioTrackEnabled(uint16_t track, bool enabled)
{
    // Numbers out of range and tracks without a decoder are ignored silently.
    if (track < m_AudioTracks.size() && m_AudioTracks[track] != nullptr)
        m_AudioTracks[track]->SetEnabled(enabled);
}

bool WebMMediaDecoder::TakeAudioSamples(uint16_t track, dynamic_array<float>& samples)
{
    // On failure the caller's array is left untouched; on success its old contents are replaced,
    // possibly by nothing.
    if (!m_Open || track >= m_AudioTracks.size() || m_AudioTracks[track] == nullptr)
        return false;
    m_AudioTracks[track]->TakeSamples(samples);
    return true;
}
