// Movie textures the audio module makes over a download handler's body: the handler's own movie
// is made once, the WWW bridge makes one per call, each movie takes over its stream (and through
// it the handler), and the movie plays what the download received.
#include <gtest/gtest.h>

#include <string>

#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/Audio/Public/Movies/MovieTexture.h"
#include "Modules/Audio/Public/Movies/Tests/MovieTestFixtures.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Web/Audio/DownloadAudioAssets.h"
#include "Runtime/Web/Audio/DownloadHandlerMovieTexture.h"
#include "Tests/MediaFixtures/OggTheoraWriter.h"

namespace
{
class DownloadedMovieTextureTest : public MovieTextureTestBase
{
protected:
    void SetUp() override
    {
        MovieTextureTestBase::SetUp();
        // Audio is on (an audio manager, its kit not started): without one the module makes no asset.
        m_Manager = static_cast<AudioManager*>(CreateObjectOfType(AudioManager::GetClassTypeRecord()));
        ASSERT_NE(m_Manager, nullptr);
        m_Manager->Reset();
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerAudioManager, m_Manager));
        RegisterAudioModuleInterface();
        m_WebRequestBytes = GetMemoryLabelLiveBytes(kMemWebRequest);
    }
    void TearDown() override
    {
        // The movies and their clips first, while audio is still on; the base then checks that
        // nothing is left, the audio manager included.
        for (Object* object : m_Objects)
            DestroyObjectInstance(object);
        m_Objects.clear();
        UnregisterAudioModuleInterface();
        if (m_Manager != nullptr)
            DestroyObjectInstance(m_Manager);
        EXPECT_EQ(GetGlobalManagerByIndex(kGlobalManagerAudioManager), nullptr);
        MovieTextureTestBase::TearDown();
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemWebRequest), m_WebRequestBytes);
    }

    /// A handler whose download of a two-second movie (64 x 48, with four seconds of sound) has
    /// finished; the movie is past the 16 KiB a streamed movie needs before it loads.
    DownloadHandlerMovieTexture* Downloaded()
    {
        OggTheoraMovie fixture;
        fixture.frameCount = 50;
        fixture.targetBitrate = 200000;
        fixture.audioChannels = 2;
        fixture.audioSeconds = 4.0;
        const std::string body = WriteOggTheora(fixture);
        EXPECT_GT(body.size(), 16384u);
        DownloadHandlerMovieTexture* handler = DownloadHandlerMovieTexture::Create();
        handler->OnReceiveContentLength(body.size());
        handler->OnReceiveData(reinterpret_cast<const uint8_t*>(body.data()), body.size());
        handler->Complete();
        return handler;
    }
    MovieTexture* Kept(Object* object)
    {
        auto* movie = dynamic_cast<MovieTexture*>(object);
        if (movie == nullptr)
            return nullptr;
        // The clip for the movie's sound goes with it.
        if (movie->GetAudioClip() != nullptr)
            m_Objects.push_back(movie->GetAudioClip());
        m_Objects.push_back(movie);
        return movie;
    }

    AudioManager* m_Manager = nullptr;
    int64_t m_WebRequestBytes = 0;
};

TEST_F(DownloadedMovieTextureTest, TheHandlersMovieIsMadeOnceTheBridgeMakesOnePerCallAndEachKeepsTheHandler)
{
    DownloadHandlerMovieTexture* handler = Downloaded();
    MovieTexture* own = Kept(handler->GetMovieTexture());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(handler->GetMovieTexture(), own);
    EXPECT_NE(own->GetInstanceID(), 0);
    EXPECT_EQ(FindRegisteredObject(own->GetInstanceID()), own);
    // It read the body through its stream.
    EXPECT_TRUE(own->IsLoaded());
    EXPECT_EQ(own->GetWidth(), 64);
    EXPECT_EQ(own->GetHeight(), 48);

    MovieTexture* first = Kept(CreateMovieTextureFromDownload(*handler));
    MovieTexture* second = Kept(CreateMovieTextureFromDownload(*handler));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_NE(first, own);
    EXPECT_TRUE(second->IsLoaded());

    // The request lets go of its handler first: the movies still hold it, each through the one
    // reference of its stream.
    handler->Release();
    EXPECT_GT(GetMemoryLabelLiveBytes(kMemWebRequest), m_WebRequestBytes);
    Destroy(own);
    Destroy(first);
    EXPECT_GT(GetMemoryLabelLiveBytes(kMemWebRequest), m_WebRequestBytes);
    Destroy(second);
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemWebRequest), m_WebRequestBytes);
}
} // namespace
