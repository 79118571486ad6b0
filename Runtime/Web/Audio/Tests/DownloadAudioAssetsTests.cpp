/*
 * Checks clip and movie texture creation against a recording audio module that the fixture
 * installs before each test. The fake keeps the streams it accepts, which lets the tests read
 * reference counts and sizes through them. At the end the fixture deletes the fake, which releases
 * those streams and through them the handlers, and then compares live memory with the figures
 * taken at the start. A test must therefore drop its own handler references, or the comparison
 * fails.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Web/Audio/DownloadAudioAssets.h"
#include "Runtime/Web/Audio/DownloadHandlerAudioClip.h"
#include "Runtime/Web/Audio/DownloadHandlerDataStream.h"
#include "Runtime/Web/Audio/DownloadHandlerMovieTexture.h"

namespace
{
// Stands in for the audio module's clip and movie creation: records each call, keeps the stream
// the way a clip or movie texture does, and answers a distinct fake object per asset.
class WebRecordingAudioModule final : public AudioModuleInterface
{
public:
    struct ClipCall
    {
        std::string url;
        bool streamed;
        bool compressed;
        int32_t audioType;
    };

    ~WebRecordingAudioModule() override
    {
        // Each kept stream owes exactly one release, whether the reference was added for a clip or
        // taken over for a movie.
        for (MovieDataStream* stream : m_Kept)
            stream->Release();
    }
    bool IsModulePresent() const override { return true; }
    bool IsAudioDisabled() const override { return disabled; }
    Object* CreateAudioClipFromStream(MovieDataStream& stream, const char* url, bool streamed, bool compressed,
        int32_t audioType) override
    {
        // Recorded before the refusal check, so a refused call still counts as a call.
        clipCalls.push_back({url, streamed, compressed, audioType});
        if (refuse)
            return nullptr;
        // The creator drops its own reference once this returns; without this one the kept pointer
        // would dangle.
        stream.AddRef();
        m_Kept.push_back(&stream);
        return NextAsset();
    }
    Object* CreateMovieTextureFromStream(MovieDataStream& stream) override
    {
        ++movieCalls;
        if (refuse)
            return nullptr;
        // Takes over the caller's reference.
        m_Kept.push_back(&stream);
        return NextAsset();
    }
    // The cast holds because the streams reaching this fake are made by
    // DownloadHandlerDataStream::Create. At least one asset must have been accepted before, as
    // back() on an empty vector is undefined.
    DownloadHandlerDataStream* LastStream() const { return static_cast<DownloadHandlerDataStream*>(m_Kept.back()); }

    bool disabled = false;
    bool refuse = false;
    std::vector<ClipCall> clipCalls;
    int movieCalls = 0;

private:
    // The address serves as an identity and must not be dereferenced. It is taken after the push,
    // so the first asset is &m_Assets[1] and the array has distinct elements for 15 assets per
    // test.
    Object* NextAsset() { return reinterpret_cast<Object*>(&m_Assets[m_Kept.size()]); }
    std::vector<MovieDataStream*> m_Kept;
    char m_Assets[16] = {};
};

class DownloadAudioAssetsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The baselines are taken before anything is created, so a test is measured by its own
        // difference and not by what was live already.
        m_AudioBytes = GetMemoryLabelLiveBytes(kMemAudio);
        m_WebRequestBytes = GetMemoryLabelLiveBytes(kMemWebRequest);
        m_Audio = new WebRecordingAudioModule();
        SetAudioModuleInterface(m_Audio);
    }
    void TearDown() override
    {
        // The interface is cleared before the delete so that it does not point at a destroyed
        // module.
        SetAudioModuleInterface(nullptr);
        delete m_Audio;
        // The streams the assets held went with them, and with the streams the handlers.
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAudio), m_AudioBytes);
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemWebRequest), m_WebRequestBytes);
    }

    WebRecordingAudioModule* m_Audio = nullptr;
    int64_t m_AudioBytes = 0;
    int64_t m_WebRequestBytes = 0;
};

TEST_F(DownloadAudioAssetsTest, TheHandlersClipIsMadeOnceAndTheBridgeMakesOnePerCall)
{
    DownloadHandlerAudioClip* handler = DownloadHandlerAudioClip::Create("http://127.0.0.1/a.ogg", 14);
    Object* clip = handler->GetAudioClip();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(handler->GetAudioClip(), clip);
    ASSERT_EQ(m_Audio->clipCalls.size(), 1u);
    EXPECT_EQ(m_Audio->clipCalls[0].url, "http://127.0.0.1/a.ogg");
    EXPECT_FALSE(m_Audio->clipCalls[0].streamed);
    EXPECT_FALSE(m_Audio->clipCalls[0].compressed);
    EXPECT_EQ(m_Audio->clipCalls[0].audioType, 14);

    // Unlike GetAudioClip, these calls keep no result: each makes its own stream over the same
    // handler, so the call count goes from 1 to 3.
    Object* first = CreateAudioClipFromDownload(*handler, "http://127.0.0.1/b", true, true, 0);
    Object* second = CreateAudioClipFromDownload(*handler, "http://127.0.0.1/b", true, true, 0);
    EXPECT_NE(first, nullptr);
    EXPECT_NE(first, second);
    ASSERT_EQ(m_Audio->clipCalls.size(), 3u);
    EXPECT_TRUE(m_Audio->clipCalls[2].streamed && m_Audio->clipCalls[2].compressed);
    // The clip holds the only reference to its stream; the stream holds the handler.
    EXPECT_EQ(m_Audio->LastStream()->GetReferenceCount(), 1);
    // The three kept streams still hold the handler here; it is freed when the fake goes in
    // TearDown.
    handler->Release();
}

TEST_F(DownloadAudioAssetsTest, WithoutAudioOrWhenRefusedThereIsNoAssetAndNothingIsKept)
{
    struct Row
    {
        const char* name;
        bool disabled;
        bool refuse;
        int expectedCalls;
    };
    const Row rows[] = {
        {"audio switched off", true, false, 0},
        {"the audio module refuses", false, true, 1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        m_Audio->disabled = row.disabled;
        m_Audio->refuse = row.refuse;
        // Both rows share the fixture's fake, so the records of the previous row have to go first.
        m_Audio->clipCalls.clear();
        m_Audio->movieCalls = 0;
        DownloadHandlerAudioClip* clipHandler = DownloadHandlerAudioClip::Create("http://127.0.0.1/x", 0);
        DownloadHandlerMovieTexture* movieHandler = DownloadHandlerMovieTexture::Create();
        EXPECT_EQ(clipHandler->GetAudioClip(), nullptr);
        EXPECT_EQ(movieHandler->GetMovieTexture(), nullptr);
        EXPECT_EQ(CreateMovieTextureFromDownload(*movieHandler), nullptr);
        EXPECT_EQ(static_cast<int>(m_Audio->clipCalls.size()), row.expectedCalls);
        // There are two movie attempts per row, because the null from GetMovieTexture is not
        // cached: 0 * 2 = 0 calls without audio, 1 * 2 = 2 when refused.
        EXPECT_EQ(m_Audio->movieCalls, row.expectedCalls * 2);
        clipHandler->Release();
        movieHandler->Release();
        // Every stream made for a refused asset is gone again (checked in TearDown too).
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAudio), m_AudioBytes);
    }
}

TEST_F(DownloadAudioAssetsTest, AMovieStreamsSizeIsTheAnnouncedLengthUntilDoneThenTheExactOne)
{
    DownloadHandlerMovieTexture* handler = DownloadHandlerMovieTexture::Create();
    Object* movie = handler->GetMovieTexture();
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(handler->GetMovieTexture(), movie);
    EXPECT_EQ(m_Audio->movieCalls, 1);
    DownloadHandlerDataStream* stream = m_Audio->LastStream();
    EXPECT_EQ(stream->GetReferenceCount(), 1);

    // With neither a length nor data received, the capacity is still 0.
    EXPECT_EQ(stream->GetTotalSize(), 0u);
    handler->OnReceiveContentLength(5000);
    const std::vector<uint8_t> chunk(1200, 7);
    handler->OnReceiveData(chunk.data(), chunk.size());
    EXPECT_FALSE(stream->IsDone());
    EXPECT_EQ(stream->GetTotalSize(), 5000u);
    EXPECT_EQ(stream->GetSize(), 1200u);
    // Only 1200 + 800 = 2000 of the announced 5000 bytes arrive, so the total after completion
    // shows which of the two figures is used.
    handler->OnReceiveData(chunk.data(), 800);
    handler->Complete();
    EXPECT_TRUE(stream->IsDone());
    EXPECT_EQ(stream->GetTotalSize(), 2000u);
    EXPECT_EQ(stream->GetData()[1999], 7);
    // The request lets go of its handler first; the movie's stream keeps it alive.
    handler->Release();
    EXPECT_EQ(stream->GetSize(), 2000u);
}
} // namespace
