#pragma once
// The core module's table of managed classes and methods, looked up by name once and then reached
// by row: 167 rows in a fixed order, each a class or a static method of the core engine assembly
// (row 164 of the tilemap assembly, the last two of the 2D physics assembly). Built on first request, freed when the assemblies are
// torn down, built again after they are loaded. Main thread builds; other threads read rows.
#include "Runtime/Mono/ScriptingTypes.h"

inline constexpr const char* kCoreModuleAssemblyName = "QueltEngine.CoreModule.dll";
inline constexpr const char* kGridModuleAssemblyName = "QueltEngine.GridModule.dll";
inline constexpr const char* kTilemapModuleAssemblyName = "QueltEngine.TilemapModule.dll";
inline constexpr const char* kPhysicsModuleAssemblyName = "QueltEngine.PhysicsModule.dll";
inline constexpr const char* kPhysics2DModuleAssemblyName = "QueltEngine.Physics2DModule.dll";
inline constexpr const char* kAIModuleAssemblyName = "QueltEngine.AIModule.dll";
inline constexpr const char* kAnimationModuleAssemblyName = "QueltEngine.AnimationModule.dll";
inline constexpr const char* kIMGUIModuleAssemblyName = "QueltEngine.IMGUIModule.dll";
inline constexpr const char* kTerrainModuleAssemblyName = "QueltEngine.TerrainModule.dll";
inline constexpr const char* kClothModuleAssemblyName = "QueltEngine.ClothModule.dll";
inline constexpr const char* kTerrainPhysicsModuleAssemblyName = "QueltEngine.TerrainPhysicsModule.dll";
inline constexpr const char* kDirectorModuleAssemblyName = "QueltEngine.DirectorModule.dll";
inline constexpr const char* kTextRenderingModuleAssemblyName = "QueltEngine.TextRenderingModule.dll";
inline constexpr const char* kUIModuleAssemblyName = "QueltEngine.UIModule.dll";
inline constexpr const char* kParticlesLegacyModuleAssemblyName = "QueltEngine.ParticlesLegacyModule.dll";
inline constexpr const char* kParticleSystemModuleAssemblyName = "QueltEngine.ParticleSystemModule.dll";
inline constexpr const char* kAudioModuleAssemblyName = "QueltEngine.AudioModule.dll";
inline constexpr const char* kVideoModuleAssemblyName = "QueltEngine.VideoModule.dll";
inline constexpr const char* kJSONSerializeModuleAssemblyName = "QueltEngine.JSONSerializeModule.dll";
inline constexpr const char* kWebRequestModuleAssemblyName = "QueltEngine.QueltWebRequestModule.dll";
inline constexpr const char* kWebRequestTextureModuleAssemblyName = "QueltEngine.QueltWebRequestTextureModule.dll";
inline constexpr const char* kWebRequestAudioModuleAssemblyName = "QueltEngine.QueltWebRequestAudioModule.dll";
inline constexpr const char* kWebRequestWWWModuleAssemblyName = "QueltEngine.QueltWebRequestWWWModule.dll";
inline constexpr const char* kConnectModuleAssemblyName = "QueltEngine.QueltConnectModule.dll";
inline constexpr const char* kNetworkingAssemblyName = "QueltEngine.Networking.dll";
inline constexpr int kCoreScriptingClassCount = 167;

