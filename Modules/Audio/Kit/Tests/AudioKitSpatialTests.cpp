// Where a channel sounds on a stereo mix: the pan law, the 3D level, the spread, the direction to
// the listener and the rolloff callback's attenuation against the gain formula of Channel.h worked
// out in double, for mono and stereo sounds.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Modules/Audio/Kit/Channel.h"
#include "Modules/Audio/Kit/Tests/AudioKitTestSystem.h"

namespace
{
// Shared state between the test and the kit's callback: each row sets the attenuation that
// TestRolloff answers, and TestRolloff records the distance it was given. No real distance is
// negative, so -1 means the callback was not called.
float g_Attenuation = 1.0f;
float g_LastDistance = -1.0f;

float TestRolloff(FMOD::Channel*, float distance)
{
    g_LastDistance = distance;
    return g_Attenuation;
}

// A constant signal makes each mixed sample equal 0.5 times the channel's gain, so phase and
// timing stay out of the comparison.
FMOD_RESULT ConstantHalf(FMOD::Sound*, void* data, unsigned int length)
{
    float* samples = static_cast<float*>(data);
    for (unsigned int index = 0; index < length / sizeof(float); ++index)
        samples[index] = 0.5f;
    return FMOD_OK;
}

// P(x) = (cos((x + 1) pi / 4), sin((x + 1) pi / 4)).
void Pan(double x, double& left, double& right)
{
    // x = -1 gives the angle 0 and the gains (1, 0), x = 0 gives pi / 4 and about 0.7071 on both
    // sides, and x = 1 gives (0, 1).
    const double angle = (x + 1.0) * M_PI / 4.0;
    left = std::cos(angle);
    right = std::sin(angle);
}
} // namespace

TEST_F(AudioKitTest, AChannelsGainsFollowThePanLawItsLevelSpreadDirectionAndAttenuation)
{
    struct Row
    {
        const char* name;
        int soundChannels;
        bool threeD;
        float pan;
        float level;
        float spread;
        FMOD_VECTOR position;
        float attenuation;
    };
    // Two of the 2D rows carry a far position and an attenuation of 0.2 on purpose: neither may
    // change a 2D sound's gains.
    const Row rows[] = {
        {"2D centre", 1, false, 0.0f, 1.0f, 0.0f, {3, 0, 4}, 0.2f},
        {"2D hard left", 1, false, -1.0f, 1.0f, 0.0f, {3, 0, 4}, 0.2f},
        {"2D pan 0.5", 1, false, 0.5f, 1.0f, 0.0f, {0, 0, 0}, 1.0f},
        {"3D at (3, 0, 4)", 1, true, 0.0f, 1.0f, 0.0f, {3, 0, 4}, 0.2f},
        {"3D to the left", 1, true, 0.0f, 1.0f, 0.0f, {-2, 0, 0}, 0.5f},
        {"half 3D", 1, true, -0.5f, 0.5f, 0.0f, {3, 0, 4}, 0.2f},
        {"3D spread 180", 1, true, 0.0f, 1.0f, 180.0f, {3, 0, 4}, 0.2f},
        {"3D at the listener", 1, true, 0.0f, 1.0f, 0.0f, {0, 0, 0}, 1.0f},
        {"stereo pan 0.5", 2, false, 0.5f, 1.0f, 0.0f, {0, 0, 0}, 1.0f},
        {"stereo 3D", 2, true, -0.25f, 1.0f, 0.0f, {3, 0, 4}, 0.2f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::string file = ScratchPath("spatial.wav");
        StartWavSystem(file, 256);
        const FMOD_VECTOR origin{0, 0, 0}, forward{0, 0, 1}, up{0, 1, 0};
        ASSERT_EQ(m_System->set3DListenerAttributes(0, &origin, nullptr, &forward, &up), FMOD_OK);
        g_Attenuation = row.attenuation;
        // Reset for each row, or a distance left by an earlier 3D row would look like a call made
        // for a 2D one.
        g_LastDistance = -1.0f;
        ASSERT_EQ(m_System->set3DRolloffCallback(&TestRolloff), FMOD_OK);
        FMOD_CREATESOUNDEXINFO info{};
        info.cbsize = sizeof(info);
        info.length = 4096 * 4 * static_cast<unsigned int>(row.soundChannels);
        info.numchannels = row.soundChannels;
        info.defaultfrequency = 48000;
        info.format = FMOD_SOUND_FORMAT_PCMFLOAT;
        info.pcmreadcallback = &ConstantHalf;
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(m_System->createSound("half", FMOD_OPENUSER | FMOD_CREATESAMPLE | (row.threeD ? FMOD_3D : 0), &info, &sound), FMOD_OK);
        FMOD::Channel* channel = nullptr;
        // Started paused so that the pan, level, spread and position are all in place before the
        // first block is mixed.
        ASSERT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_OK);
        ASSERT_EQ(channel->setPan(row.pan), FMOD_OK);
        ASSERT_EQ(channel->set3DPanLevel(row.level), FMOD_OK);
        ASSERT_EQ(channel->set3DSpread(row.spread), FMOD_OK);
        ASSERT_EQ(channel->set3DAttributes(&row.position, nullptr), FMOD_OK);
        channel->setPaused(false);
        const std::vector<float> samples = RenderBlocks(file, 2);
        m_System->release();
        m_System = nullptr;
        ASSERT_GE(samples.size(), 2u * 300);

        // The formula in double.
        const double b = row.threeD ? row.level : 0.0;
        const double distance = std::sqrt(double(row.position.x) * row.position.x + double(row.position.y) * row.position.y +
            double(row.position.z) * row.position.z);
        // The x part of the unit direction: (3, 0, 4) lies 5 away and gives 0.6. At the listener
        // there is no direction, so 0 places the sound at the centre and avoids a division by
        // zero.
        const double d = distance > 0.0 ? row.position.x / distance : 0.0;
        const double a = row.threeD ? row.attenuation : 1.0;
        double left = 0.0, right = 0.0;
        if (row.soundChannels == 1)
        {
            double panLeft, panRight, placedLeft, placedRight;
            Pan(row.pan, panLeft, panRight);
            Pan(d * std::cos(row.spread * M_PI / 360.0), placedLeft, placedRight);
            // For "half 3D" the pan gives (0.9239, 0.3827) and the direction 0.6 gives (0.3090,
            // 0.9511), so left is 0.5 * (0.5 * 0.9239 + 0.5 * 0.2 * 0.3090), about 0.2464, and
            // right about 0.1432.
            left = 0.5 * ((1.0 - b) * panLeft + b * a * placedLeft);
            right = 0.5 * ((1.0 - b) * panRight + b * a * placedRight);
        }
        else
        {
            // A stereo sound is not placed by its direction, and its pan only turns down the
            // opposite side: pan 0.5 in 2D gives 0.25 and 0.5.
            const double level = (1.0 - b) + b * a;
            left = 0.5 * level * (row.pan > 0.0f ? 1.0 - row.pan : 1.0);
            right = 0.5 * level * (row.pan < 0.0f ? 1.0 + row.pan : 1.0);
        }
        EXPECT_NEAR(samples[2 * 300], left, 1e-6);
        EXPECT_NEAR(samples[2 * 300 + 1], right, 1e-6);
        if (row.threeD)
            EXPECT_FLOAT_EQ(g_LastDistance, static_cast<float>(distance));
        else
            EXPECT_EQ(g_LastDistance, -1.0f);
    }
}
