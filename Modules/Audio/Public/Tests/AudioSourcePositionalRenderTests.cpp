// A fully 3D source with a low-pass filter playing the two-tone Ogg Vorbis clip, rendered offline:
// every sample against the test's own account of it. The clip as vorbisfile decodes it, through the
// low-pass worked out in double from the bilinear transform of the second-order prototype, scaled
// by the logarithmic rolloff's attenuation and the constant-power pan law.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Modules/Audio/Kit/Tests/AudioKitTestSystem.h"
#include "Modules/Audio/Kit/Tests/ReferenceLowPass.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/Filters/AudioLowPassFilter.h"
#include "Modules/Audio/Public/Tests/AudioTestMessageHandlers.h"
#include "Modules/Audio/Public/Tests/TwoToneClipTestScope.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
class AudioSourcePositionalRenderTest : public TwoToneClipTest
{
protected:
    void SetUp() override
    {
        RegisterAudioTestMessageHandlers();
        TwoToneClipTest::SetUp();
        m_Wav = UseWavOutput("positional.wav");
        Start();
    }

    std::string m_Wav;
};
} // namespace

TEST_F(AudioSourcePositionalRenderTest, EverySampleIsTheFilteredClipAtItsAttenuationAndPan)
{
    ASSERT_NO_FATAL_FAILURE(MakeTwoToneClip());

    // The listener at the origin facing +z; the source at (3, 0, 4): distance 5, logarithmic from
    // 1 (attenuation 0.2), 0.6 of the way to the right.
    GameObject& ears = CreateGameObject("Ears", {"Transform", "AudioListener"});
    GameObject& speaker = CreateGameObject("Speaker", {"Transform"});
    speaker.GetTransform()->SetPosition(Vector3f(3.0f, 0.0f, 4.0f));
    core::string error;
    auto* source = static_cast<AudioSource*>(speaker.AddComponentByName("AudioSource", &error));
    ASSERT_NE(source, nullptr) << error.c_str();
    auto* lowPass = static_cast<AudioLowPassFilter*>(speaker.AddComponentByName("AudioLowPassFilter", &error));
    ASSERT_NE(lowPass, nullptr) << error.c_str();
    lowPass->SetCutoffFrequency(2000.0f);
    lowPass->SetResonance(1.0f);
    source->SetClipInstanceID(m_Clip->GetInstanceID());
    source->SetSpatialBlend(1.0f);
    Blocks(2);
    const double at = 0.25;
    source->Play(at);
    EXPECT_FLOAT_EQ(source->GetCache().distance, 5.0f);
    EXPECT_FLOAT_EQ(source->GetCache().attenuation, 0.2f);
    const size_t start = static_cast<size_t>(std::floor(48000.0 * at));
    const size_t tail = 2048;
    while (manager->GetDSPClock() < start + m_Reference.size() + tail + 1024)
        Blocks(1);
    DestroyObject(&speaker);
    DestroyObject(&ears);
    m_Clip->UnloadAudioData();
    manager->CloseFMOD();

    const std::vector<float> stereo = ReadAudioKitTestFloats(m_Wav, 44);
    ASSERT_GE(stereo.size(), 2 * (start + m_Reference.size() + tail));
    for (size_t frame = 0; frame < start; ++frame)
        ASSERT_EQ(stereo[2 * frame], 0.0f) << frame;
    const double angle = (0.6 + 1.0) * M_PI / 4.0;
    const double gains[2] = {0.2 * std::cos(angle), 0.2 * std::sin(angle)};
    const std::vector<double> filtered = LowPassInDouble(m_Reference, m_Reference.size() + tail, 2000.0, 1.0, 48000.0);
    for (size_t frame = 0; frame < filtered.size(); ++frame)
    {
        for (int channel = 0; channel < 2; ++channel)
            ASSERT_NEAR(stereo[2 * (start + frame) + channel], gains[channel] * filtered[frame], 1e-4) << frame << " " << channel;
    }
}
