#pragma once
// What the counting test plug-in remembers of the calls the engine makes into it. The plug-in
// exports QueltCountingPluginCounters, which answers its one record; a test reads it through dlsym.
// Plain C, so the plug-in needs nothing of the engine to fill it.
#include <stdint.h>

/// The most "QueltSetGraphicsDevice" calls the record keeps in order.
#define QUELT_COUNTING_PLUGIN_MAX_DEVICE_CALLS 16

/// One "QueltSetGraphicsDevice" call as received.
typedef struct CountingPluginDeviceCall
{
    void* m_Device;
    int32_t m_DeviceType;
    int32_t m_EventType;
} CountingPluginDeviceCall;

/// Counts and last arguments of every entry point.
typedef struct CountingPluginCounters
{
    int32_t m_LoadCount;
    void* m_LoadRegistry;
    int32_t m_UnloadCount;
    /// Every call, also those past the kept ones.
    int32_t m_DeviceCallCount;
    CountingPluginDeviceCall m_DeviceCalls[QUELT_COUNTING_PLUGIN_MAX_DEVICE_CALLS];
    int32_t m_RenderEventCount;
    int32_t m_LastRenderEventId;
    int32_t m_AudioDefinitionQueries;
    int32_t m_RenderingQueryCount;
    int32_t m_ShaderCompilerEventCount;
    int32_t m_LastShaderCompilerEvent;
    /// The engine's graphics interface as the load found it through slot 0 and through slot 2.
    void* m_LoadGraphicsInterface;
    void* m_LoadGraphicsInterfaceSplit;
} CountingPluginCounters;

/// The exported query's type.
typedef CountingPluginCounters* (*CountingPluginCountersFunction)(void);

/// How many audio effect definitions the plug-in reports.
#define QUELT_COUNTING_PLUGIN_AUDIO_DEFINITIONS 3
