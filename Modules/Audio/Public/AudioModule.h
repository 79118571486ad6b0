#pragma once
// The audio module's registration: its classes, its module callbacks, the module interface it
// installs at engine start-up and the player-loop entries it fills. Main thread.
#include <cstdint>

#include "Runtime/Objects/Types/TypeRecord.h"

struct ClassCallbacks;

/// The audio slot's entry of the optional modules: registers the module's classes (those that
/// exist, in the module's fixed order) and its initialise and clean-up callbacks.
void RegisterAudioRuntimeCallbacks();
struct ModuleCallbacks;

/// How a class of the module is handed to the type registry (RegisterCatalogueClass, or a test's recorder).
using AudioClassRegistrar = void (*)(PersistentTypeID id, ObjectFactory factory, int32_t size,
    const ClassCallbacks& callbacks);
/// Hands the module's classes that exist to `registrar`, in the module's fixed order (some
/// subclasses before their bases: the source before the audio behaviour, the filters before the
/// filter base).
void RegisterAudioModuleClasses(AudioClassRegistrar registrar);

/// The module's lifecycle entries: the interface's installation at engine initialisation and its
/// withdrawal at clean-up. A full list refuses its entry with the callback lists' own report.
void RegisterAudioModuleCallbacks(ModuleCallbacks& callbacks);
/// Publishes the audio module interface and fills the three audio player-loop entries (the fixed
/// step, the audio update and the video textures' update). A second call does nothing.
void RegisterAudioModuleInterface();
/// Clears the three entries and withdraws and frees the interface; without one, nothing.
void UnregisterAudioModuleInterface();
/// The diagnostic level the engine asks of the kit.
uint32_t GetEngineAudioKitDebugLevel();

/// The player-loop entry of the audio fixed step (in the fixed group, before the scripts' fixed update).
constexpr int32_t kPlayerLoopEntryAudioFixedUpdate = 41;
/// The player-loop entry of the audio frame update (after the late update and the canvas hooks).
constexpr int32_t kPlayerLoopEntryAudioUpdate = 79;
/// The player-loop entry of the video textures' frame update (after the audio update and the
/// skinning); it runs only while rendering is enabled and the device is valid.
constexpr int32_t kPlayerLoopEntryVideoTextureUpdate = 80;
