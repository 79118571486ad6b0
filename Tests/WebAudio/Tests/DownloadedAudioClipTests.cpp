// Clips the audio module makes over a download handler's body: the handler's own clip is made once,
// the WWW bridge makes one per call, each clip keeps the handler alive through its stream, and a
// clip the audio module refuses leaves no object, stream or handler reference behind.
#include <gtest/gtest.h>

#include <string>

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/Audio/Public/sound/Tests/SoundTestScope.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Web/Audio/DownloadAudioAssets.h"
#include "Runtime/Web/Audio/DownloadHandlerAudioClip.h"
#include "Runtime/Web/Audio/DownloadHandlerDataStream.h"

namespace
{
class DownloadedAudioClipTest : public SoundManagerTest
{
protected:
    void SetUp() override
    {
        SoundManagerTest::SetUp();
        RegisterAudioModuleInterface();
        Start();
        m_WebRequestBytes = GetMemoryLabelLiveBytes(kMemWebRequest);
    }
    void TearDown() override
    {
        UnregisterAudioModuleInterface();
        SoundManagerTest::TearDown();
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemWebRequest), m_WebRequestBytes);
    }

    /// A handler whose download of a short WAV body has finished.
    DownloadHandlerAudioClip* Downloaded(const char* url, int32_t audioType)
    {
        DownloadHandlerAudioClip* handler = DownloadHandlerAudioClip::Create(url, audioType);
        const std::string body = ConstantWav(4800, 1000);
        handler->OnReceiveContentLength(body.size());
        handler->OnReceiveData(reinterpret_cast<const uint8_t*>(body.data()), body.size());
        handler->Complete();
        m_BodySize = body.size();
        return handler;
    }
    static AudioClip* AsClip(Object* object) { return dynamic_cast<AudioClip*>(object); }
    static DownloadHandlerDataStream* StreamOf(AudioClip& clip)
    {
        return clip.GetLegacyData() != nullptr ? dynamic_cast<DownloadHandlerDataStream*>(clip.GetLegacyData()->m_DownloadStream)
                                               : nullptr;
    }

    int64_t m_WebRequestBytes = 0;
    size_t m_BodySize = 0;
};

TEST_F(DownloadedAudioClipTest, TheHandlersClipIsMadeOnceTheBridgeMakesOnePerCallAndEachKeepsTheHandler)
{
    DownloadHandlerAudioClip* handler = Downloaded("http://127.0.0.1/tone.wav", 0);
    AudioClip* own = AsClip(handler->GetAudioClip());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(AsClip(handler->GetAudioClip()), own);
    EXPECT_NE(own->GetInstanceID(), 0);
    EXPECT_EQ(FindRegisteredObject(own->GetInstanceID()), own);
    // The type came from the URL's extension (WAV); the clip holds the only reference to its stream.
    EXPECT_EQ(own->GetLegacyData()->m_AudioType, 20);
    ASSERT_NE(StreamOf(*own), nullptr);
    EXPECT_EQ(StreamOf(*own)->GetReferenceCount(), 1);

    AudioClip* first = AsClip(CreateAudioClipFromDownload(*handler, "http://127.0.0.1/tone.wav", true, false, 0));
    AudioClip* second = AsClip(CreateAudioClipFromDownload(*handler, "http://127.0.0.1/tone.wav", true, false, 0));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_NE(first, own);
    EXPECT_NE(StreamOf(*first), StreamOf(*second));
    EXPECT_TRUE(first->GetLegacyData()->m_DownloadIsStream);

    // The request lets go of its handler first; the clips' streams still read the whole body.
    handler->Release();
    EXPECT_GT(GetMemoryLabelLiveBytes(kMemWebRequest), m_WebRequestBytes);
    EXPECT_EQ(StreamOf(*second)->GetSize(), m_BodySize);
    EXPECT_TRUE(StreamOf(*second)->IsDone());
    DestroyObjectInstance(own);
    DestroyObjectInstance(first);
    EXPECT_GT(GetMemoryLabelLiveBytes(kMemWebRequest), m_WebRequestBytes);
    // The last clip takes the handler with it (TearDown checks the label too).
    DestroyObjectInstance(second);
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemWebRequest), m_WebRequestBytes);
}

TEST_F(DownloadedAudioClipTest, AClipTheAudioModuleRefusesLeavesNothingBehind)
{
    struct Row
    {
        const char* name;
        const char* url;
        bool throughTheBridge;
        bool streamed;
        const char* error;
    };
    const Row rows[] = {
        {"the handler's clip of a URL without a type", "http://127.0.0.1/noextension", false, false,
            "Unable to determine the audio type from the URL (http://127.0.0.1/noextension) . Please specify the type."},
        {"a streamed MPEG clip", "http://127.0.0.1/song.mp3", true, true,
            "Streaming of 'mp3' on this platform is not supported"},
        {"a streamed tracker clip", "http://127.0.0.1/track.xm", true, true,
            "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before they can play."},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        DownloadHandlerAudioClip* handler = Downloaded(row.url, 0);
        const int64_t objectBytes = GetMemoryLabelLiveBytes(kMemBaseObject);
        const int64_t audioBytes = GetMemoryLabelLiveBytes(kMemAudio);
        LogCapture capture;
        Object* clip = row.throughTheBridge ? CreateAudioClipFromDownload(*handler, row.url, row.streamed, false, 0)
                                            : handler->GetAudioClip();
        EXPECT_EQ(clip, nullptr);
        EXPECT_TRUE(capture.Contains(row.error));
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemBaseObject), objectBytes);
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAudio), audioBytes);
        // No stream kept a reference: the request's release frees the handler.
        handler->Release();
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemWebRequest), m_WebRequestBytes);
    }
}

TEST_F(DownloadedAudioClipTest, WithAudioSwitchedOffThereIsNoClip)
{
    DownloadHandlerAudioClip* handler = Downloaded("http://127.0.0.1/tone.wav", 0);
    manager->SetDisableAudio(true);
    const int64_t objectBytes = GetMemoryLabelLiveBytes(kMemBaseObject);
    EXPECT_EQ(handler->GetAudioClip(), nullptr);
    EXPECT_EQ(CreateAudioClipFromDownload(*handler, "http://127.0.0.1/tone.wav", false, false, 0), nullptr);
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemBaseObject), objectBytes);
    handler->Release();
}
} // namespace
