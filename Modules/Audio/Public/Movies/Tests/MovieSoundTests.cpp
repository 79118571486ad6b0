// A movie's sound on a running kit: the movie clip's stream reads the PCM the movie queues, the
// playing channel drives the sound's decoding, and the end of a movie that does not loop stops the
// channel and empties the queue; the module interface's movie over a download.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/Audio/Public/Movies/MovieTexture.h"
#include "Modules/Audio/Public/Movies/Tests/MovieTestFixtures.h"
#include "Modules/Audio/Public/Tests/MemoryMovieDataStream.h"
#include "Modules/Audio/Public/sound/Tests/SoundTestScope.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Tests/MediaFixtures/OggTheoraWriter.h"

namespace
{
class MovieSoundTest : public SoundManagerTest
{
protected:
    void SetUp() override
    {
        SoundManagerTest::SetUp();
        m_Clock = new MovieTestClock();
    }
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroyObjectInstance(object);
        m_Objects.clear();
        delete m_Clock;
        SoundManagerTest::TearDown();
    }

    /// A sound-only movie with its clip, loaded as the player loads one.
    MovieTexture* MakeMovieWithClip(const std::string& bytes, bool loop)
    {
        auto* clip = static_cast<AudioClip*>(CreateObjectOfType(AudioClip::GetClassTypeRecord()));
        clip->Reset();
        auto* movie = static_cast<MovieTexture*>(CreateObjectOfType(MovieTexture::GetClassTypeRecord()));
        movie->SetAudioClipInstanceID(clip->GetInstanceID());
        movie->SetMovieData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        movie->SetLoop(loop);
        movie->ApplyLoadedState(4);
        m_Objects.push_back(movie);
        m_Objects.push_back(clip);
        return movie;
    }

    MovieTestClock* m_Clock = nullptr;
    std::vector<Object*> m_Objects;
};

OggTheoraMovie StereoSound(double seconds)
{
    OggTheoraMovie movie;
    movie.frameCount = 0;
    movie.audioChannels = 2;
    movie.audioSeconds = seconds;
    return movie;
}
} // namespace

TEST_F(MovieSoundTest, APlayingClipTakesTheSoundInWholeBuffersAndTheEndEmptiesItsQueue)
{
    Start();
    MovieTexture* movie = MakeMovieWithClip(WriteOggTheora(StereoSound(4.0)), false);
    AudioClip* clip = movie->GetAudioClip();
    ASSERT_NE(clip, nullptr);
    ASSERT_TRUE(movie->IsLoaded());
    ASSERT_EQ(clip->GetLegacyData()->m_MoviePlayback, &movie->GetPlayback());
    EXPECT_EQ(clip->GetChannelCount(), 2);
    EXPECT_EQ(clip->GetFrequency(), 44100);
    EXPECT_TRUE(clip->GetSound().IsValid());

    movie->Play();
    SoundChannel channel = clip->CreateChannel(false, 0);
    ASSERT_TRUE(channel.IsValid());
    movie->GetPlayback().SetMovieAudioChannel(channel);
    size_t most = 0;
    for (int update = 0; update < 400 && movie->IsPlaying(); ++update)
    {
        m_Clock->SetNow(100.0 + 0.01 * update);
        movie->Update();
        const size_t queued = clip->GetQueuedByteCount();
        EXPECT_LT(queued, AudioClip::kPCMQueueBytes);
        most = std::max(most, queued);
        // A reader takes blocks as the kit's stream does; a full queue refuses the movie's next
        // buffer, which waits for the room this makes.
        uint8_t block[4096];
        void* out = block;
        for (int read = 0; read < 4 && clip->GetQueuedAudioData(&out, sizeof(block)); ++read)
            out = block;
    }
    EXPECT_GT(most, 0u) << "no sound reached the clip";
    EXPECT_EQ(most % 16384u, 0u) << "the sound reached the clip in pieces of buffers";
    EXPECT_FALSE(movie->IsPlaying()) << "a movie that does not loop kept playing past its end";
    EXPECT_EQ(clip->GetQueuedByteCount(), 0u) << "the end left sound in the clip's queue";
    EXPECT_FALSE(channel.IsValid()) << "the end left the channel playing";
}

TEST_F(MovieSoundTest, TheModuleInterfaceMakesAMovieOverADownloadThatTakesOverTheReference)
{
    Start();
    RegisterAudioModuleInterface();
    OggTheoraMovie fixture = StereoSound(4.0);
    const std::string bytes = WriteOggTheora(fixture);
    MemoryMovieDataStream stream(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    stream.SetAvailable(static_cast<uint32_t>(bytes.size()));
    // The caller's reference, handed over.
    stream.AddRef();
    Object* object = GetAudioModuleInterface().CreateMovieTextureFromStream(stream);
    ASSERT_NE(object, nullptr);
    auto* movie = dynamic_cast<MovieTexture*>(object);
    ASSERT_NE(movie, nullptr);
    EXPECT_NE(movie->GetInstanceID(), 0);
    EXPECT_EQ(FindRegisteredObject(movie->GetInstanceID()), movie);
    EXPECT_TRUE(movie->IsLoaded());
    AudioClip* clip = movie->GetAudioClip();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetLegacyData()->m_MoviePlayback, &movie->GetPlayback());
    // Every reference left is the movie's own.
    DestroyObjectInstance(movie);
    EXPECT_EQ(stream.References(), 0);
    DestroyObjectInstance(clip);
    UnregisterAudioModuleInterface();
}
