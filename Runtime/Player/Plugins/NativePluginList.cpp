/*
 * Keeps the process-wide table of plug-in records in a lazily made global slot. A library handle
 * goes through LookUpNativePluginEntryPoints to become a filled record, AddNativePlugin appends
 * it, and the remaining functions read it back by index. The table's slot can be empty, so the
 * functions that reach the table check for null and answer false, 0 or null then.
 */
#include "Runtime/Player/Plugins/NativePluginList.h"

#include <dlfcn.h>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"

namespace
{
struct NativePluginTable
{
    dynamic_array<NativePlugin> m_Plugins {kMemManager};
};

// Made by the engine core's start-up and freed at its shutdown.
LazyGlobalObjectSlot s_NativePluginTableSlot = {nullptr, kMemManager, 16, "NativePlugins"};
RegisterLazyGlobalObject<NativePluginTable> s_NativePluginTableRegistration(s_NativePluginTableSlot);

NativePluginTable* GetNativePluginTable()
{
    return GetLazyGlobalObject<NativePluginTable>(s_NativePluginTableSlot);
}

// A missing entry point is normal, so it is looked up without the report of LoadDynamicLibrarySymbol.
template <typename Function>
Function LookUpNativePluginFunction(void* library, const char* name)
{
    return reinterpret_cast<Function>(dlsym(library, name));
}
} // namespace

NativePlugin LookUpNativePluginEntryPoints(void* library)
{
    NativePlugin plugin;
    plugin.m_Library = library;
    // On Linux a null handle is RTLD_DEFAULT, so dlsym would search the whole process and could
    // return another library's functions. Returning here leaves the entry points null.
    if (library == nullptr)
        return plugin;
    plugin.m_SetGraphicsDevice = LookUpNativePluginFunction<QueltSetGraphicsDeviceFunction>(library, "QueltSetGraphicsDevice");
    plugin.m_RenderEvent = LookUpNativePluginFunction<QueltRenderEventFunction>(library, "QueltRenderEvent");
    plugin.m_GetAudioEffectDefinitions =
        LookUpNativePluginFunction<QueltGetAudioEffectDefinitionsFunction>(library, "QueltGetAudioEffectDefinitions");
    plugin.m_PluginLoad = LookUpNativePluginFunction<QueltPluginLoadFunction>(library, QUELT_PLUGIN_LOAD_NAME);
    plugin.m_PluginUnload = LookUpNativePluginFunction<QueltPluginUnloadFunction>(library, "QueltPluginUnload");
    plugin.m_RenderingExtEvent =
        LookUpNativePluginFunction<QueltRenderingExtEventFunction>(library, QUELT_RENDERING_EXT_EVENT_NAME);
    plugin.m_RenderingExtQuery =
        LookUpNativePluginFunction<QueltRenderingExtQueryFunction>(library, QUELT_RENDERING_EXT_QUERY_NAME);
    plugin.m_ShaderCompilerExtEvent =
        LookUpNativePluginFunction<QueltShaderCompilerExtEventFunction>(library, QUELT_SHADER_COMPILER_EXT_EVENT_NAME);
    return plugin;
}

bool AddNativePlugin(const NativePlugin& plugin)
{
    NativePluginTable* table = GetNativePluginTable();
    if (table == nullptr || plugin.m_Library == nullptr)
        return false;
    // The handle alone identifies a library, because the dynamic loader gives the same handle for
    // one that is already open.
    for (const NativePlugin& listed : table->m_Plugins)
    {
        if (listed.m_Library == plugin.m_Library)
            return false;
    }
    return table->m_Plugins.push_back(plugin);
}

size_t GetNativePluginCount()
{
    const NativePluginTable* table = GetNativePluginTable();
    return table != nullptr ? table->m_Plugins.size() : 0;
}

const NativePlugin* GetNativePlugin(size_t index)
{
    const NativePluginTable* table = GetNativePluginTable();
    // Comparing with >= also turns away a wrapped index such as size_t(-1).
    if (table == nullptr || index >= table->m_Plugins.size())
        return nullptr;
    // The pointer leads into the array's own storage, so do not keep it across a later
    // AddNativePlugin, which may move the records.
    return &table->m_Plugins[index];
}

int32_t GetNativePluginAudioEffectDefinitions(size_t index, void** definitions)
{
    const NativePlugin* plugin = GetNativePlugin(index);
    if (plugin == nullptr || plugin->m_GetAudioEffectDefinitions == nullptr)
        return 0;
    return plugin->m_GetAudioEffectDefinitions(definitions);
}
