#pragma once
// Test helper of the player settings tests: registered classes with the settings' field renames,
// settings objects destroyed at the end of the test, and the process state the settings touch
// (the log's stack-trace table, the command line, GlobalManagerTable slot 0) put back afterwards.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"

class PlayerSettingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        FillGlobalManagerTableTypes();
        // The class initialisation registers the renames; registering them again changes nothing.
        InitializePlayerSettingsClass();
        m_ArgumentCount = GetArgumentCount();
        m_ArgumentVector = GetArgumentVector();
        for (int32_t logType = 0; logType < kStackTraceLogTypeCount; ++logType)
            m_StackTraceModes[logType] = GetStackTraceLogType(logType);
        m_Slot = GetGlobalManagerByIndex(kGlobalManagerPlayerSettings);
    }
    void TearDown() override
    {
        SetGlobalManagerByIndex(kGlobalManagerPlayerSettings, m_Slot);
        for (PlayerSettings* settings : m_Made)
            DestroyObjectInstance(settings);
        StoreCommandLine(m_ArgumentCount, m_ArgumentVector);
        for (int32_t logType = 0; logType < kStackTraceLogTypeCount; ++logType)
            SetStackTraceLogType(logType, m_StackTraceModes[logType]);
    }

    /// A new settings object as the factory makes it (every field zero).
    PlayerSettings* MakeUnset()
    {
        PlayerSettings* settings = static_cast<PlayerSettings*>(CreateObjectOfType(PlayerSettings::GetClassTypeRecord()));
        EXPECT_NE(settings, nullptr);
        m_Made.push_back(settings);
        return settings;
    }
    /// A new settings object with its defaults.
    PlayerSettings* Make()
    {
        PlayerSettings* settings = MakeUnset();
        settings->Reset();
        return settings;
    }
    /// A new settings object with its defaults, then read type-checked from the stored form of
    /// `layout` (a test's stand-in for what another writer stored); the read must stay in range.
    template<class Layout>
    PlayerSettings* MakeFromLayout(Layout& layout)
    {
        const StoredObject stored = StoreObject(layout);
        PlayerSettings* settings = Make();
        EXPECT_FALSE(ReadTypeChecked(stored.tree, stored.bytes, *settings, 0, nullptr, "PlayerSettings").outOfRange);
        return settings;
    }
    /// Stores the arguments as the process's command line for the rest of the test.
    void UseCommandLine(std::vector<const char*> arguments)
    {
        m_Arguments = std::move(arguments);
        StoreCommandLine(static_cast<int>(m_Arguments.size()), m_Arguments.data());
    }

private:
    std::vector<PlayerSettings*> m_Made;
    std::vector<const char*> m_Arguments;
    int m_ArgumentCount = 0;
    const char* const* m_ArgumentVector = nullptr;
    StackTraceLogType m_StackTraceModes[kStackTraceLogTypeCount] = {};
    GameManager* m_Slot = nullptr;
};
