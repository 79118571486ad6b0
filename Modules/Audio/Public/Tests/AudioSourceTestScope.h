#pragma once
// A started audio manager on the offline output with one GameObject "Speaker" (Transform and
// AudioSource) whose source holds a loaded two-second mono clip of a constant level (8192 in
// PCM16), and the helpers that run blocks and read back what was rendered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Modules/Audio/Kit/Tests/AudioKitTestSystem.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/sound/Tests/SoundTestScope.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"

/// The clip's level as the kit reads it.
inline constexpr float kAudioSourceTestLevel = 8192.0f / 32768.0f;

class AudioSourceTestScope : public SoundManagerTest
{
protected:
    void SetUp() override
    {
        SoundManagerTest::SetUp();
        m_Wav = UseWavOutput("source.wav");
        Start();
        m_Clip = static_cast<AudioClip*>(CreateObjectOfType(AudioClip::GetClassTypeRecord()));
        m_Clip->Reset();
        m_Clip->m_Resource = WriteData("level.wav", ConstantWav(96000, 8192));
        m_Clip->m_Frequency = 48000;
        m_Clip->m_Channels = 1;
        m_Clip->m_Length = 2.0f;
        m_GameObject = &CreateGameObject("Speaker", {"Transform", "AudioSource"});
        m_Source = static_cast<AudioSource*>(FindComponentOfType(*m_GameObject, *AudioSource::GetClassTypeRecord()));
        ASSERT_NE(m_Source, nullptr);
        m_Source->SetClipInstanceID(m_Clip->GetInstanceID());
        ASSERT_TRUE(m_Clip->LoadAudioData());
        ASSERT_TRUE(RunFramesUntil(*manager->GetSoundManager(), [&] {
            return m_Clip->GetSound().GetLoadState() == SoundHandleShared::kLoadStateLoaded;
        }));
    }
    void TearDown() override
    {
        if (m_GameObject != nullptr)
            DestroyObject(m_GameObject);
        DestroyObjectInstance(m_Clip);
        SoundManagerTest::TearDown();
    }

    // The left channel of what was rendered (the kit closed first).
    std::vector<float> Rendered()
    {
        if (m_GameObject != nullptr)
            DestroyObject(m_GameObject);
        m_GameObject = nullptr;
        m_Clip->UnloadAudioData();
        manager->CloseFMOD();
        const std::vector<float> stereo = ReadAudioKitTestFloats(m_Wav, 44);
        std::vector<float> left;
        for (size_t index = 0; index < stereo.size(); index += 2)
            left.push_back(stereo[index]);
        return left;
    }
    static size_t FirstSound(const std::vector<float>& samples)
    {
        for (size_t index = 0; index < samples.size(); ++index)
        {
            if (samples[index] != 0.0f)
                return index;
        }
        return samples.size();
    }

    std::string m_Wav;
    AudioClip* m_Clip = nullptr;
    GameObject* m_GameObject = nullptr;
    AudioSource* m_Source = nullptr;
};
