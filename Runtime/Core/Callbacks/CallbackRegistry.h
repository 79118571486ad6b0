#pragma once
// The engine's event lists: the code that owns an event invokes its list, and any subsystem that
// wants to hear it registers a function, usually from its module's registration function at start-up.
// The registry is constant-initialised, so it is usable before main and from the log at any time.
// Registration and invocation happen on the main thread (logMessage on the reporting thread).
#include <cstdint>

#include "Runtime/Core/Callbacks/CallbackArray.h"

struct CullingOutput;
struct CullingParameters;
struct LogEntry;
struct SceneNodeList;
class ApplyLoadedStateQueue;
class Camera;
class GameObject;
class Matrix4x4f;
class RendererInterface;
class SceneRecord;
class UnloadMarker;
enum LogType : int32_t;

/// The global event lists: 63 in index order 0..62, then the player's own lists.
struct CallbackRegistry
{
    /// Number of shadow-caster culling lists, one per renderer type.
    static constexpr int kShadowCasterCullingListCount = 12;
    /// A renderer type's preparation list: (renderers, count, culling parameters (null without a
    /// camera), world-to-camera matrix); it builds their camera-dependent data before they draw.
    using RendererPreparationList =
        CallbackArray<RendererInterface* const*, int32_t, const CullingParameters*, const Matrix4x4f&>;

    /// The last step of activating a single or first scene.
    CallbackArray<> afterSceneActivation;               // 0
    CallbackArray<> scriptReloadCompleted;              // 1
    /// A scene was unloaded: (its handle).
    CallbackArray<int32_t> sceneUnloaded;               // 2
    CallbackArray<> sceneObjectsUnloading;              // 3
    CallbackArray<> preloadThreadStep;                  // 4
    CallbackArray<> sceneIntegrated;                    // 5
    CallbackArray<> sceneIntegratedLate;                // 6
    /// A root joined a scene: (its GameObject).
    CallbackArray<GameObject*> rootAddedToScene;        // 7
    /// The unload roots: each entry marks what its owner keeps alive, through MarkObjectUsed.
    CallbackArray<UnloadMarker&> unloadUnusedAssets;    // 8
    CallbackArray<> scriptClassesChanged;               // 9
    CallbackArray<> beforeSceneActivation;              // 10
    CallbackArray<> unused11;                           // 11: nothing registers or invokes it
    CallbackArray<> engineInitialized;                  // 12
    CallbackArray<> gfxDeviceCreating;                  // 13
    CallbackArray<> rendererRegistration;               // 14
    /// The engine's graphics were initialised.
    CallbackArray<> engineGraphicsInitialized;          // 15
    CallbackArray<> gfxDeviceInitialized;               // 16
    CallbackArray<> screenChanged;                      // 17
    CallbackArray<> cleanupStage1;                      // 18
    CallbackArray<> cleanupStage2;                      // 19
    CallbackArray<> cleanupStage3;                      // 20
    CallbackArray<> crashHandling;                      // 21
    CallbackArray<> unused22;                           // 22: nothing registers or invokes it
    CallbackArray<> analyticsEvent;                     // 23
    CallbackArray<> assembliesLoaded;                   // 24
    CallbackArray<> animationEvent;                     // 25
    CallbackArray<> guiEvent;                           // 26
    CallbackArray<> audioConfigurationChanged;          // 27
    /// The analytics session changed state: (state, session id, elapsed ms).
    CallbackArray<int32_t, int64_t, int64_t> connectServicesEvent; // 28
    CallbackArray<> pauseStateChanged;                  // 29
    CallbackArray<> playerStartup;                      // 30
    CallbackArray<> playerInitialized;                  // 31
    /// The player is quitting, after the scripts let it.
    CallbackArray<> quitting;                           // 32
    CallbackArray<> arEvent;                            // 33
    CallbackArray<> directorEvent1;                     // 34
    CallbackArray<> arEvent2;                           // 35
    CallbackArray<> directorEvent2;                     // 36
    CallbackArray<> audioSystemEvent;                   // 37
    /// Before the first scene starts loading.
    CallbackArray<> beforeFirstScene;                   // 38
    /// Before each stand-alone camera render: (the camera).
    CallbackArray<Camera&> cameraPreRender;             // 39
    /// Before each camera renders: (the camera).
    CallbackArray<Camera&> cameraRender;                // 40
    CallbackArray<> cullingCustom;                      // 41
    RendererPreparationList shadowCasterCulling[kShadowCasterCullingListCount]; // 42..53
    /// Every log entry: (entry, log type, is-main-thread).
    CallbackArray<const LogEntry&, LogType, bool> logMessage; // 54
    /// The active scene changed: (previous or null, new).
    CallbackArray<SceneRecord*, SceneRecord*> activeSceneChanged; // 55
    CallbackArray<> gameManagersRegistered;             // 56
    CallbackArray<> cullingLightProbeProxies;           // 57
    CallbackArray<> lightProbesChanged;                 // 58
    CallbackArray<> preloadIntegration;                 // 59
    /// Graphics device events for native plug-ins: (event type).
    CallbackArray<int> gfxDeviceEvent;                  // 60
    /// The first global managers were loaded from "globalgamemanagers".
    CallbackArray<> globalManagersLoaded;               // 61
    /// A loaded scene is being activated, before its objects' loaded state is applied:
    /// (scene handle, its loaded objects, load mode).
    CallbackArray<int64_t, ApplyLoadedStateQueue&, int32_t> sceneActivation; // 62
    /// A loaded scene's objects had their loaded state applied: (scene handle, objects, load mode).
    CallbackArray<int64_t, ApplyLoadedStateQueue&, int32_t> sceneActivated;
    /// The remaining global managers were loaded with the graphics.
    CallbackArray<> graphicsManagersLoaded;
    /// The player's pause state became running or paused: (paused).
    CallbackArray<bool> playerPause;
    /// One turn of the main loop while the player is paused.
    CallbackArray<> pausedFrame;
    /// The previous scenes' objects were destroyed.
    CallbackArray<> objectsDestroyed;
    /// The clean-up after a scene load begins.
    CallbackArray<> afterLoad;
    /// A single or first scene was activated.
    CallbackArray<> levelLoaded;
    /// A scene's roots moved into another: (source, destination).
    CallbackArray<SceneRecord*, SceneRecord*> scenesMerged;
    /// The screen manager applied a new mode: (width, height, fullscreen).
    CallbackArray<int32_t, int32_t, bool> resolutionChanged;
    /// One view was culled: (its culling output, its five scene node lists).
    CallbackArray<const CullingOutput&, const SceneNodeList*> cullingOutput;
    /// Per renderer type 0-11, the visible renderers of one culled view of that type.
    RendererPreparationList visibleRendererCulling[kShadowCasterCullingListCount];
    /// Light culling's consumers; with none and no lights, a view's light culling does nothing.
    CallbackArray<> lightCulling;
};

/// The process-wide registry; valid from static initialisation on. Main thread (see above).
CallbackRegistry& GetCallbackRegistry();