/// The rows other code names.
enum CoreScriptingClassRow : int
{
    kCoreRowCallLogCallback = 3,
    kCoreRowAsyncOperation = 9,
    kCoreRowComponent = 39,
    kCoreRowCoroutine = 41,
    kCoreRowSetupCoroutineInvokeMember = 135,
    kCoreRowSetupCoroutineInvokeMoveNext = 136,
    kCoreRowWaitForEndOfFrame = 152,
    kCoreRowWaitForFixedUpdate = 153,
    kCoreRowWaitForSeconds = 154,
    kCoreRowClassLibraryInitializerInit = 27,
    kCoreRowAtomicSafetyHandle = 11,
    kCoreRowGetDefaultExecutionOrderFor = 13,
    kCoreRowGetParentTypeDisallowingMultipleInclusion = 14,
    kCoreRowGetRequiredComponents = 15,
    kCoreRowBitStream = 17,
    kCoreRowCreateEnumInfoFromNativeEnum = 52,
    kCoreRowMonoBehaviour = 86,
    kCoreRowNetworkMessageInfo = 90,
    kCoreRowObject = 93,
    /// The managed types of playables and outputs that have no behaviour class of their own.
    kCoreRowPlayable = 95,
    /// The playable asset class and the two static methods through which the engine asks an
    /// asset for its playable and its duration.
    kCoreRowPlayableAsset = 96,
    kCoreRowPlayableAssetCreatePlayable = 97,
    kCoreRowPlayableAssetDuration = 98,
    kCoreRowPlayableBehaviour = 99,
    kCoreRowPlayableOutput = 102,
    kCoreRowScriptPlayableOutput = 104,
    kCoreRowRectOffset = 114,
    kCoreRowCommandBuffer = 116,
    /// Scripts receive the closest reflection probes as these records, laid out as the engine's own
    /// (a probe reference, then a float weight).
    kCoreRowReflectionProbeBlendInfo = 118,
    kCoreRowRenderTexture = 120,
    kCoreRowRPC = 123,
    kCoreRowScriptableObject = 128,
    kCoreRowExtractStackTrace = 137,
    kCoreRowRequestAtlas = 143,
    kCoreRowPostprocessStacktrace = 138,
    kCoreRowExtractStringFromExceptionInternal = 139,
    kCoreRowSetProjectFolder = 140,
    kCoreRowQueltException = 144,
    kCoreRowInitializeSynchronizationContext = 146,
    kCoreRowSendReapplyDrivenProperties = 115,
    kCoreRowTile = 164,
    /// What the 2D collision messages hand scripts, and its contact points.
    kCoreRowCollision2D = 165,
    kCoreRowContactPoint2D = 166,
    kCoreRowExposedReference = 64,
    kCoreRowISerializationCallbackReceiver = 75,
    kCoreRowOnAfterDeserialize = 76,
    kCoreRowOnBeforeSerialize = 77,
    kCoreRowSerializeField = 132,
    kCoreRowSerializePrivateVariables = 133,
    /// The curve and gradient classes whose objects the particle bindings hand scripts.
    kCoreRowAnimationCurve = 2,
    kCoreRowGradient = 66,
    kCoreRowGradientAlphaKey = 67,
    kCoreRowGradientColorKey = 68,
    kCoreRowKeyframe = 78,
    kCoreRowVector2 = 147,
    kCoreRowVector3 = 149,
    kCoreRowVector4 = 151,
    kCoreRowColor = 36,
    kCoreRowRect = 112,
    kCoreRowCustomRenderTextureUpdateZone = 45,
    kCoreRowMatrix4x4 = 85,
    kCoreRowVisibleLight = 62,
    /// The camera class: the element class of the camera arrays handed to a render pipeline.
    kCoreRowCamera = 23,
    /// "RenderPipelineManager"."DoRenderLoop_Internal" (asset, cameras, context address).
    kCoreRowDoRenderLoopInternal = 59,
    kCoreRowVisibleReflectionProbe = 63,
    kCoreRowAssetBundleCreateRequest = 7,
    kCoreRowAssetBundleRequest = 8,
    kCoreRowCacheIndex = 22,
    kCoreRowHash128 = 69,
    kCoreRowResolution = 121,
    kCoreRowResourceRequest = 122,
    kCoreRowInvokeCompletionEvent = 10,
    kCoreRowManagedStreamLength = 82,
    kCoreRowManagedStreamRead = 83,
    kCoreRowManagedStreamSeek = 84,
};

/// The table: one runtime pointer per row, null where the lookup found nothing.
struct CoreScriptingClasses
{
    void* rows[kCoreScriptingClassCount];

    ScriptingClassPtr Class(int row) const { return static_cast<ScriptingClassPtr>(rows[row]); }
    ScriptingMethodPtr Method(int row) const { return static_cast<ScriptingMethodPtr>(rows[row]); }
};

/// The current table, built (and its build and free functions registered) when none exists.
const CoreScriptingClasses& GetCoreScriptingClasses();
/// Builds a new table from the loaded assemblies and makes it current.
void BuildCoreScriptingClasses();
/// Frees the current table.
void FreeCoreScriptingClasses();
/// True while a table exists.
bool HasCoreScriptingClasses();

/// Registers a module table's build and free functions once each (the fill and clean-up lists).
void RegisterScriptingClassesCleanup(void (*fill)(), void (*cleanup)());
/// Runs every registered build function / free function in registration order, then fills /
/// zeroes the common core-library table (CommonScriptingClasses.h).
void FillCommonScriptingClasses();
void ClearCommonScriptingClasses();
/// How many functions each list holds (for the registration's own checks).
int GetScriptingClassesFillCount();
int GetScriptingClassesCleanupCount();
