// A native plug-in as a game would ship one, built against the plug-in interface alone: every
// entry point the loader looks up only counts its calls and keeps their arguments, which the tests
// read back through QueltCountingPluginCounters. Each copy of the library the tests load is its
// own instance with its own record.
#include "Runtime/Core/Plugins/PluginAPI.h"
#include "Runtime/Player/Plugins/Tests/CountingPlugin/CountingPluginCounters.h"

#define QUELT_COUNTING_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
CountingPluginCounters s_Counters = {};
int32_t s_AudioDefinitions[QUELT_COUNTING_PLUGIN_AUDIO_DEFINITIONS] = {1, 2, 3};
} // namespace

QUELT_COUNTING_EXPORT CountingPluginCounters* QueltCountingPluginCounters()
{
    return &s_Counters;
}

QUELT_COUNTING_EXPORT void QueltPluginLoad(PluginInterfaceRegistry* registry)
{
    ++s_Counters.m_LoadCount;
    s_Counters.m_LoadRegistry = registry;
    if (registry == nullptr)
        return;
    const QueltInterfaceID graphics = {kPluginGraphicsInterfaceIDHigh, kPluginGraphicsInterfaceIDLow};
    s_Counters.m_LoadGraphicsInterface = registry->GetInterface(&graphics);
    s_Counters.m_LoadGraphicsInterfaceSplit = registry->GetInterfaceSplit(graphics.m_High, graphics.m_Low);
}

QUELT_COUNTING_EXPORT void QueltPluginUnload()
{
    ++s_Counters.m_UnloadCount;
}

QUELT_COUNTING_EXPORT void QueltSetGraphicsDevice(void* device, int32_t deviceType, int32_t eventType)
{
    if (s_Counters.m_DeviceCallCount < QUELT_COUNTING_PLUGIN_MAX_DEVICE_CALLS)
        s_Counters.m_DeviceCalls[s_Counters.m_DeviceCallCount] = CountingPluginDeviceCall {device, deviceType, eventType};
    ++s_Counters.m_DeviceCallCount;
}

QUELT_COUNTING_EXPORT void QueltRenderEvent(int32_t eventId)
{
    ++s_Counters.m_RenderEventCount;
    s_Counters.m_LastRenderEventId = eventId;
}

QUELT_COUNTING_EXPORT int32_t QueltGetAudioEffectDefinitions(void** definitions)
{
    ++s_Counters.m_AudioDefinitionQueries;
    if (definitions != nullptr)
        *definitions = s_AudioDefinitions;
    return QUELT_COUNTING_PLUGIN_AUDIO_DEFINITIONS;
}

QUELT_COUNTING_EXPORT bool QueltRenderingExtQuery(int)
{
    ++s_Counters.m_RenderingQueryCount;
    return true;
}

QUELT_COUNTING_EXPORT void QueltShaderCompilerExtEvent(int event, ShaderPluginKeywordsInterface*)
{
    ++s_Counters.m_ShaderCompilerEventCount;
    s_Counters.m_LastShaderCompilerEvent = event;
}
