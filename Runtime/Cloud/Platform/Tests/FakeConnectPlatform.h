/*
 * Lets a test play the machine: it writes the public fields, and the overrides hand their current
 * values to the next query, so nothing has to be reinstalled after a change. Queries without an
 * override here, such as the processor count, keep the headless defaults. InstalledFake ties the
 * process-wide installation to a scope.
 */
#pragma once
// A machine whose every capability a test sets, installed for one scope.
#include "Runtime/Cloud/Platform/ConnectPlatformServices.h"

// A machine whose every capability the test sets.
class FakeConnectPlatform final : public ConnectPlatformServices
{
public:
    core::string GetOperatingSystem() const override { return m_OperatingSystem; }
    core::string GetDeviceName() const override { return m_DeviceName; }
    core::string GetDeviceUniqueIdentifier() const override { return m_DeviceId; }
    bool GetScreenDpi(float& dpi) const override
    {
        dpi = m_Dpi;
        return m_HasScreen;
    }
    bool SupportsAudioOutput() const override { return m_Audio; }
    bool GetGraphicsFacts(ConnectGraphicsFacts& facts) const override
    {
        facts = m_Graphics;
        return m_HasDevice;
    }
    bool SupportsTextureFormat(int32_t format) const override { return format == m_TextureFormat; }
    bool SupportsRenderTextureFormat(int32_t format) const override { return format == m_RenderTextureFormat; }
    bool GetXRFacts(ConnectXRFacts& facts) const override
    {
        facts = m_XR;
        return m_HasXR;
    }

    bool HasXRDeviceInterface() const override { return m_HasXRInterface; }
    bool TracksXRControllers() const override { return m_TracksControllers; }
    bool AddXRListener(ConnectXRListener* listener, bool controllers) const override
    {
        // Only the latest listener is kept; adding a second one replaces the first.
        m_XRListener = listener;
        m_XRListenerControllers = controllers;
        return true;
    }
    void RemoveXRListener(ConnectXRListener* listener, bool) const override
    {
        // Removing a listener that has already been replaced leaves the current one in place.
        if (m_XRListener == listener)
            m_XRListener = nullptr;
    }

    bool m_HasXRInterface = false;
    bool m_TracksControllers = false;
    // Mutable because the interface's add and remove calls are const.
    mutable ConnectXRListener* m_XRListener = nullptr;
    mutable bool m_XRListenerControllers = false;
    core::string m_OperatingSystem;
    core::string m_DeviceName;
    core::string m_DeviceId;
    bool m_HasScreen = false;
    float m_Dpi = 0.0f;
    bool m_Audio = false;
    // Unlike the base class, a fresh fake has a graphics device, with its facts at their defaults.
    bool m_HasDevice = true;
    ConnectGraphicsFacts m_Graphics;
    // -1 stands for no supported format.
    int32_t m_TextureFormat = -1;
    int32_t m_RenderTextureFormat = -1;
    bool m_HasXR = false;
    ConnectXRFacts m_XR;
};

struct InstalledFake
{
    InstalledFake() { SetConnectPlatformServices(&fake); }
    // Runs before the fake member is destroyed, so the pointer is dropped while its object still
    // exists. It restores the headless defaults, not a previously installed fake, so these scopes
    // don't nest.
    ~InstalledFake() { SetConnectPlatformServices(nullptr); }
    FakeConnectPlatform fake;
};
