#pragma once
// Test helper: player settings whose "graphicsJobs" is on, installed as the global manager while
// the object lives; the settings that were installed before come back when it goes. Records made
// while it lives (the global shader state) copy the setting. Main thread.
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/Settings/PlayerSettings.h"

class GraphicsJobsSetting
{
public:
    GraphicsJobsSetting()
    {
        EnsureAllClassesRegistered();
        FillGlobalManagerTableTypes();
        m_Saved = GetGlobalManagerByIndex(kGlobalManagerPlayerSettings);
        m_Settings = static_cast<PlayerSettings*>(CreateObjectOfType(PlayerSettings::GetClassTypeRecord()));
        if (m_Settings == nullptr)
            return;
        m_Settings->Reset();
        m_Settings->m_GraphicsJobs = true;
        SetGlobalManagerByIndex(kGlobalManagerPlayerSettings, m_Settings);
    }
    ~GraphicsJobsSetting()
    {
        SetGlobalManagerByIndex(kGlobalManagerPlayerSettings, m_Saved);
        if (m_Settings != nullptr)
            DestroyObjectInstance(m_Settings);
    }
    GraphicsJobsSetting(const GraphicsJobsSetting&) = delete;
    GraphicsJobsSetting& operator=(const GraphicsJobsSetting&) = delete;

    /// Null when the settings object could not be made.
    PlayerSettings* GetSettings() const { return m_Settings; }

private:
    Object* m_Saved = nullptr;
    PlayerSettings* m_Settings = nullptr;
};
