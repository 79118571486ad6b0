#pragma once
// Holds a service's "connect" values and registers their reader under "connect" with the section
// registry. Registration and unregistration run on the main thread, the reader on the thread that
// dispatches the document.
#include "Runtime/Cloud/Config/ConfigValue.h"

class ConfigSectionHandlers;

class ConnectConfigListener
{
public:
    /// Once: a second call adds nothing. A full callback list is reported and refused, and the
    /// listener still counts as registered.
    void Register(ConfigSectionHandlers& handlers);
    /// Removes its entry when registered.
    void Unregister(ConfigSectionHandlers& handlers);
    bool IsRegistered() const { return m_Registered; }

    ConfigValue& GetValue() { return m_Value; }
    const ConfigValue& GetValue() const { return m_Value; }

private:
    static void OnConnectSection(const void* listener, const char* sectionName, JsonReadTransfer& reader);

    bool m_Registered = false;
    ConfigValue m_Value;
};
