#pragma once
// The loaded native plug-ins: one record per library, in load order, each library at most once.
// The list lives from the engine core's start-up to its shutdown; nothing is ever removed from it
// (the libraries themselves stay mapped until the process exits). Main thread: the list has no lock.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Plugins/PluginAPI.h" // the entry point types plug-ins are built against

/// "QueltSetGraphicsDevice": the native device (null for none), its renderer type, the event (0 initialise).
using QueltSetGraphicsDeviceFunction = void (*)(void* device, int32_t deviceType, int32_t eventType);
/// "QueltRenderEvent": a render event id.
using QueltRenderEventFunction = void (*)(int32_t eventId);
/// "QueltGetAudioEffectDefinitions": stores the definitions array, returns its length.
using QueltGetAudioEffectDefinitionsFunction = int32_t (*)(void** definitions);
/// "QueltPluginUnload": looked up, never called.
using QueltPluginUnloadFunction = void (*)();

/// One loaded library and its entry points, each null when the library lacks it.
struct NativePlugin
{
    /// The handle the dynamic loader gave.
    void* m_Library = nullptr;
    // The entry points, named by their types above.
    QueltSetGraphicsDeviceFunction m_SetGraphicsDevice = nullptr;
    QueltRenderEventFunction m_RenderEvent = nullptr;
    QueltGetAudioEffectDefinitionsFunction m_GetAudioEffectDefinitions = nullptr;
    QueltPluginLoadFunction m_PluginLoad = nullptr;
    QueltPluginUnloadFunction m_PluginUnload = nullptr;
    QueltRenderingExtEventFunction m_RenderingExtEvent = nullptr;
    QueltRenderingExtQueryFunction m_RenderingExtQuery = nullptr;
    QueltShaderCompilerExtEventFunction m_ShaderCompilerExtEvent = nullptr;
};

/// The entry points of an opened library, looked up by name (absent ones stay null).
NativePlugin LookUpNativePluginEntryPoints(void* library);
/// Appends the record unless its library is already listed; true when it was appended.
bool AddNativePlugin(const NativePlugin& plugin);
/// The number of loaded plug-ins (0 before start-up and after shutdown).
size_t GetNativePluginCount();
/// The plug-in at index in load order; null outside the list.
const NativePlugin* GetNativePlugin(size_t index);
/// The plug-in's "QueltGetAudioEffectDefinitions" result with its definitions stored in
/// `definitions`; 0 (definitions untouched) when the index is outside the list or the entry point
/// is absent.
int32_t GetNativePluginAudioEffectDefinitions(size_t index, void** definitions);
