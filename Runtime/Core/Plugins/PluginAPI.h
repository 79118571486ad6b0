#pragma once
/* The binary interface native plug-ins are built against. Everything here is plain C: records of
 * function pointers whose field order is part of the interface, so fields are only ever appended
 * in a new record under a new identifier, never reordered. The shader keyword sink is the one C++
 * type: plug-ins that declare shader keywords are C++ and call its virtual operations. The engine
 * calls plug-in entry points and registry functions on the main thread; ReserveEventIDRange may be
 * called from any thread. */
#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** A 128-bit interface identifier, handled as two 64-bit halves. */
typedef struct QueltInterfaceID
{
    uint64_t m_High;
    uint64_t m_Low;
} QueltInterfaceID;

/** The record handed to QueltPluginLoad: engine interfaces looked up by identifier. */
typedef struct PluginInterfaceRegistry
{
    /** The interface registered under *id, or null. */
    void* (*GetInterface)(const QueltInterfaceID* id);
    /** Registers an interface; an identifier that is already present keeps its first interface. */
    void (*RegisterInterface)(const QueltInterfaceID* id, void* pluginInterface);
    /** GetInterface with the identifier passed as its halves. */
    void* (*GetInterfaceSplit)(uint64_t high, uint64_t low);
    /** RegisterInterface with the identifier passed as its halves. */
    void (*RegisterInterfaceSplit)(uint64_t high, uint64_t low, void* pluginInterface);
} PluginInterfaceRegistry;

/** Hears a graphics device event (the event type). */
typedef void (*PluginDeviceEventCallback)(int eventType);

/** The graphics interface: the renderer in use and the device's events. */
typedef struct PluginGraphicsInterface
{
    /** The renderer kind; 4 until the device has been initialised. */
    int32_t (*GetRenderer)(void);
    /** Adds a device event callback (refused when the event list is full). */
    void (*RegisterDeviceEventCallback)(PluginDeviceEventCallback callback);
    /** Removes the first registration of callback; nothing when absent. */
    void (*UnregisterDeviceEventCallback)(PluginDeviceEventCallback callback);
    /** Reserves count rendering event ids; returns the counter's value after the reservation. Any thread. */
    int32_t (*ReserveEventIDRange)(int32_t count);
} PluginGraphicsInterface;

/** Identifier halves of PluginGraphicsInterface. */
static const uint64_t kPluginGraphicsInterfaceIDHigh = 0x7CBA0A9CA4DDB544ULL;
static const uint64_t kPluginGraphicsInterfaceIDLow = 0x8C5AD4926EB17B11ULL;

/** Entry point names the plug-in loader looks up. */
#define QUELT_PLUGIN_LOAD_NAME "QueltPluginLoad"
#define QUELT_RENDERING_EXT_EVENT_NAME "QueltRenderingExtEvent"
#define QUELT_RENDERING_EXT_QUERY_NAME "QueltRenderingExtQuery"
#define QUELT_SHADER_COMPILER_EXT_EVENT_NAME "QueltShaderCompilerExtEvent"

/** QueltPluginLoad: called once after loading, with the interface registry. */
typedef void (*QueltPluginLoadFunction)(PluginInterfaceRegistry* registry);
/** QueltRenderingExtEvent: a rendering event with its event id and data. */
typedef void (*QueltRenderingExtEventFunction)(int eventId, void* data);
/** QueltRenderingExtQuery: answers a rendering query. */
typedef bool (*QueltRenderingExtQueryFunction)(int query);

#ifdef __cplusplus
} /* extern "C" */

/** What a shader plug-in declares itself through: shader keywords and two sets of flag bits.
 *  The slot order (destructor, AddKeyword, AddFlagsA, AddFlagsB) is part of the interface. */
class ShaderPluginKeywordsInterface
{
public:
    virtual ~ShaderPluginKeywordsInterface() {}
    /** Declares a shader keyword by name; null does nothing. */
    virtual void AddKeyword(const char* name) = 0;
    /** ORs bits into flags A. */
    virtual void AddFlagsA(uint32_t bits) = 0;
    /** ORs bits into flags B. */
    virtual void AddFlagsB(uint32_t bits) = 0;
};
#else
typedef struct ShaderPluginKeywordsInterface ShaderPluginKeywordsInterface;
#endif

#ifdef __cplusplus
extern "C" {
#endif
/** QueltShaderCompilerExtEvent: a shader compiler event with the keyword sink (event 4 declares). */
typedef void (*QueltShaderCompilerExtEventFunction)(int event, ShaderPluginKeywordsInterface* keywords);
#ifdef __cplusplus
}
#endif
