#include "Runtime/Player/Plugins/NativePluginLoader.h"

#include <dlfcn.h>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Plugins/DynamicLibrary.h"
#include "Runtime/Core/Plugins/PluginCallbacks.h"
#include "Runtime/Core/Plugins/PluginInterfaceRegistry.h"
#include "Runtime/Core/Plugins/ShaderPlugins.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Player/Plugins/NativePluginEvents.h"
#include "Runtime/Player/Plugins/NativePluginList.h"
#include "Runtime/Player/Plugins/NativePluginPath.h"
#include "Runtime/Player/Plugins/PluginDeviceServices.h"

namespace
{
constexpr int32_t kPluginNoDeviceType = 4;
constexpr int32_t kPluginDeviceEventInitialize = 0;

// The renderers that keep a cache of OpenGL state a plug-in's own calls make stale.
bool IsOpenGLFamilyRenderer(int32_t rendererType)
{
    return rendererType == 8 || rendererType == 11 || rendererType == 17;
}

// Holds the device's thread ownership while a plug-in touches the device from a thread other than
// the device's own.
class PluginDeviceOwnershipScope
{
public:
    explicit PluginDeviceOwnershipScope(PluginDeviceServices& device)
        : m_Device(device), m_Acquired(device.HasDevice() && !device.IsExecutionThread())
    {
        if (m_Acquired)
            m_Device.AcquireThreadOwnership();
    }
    ~PluginDeviceOwnershipScope()
    {
        if (m_Acquired)
            m_Device.ReleaseThreadOwnership();
    }
    PluginDeviceOwnershipScope(const PluginDeviceOwnershipScope&) = delete;
    PluginDeviceOwnershipScope& operator=(const PluginDeviceOwnershipScope&) = delete;

private:
    PluginDeviceServices& m_Device;
    bool m_Acquired;
};
} // namespace

core::string LoadNativePlugin(const core::string& name, void** outHandle)
{
    if (outHandle != nullptr)
        *outHandle = nullptr;
    const core::string path = FindNativePluginPath(name);
    if (path.empty() || path == name)
        return name;

    // The dynamic library layer opens each path once; a failed open leaves the loader's own
    // reason in dlerror, nothing having called the loader since.
    void* library = FindOrLoadDynamicLibrary(path.c_str());
    if (library == nullptr)
    {
        const char* reason = dlerror();
        const core::string message =
            FormatString("Couldn't open %s, error: %s", path.c_str(), reason != nullptr ? reason : "");
        ReportError(message.c_str());
        return name;
    }
    RegisterNativePluginEntryPoints(library);
    if (outHandle != nullptr)
        *outHandle = library;
    return path;
}

core::string LoadNativePluginByName(const core::string& name)
{
    return LoadNativePlugin(name, nullptr);
}

void RegisterNativePluginEntryPoints(void* libraryHandle)
{
    const NativePlugin plugin = LookUpNativePluginEntryPoints(libraryHandle);
    if (!AddNativePlugin(plugin))
        return;

    PluginDeviceServices& device = GetPluginDeviceServices();
    if (plugin.m_PluginLoad != nullptr)
    {
        PluginDeviceOwnershipScope ownership(device);
        plugin.m_PluginLoad(GetPluginInterfaceRegistry());
        if (device.HasDevice() && IsOpenGLFamilyRenderer(device.GetRendererType()))
            device.InvalidateState();
    }
    if (device.HasDevice() && plugin.m_SetGraphicsDevice != nullptr)
    {
        PluginDeviceOwnershipScope ownership(device);
        plugin.m_SetGraphicsDevice(device.GetNativeDevice(), device.GetRendererType(), kPluginDeviceEventInitialize);
    }
    if (plugin.m_RenderingExtEvent != nullptr || plugin.m_RenderingExtQuery != nullptr)
        AddPluginCallbacks(libraryHandle, plugin.m_RenderingExtEvent, plugin.m_RenderingExtQuery);
    if (plugin.m_ShaderCompilerExtEvent != nullptr)
        RegisterShaderPlugin(libraryHandle, plugin.m_ShaderCompilerExtEvent);
}

void LoadPreloadedPlugins(const core::string* names, size_t count)
{
    if (names == nullptr)
        return;
    for (size_t index = 0; index < count; ++index)
    {
        LoadNativePluginByName(names[index]);
        // Announced after every name, so plug-ins loaded earlier hear it again: each one learns of
        // the device-less start whenever it joined.
        SendGfxDeviceEventToPlugins(nullptr, kPluginNoDeviceType, kPluginDeviceEventInitialize);
    }
}
