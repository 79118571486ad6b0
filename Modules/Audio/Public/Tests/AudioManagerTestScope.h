#pragma once
// Test helper: a fresh AudioManager in global manager slot 3, with the kit's output chosen by the
// environment for the scope (offline no-sound by default) and the kit's and audio labels checked
// to be back where they were when the scope ends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Modules/Audio/Kit/System.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"

/// Sets an environment variable for a scope (null: unset), restoring what was there.
class ScopedAudioEnvironment
{
public:
    ScopedAudioEnvironment(const char* name, const char* value) : m_Name(name)
    {
        if (const char* old = getenv(name))
        {
            m_Had = true;
            m_Old = old;
        }
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedAudioEnvironment()
    {
        if (m_Had)
            setenv(m_Name, m_Old.c_str(), 1);
        else
            unsetenv(m_Name);
    }
    ScopedAudioEnvironment(const ScopedAudioEnvironment&) = delete;
    ScopedAudioEnvironment& operator=(const ScopedAudioEnvironment&) = delete;

private:
    const char* m_Name;
    bool m_Had = false;
    std::string m_Old;
};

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
