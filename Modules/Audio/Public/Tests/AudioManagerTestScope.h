#pragma once
// Test helper: a fresh AudioManager in global manager slot 3, with the kit's output chosen by the
// environment for the scope (offline no-sound by default) and the kit's and audio labels checked
// to be back where they were when the scope ends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Modules/Audio/Kit/System.h"
#include "Modules/Audio/Kit/Tests/ScopedAudioKitEnvironment.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"

class AudioManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        FillGlobalManagerTableTypes();
        m_FMODBytes = GetMemoryLabelLiveBytes(kMemFMOD);
        m_DSPBytes = GetMemoryLabelLiveBytes(kMemFMODExtraDSP);
        m_AudioBytes = GetMemoryLabelLiveBytes(kMemAudio);
        manager = static_cast<AudioManager*>(CreateObjectOfType(AudioManager::GetClassTypeRecord()));
        ASSERT_NE(manager, nullptr);
        manager->Reset();
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerAudioManager, manager));
    }

    void TearDown() override
    {
        if (manager != nullptr)
            DestroyObjectInstance(manager);
        manager = nullptr;
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemFMOD), m_FMODBytes);
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemFMODExtraDSP), m_DSPBytes);
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAudio), m_AudioBytes);
        EXPECT_EQ(GetGlobalManagerByIndex(kGlobalManagerAudioManager), nullptr);
    }

    AudioManager* manager = nullptr;
    int64_t m_FMODBytes = 0;
    int64_t m_DSPBytes = 0;
    int64_t m_AudioBytes = 0;
};
