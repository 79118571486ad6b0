#pragma once
// A sound manager test that can make the two-tone clip: a stored clip over the clip's Ogg Vorbis
// bytes in the data folder, and vorbisfile's decoding of the same bytes as the reference for what
// the engine plays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Modules/Audio/Kit/Tests/AudioKitTestSystem.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/sound/Tests/SoundTestScope.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Tests/MediaFixtures/TwoToneClip.h"

class TwoToneClipTest : public SoundManagerTest
{
protected:
    void TearDown() override
    {
        if (m_Clip != nullptr)
            DestroyObjectInstance(m_Clip);
        m_Clip = nullptr;
        SoundManagerTest::TearDown();
    }

    /// Makes m_Clip over the two-tone clip's bytes, stored after `padding` bytes of other data in
    /// its resource file, and m_Reference, one second of mono at 48 kHz.
    void MakeTwoToneClip(size_t padding = 0)
    {
        const std::string ogg = WriteTwoToneOggVorbis();
        ASSERT_FALSE(ogg.empty());
        const std::string referencePath = std::string(m_Root) + "/tones.ogg";
        WriteFileSoundBytes(referencePath, ogg);
        int channels = 0;
        int rate = 0;
        m_Reference = DecodeOggVorbisFile(referencePath, channels, rate);
        ASSERT_EQ(channels, 1);
        ASSERT_EQ(rate, kTwoToneRate);
        ASSERT_EQ(m_Reference.size(), static_cast<size_t>(kTwoToneRate));

        m_Clip = static_cast<AudioClip*>(CreateObjectOfType(AudioClip::GetClassTypeRecord()));
        ASSERT_NE(m_Clip, nullptr);
        m_Clip->Reset();
        m_Clip->m_Resource = WriteData("tones.resource", std::string(padding, 'p') + ogg);
        m_Clip->m_Resource.m_Offset = padding;
        m_Clip->m_Resource.m_Size = ogg.size();
        m_Clip->m_Frequency = kTwoToneRate;
        m_Clip->m_Channels = 1;
        m_Clip->m_Length = 1.0f;
    }

    AudioClip* m_Clip = nullptr;
    std::vector<float> m_Reference;
};
