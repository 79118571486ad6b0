/*
 * Registers the engine's internal calls with the scripting runtime from one fixed table. A static
 * object adds RegisterAllInternalCalls to the runtime's registrars during static initialisation;
 * when the runtime calls it, it walks the table from top to bottom, then lets the modules register
 * theirs. A row holds a label, one registrar and a build state, so families that share a row are
 * grouped behind a small wrapper function. The networking and Ping rows go through hooks that may
 * be null, in which case they register nothing.
 */
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"

#include <iterator>

#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Services/NetworkingScriptServices.h"
#include "Runtime/Mono/ManagedRuntimeStartup.h"

namespace
{
// A row of a subsystem that is not built yet, and the empty registrar of the table itself.
void RegisterNoBindings()
{
}

// Row 0 binds two families with one registrar.
void RegisterSystemInfoRowBindings()
{
    // A row has space for a single registrar pointer, so this wrapper stands in the table for both
    // families. A further family for an existing row is added in such a wrapper and leaves the row
    // count as it is.
    RegisterSystemInfoBindings();
    RegisterCoroutineScriptableObjectBindings();
}

// The scene's graphics components, in the row's class order.
void RegisterGraphicsComponentsRowBindings()
{
    // OcclusionArea, OcclusionPortal, RenderSettings.
    RegisterOcclusionAreaBindings();
    RegisterOcclusionPortalBindings();
    RegisterRenderSettingsBindings();
    // The row's label names some of these families and covers the others with "and the rest", so
    // this list is the full record of what the row binds. Removing a call here leaves the table's
    // length unchanged: the size check below still passes, and the family's internal calls are
    // simply no longer registered.
    RegisterQualitySettingsBindings();
    RegisterMeshFilterBindings();
    RegisterSkinnedMeshRendererBindings();
    // LensFlare.
    RegisterLensFlareBindings();
    RegisterRendererBindings();
    // Projector, Skybox, TrailRenderer, LineRenderer.
    RegisterProjectorBindings();
    RegisterSkyboxBindings();
    RegisterTrailRendererBindings();
    RegisterLineRendererBindings();
    RegisterMaterialPropertyBlockBindings();
    RegisterGraphicsBindings();
    // LightProbes, LightmapSettings, GeometryUtility.
    RegisterLightProbesBindings();
    RegisterLightmapSettingsBindings();
    RegisterGeometryUtilityBindings();
    RegisterScreenBindings();
    RegisterGLBindings();
    RegisterMeshRendererBindings();
}

// The shader's calls, the material's, then the variant collection's (its nested variant first).
void RegisterShaderRowBindings()
{
    RegisterShaderBindings();
    RegisterMaterialBindings();
    // The label of this row names three classes but four registrars run, since the nested variant
    // has a registrar of its own.
    RegisterShaderVariantBindings();
    RegisterShaderVariantCollectionBindings();
}

// The texture row: the base and 2D texture's calls, the other kinds', then the render texture's
// and the custom render texture's.
void RegisterTextureRowBindings()
{
    RegisterTextureBindings();
    RegisterTextureKindBindings();
    RegisterRenderTextureBindings();
    RegisterCustomRenderTextureBindings();
}

// The networking row: the networking module's registrar, when the module is linked in. The
// values, the stream, views and the calls of Network that need no outside service are bound; the
// NAT, connection-tester, proxy and MasterServer calls are not yet.
void RegisterNetworkingRowBindings()
{
    // The hook is fetched when the row runs, not when the table is built, so the module may set it
    // at any time before the registrars are called. A null hook is a normal case: the row then
    // binds nothing and the walk goes on to the next one.
    if (NetworkingScriptBindingsHook hook = GetNetworkingScriptBindingsHook())
        hook();
}

// The Ping row: the networking module's registrar, when the module is linked in.
void RegisterPingRowBindings()
{
    // Ping has its own hook, separate from the networking row's, so either of the two can be
    // present without the other.
    if (NetworkingScriptBindingsHook hook = GetPingScriptBindingsHook())
        hook();
}

// Short names for the table's last column. The state only describes a row:
// RegisterAllInternalCalls does not read it and calls the registrar of a partial or placeholder
// row just as it does that of a built one.
constexpr CoreBindingRowState kBuilt = kCoreBindingRowBuilt;
// The attribute lets the last partial row become a built one without a warning about an unused
// constant.
[[maybe_unused]] constexpr CoreBindingRowState kPartial = kCoreBindingRowPartial;
constexpr CoreBindingRowState kPlaceholder = kCoreBindingRowPlaceholder;

// A placeholder row names the classes it will bind; its registrar registers nothing yet.
const CoreBindingRow kCoreBindingRegistrars[] = {
    {"SystemInfo, Coroutine, ScriptableObject", &RegisterSystemInfoRowBindings, kBuilt},
    {"LayerMask", &RegisterLayerMaskBindings, kBuilt},
    {"SortingLayer", &RegisterSortingLayerBindings, kBuilt},
    {"CrashReport", &RegisterCrashReportBindings, kBuilt},
    {"AssetBundleCreateRequest, AssetBundleRequest, AssetBundle", &RegisterAssetBundleBindings, kBuilt},
    {"AssetBundleManifest", &RegisterAssetBundleManifestBindings, kBuilt},
    {"Cache, Caching", &RegisterCachingBindings, kBuilt},
    {"CrashReport", &RegisterCrashReportBindings, kBuilt},
    {"Gradient", &RegisterGradientBindings, kBuilt},
    {"CullingGroup", &RegisterCullingGroupBindings, kBuilt},
    {"OcclusionArea, RenderSettings, QualitySettings, Renderer, Graphics, Screen, GL and the rest",
        &RegisterGraphicsComponentsRowBindings, kBuilt},
    {"Rendering.SplashScreen", &RegisterSplashScreenBindings, kBuilt},
    {"CombineInstanceHelper, StaticBatchingHelper, Mesh", &RegisterMeshBindings, kBuilt},
    {"Mesh (sub-meshes, indices, blend shapes, native buffers)", &RegisterMeshGeneratedBindings, kBuilt},
    {"ReflectionProbe", &RegisterReflectionProbeBindings, kBuilt},
    {"Rendering.GraphicsSettings", &RegisterGraphicsSettingsBindings, kBuilt},
    {"Texture and its kinds", &RegisterTextureRowBindings, kBuilt},
    {"RectOffset, GUIElement, GUITexture, GUILayer", &RegisterGUIElementBindings, kBuilt},
    {"Gizmos", &RegisterGizmosBindings, kBuilt},
    {"(empty registrar)", &RegisterNoBindings, kBuilt},
    {"Vector3, Quaternion, Matrix4x4, Bounds, Mathf, AnimationCurve", &RegisterMathBindings, kBuilt},
    {"ColorUtility", &RegisterColorUtilityBindings, kBuilt},
    {"AsyncOperation", &RegisterAsyncOperationBindings, kBuilt},
    {"Object", &RegisterObjectBindings, kBuilt},
    {"Camera", &RegisterCameraBindings, kBuilt},
    {"Experimental.Rendering: ShaderPassName, DrawRendererSettings, ScriptableRenderContext, CullResults",
        &RegisterRenderPipelineBindings, kBuilt},
    {"Component", &RegisterComponentBindings, kBuilt},
    {"ComputeShader, ComputeBuffer", &RegisterComputeBindings, kBuilt},
    {"GameObject", &RegisterGameObjectBindings, kBuilt},
    {"MonoBehaviour", &RegisterMonoBehaviourBindings, kBuilt},
    {"Transform", &RegisterTransformBindings, kBuilt},
    {"LODGroup", &RegisterLODGroupBindings, kBuilt},
    {"Shader, Material, ShaderVariantCollection", &RegisterShaderRowBindings, kBuilt},
    {"Time", &RegisterTimeBindings, kBuilt},
    {"Behaviour", &RegisterBehaviourBindings, kBuilt},
    {"DebugLogHandler, Debug", &RegisterDebugBindings, kBuilt},
    {"Display", &RegisterDisplayBindings, kBuilt},
    {"Light", &RegisterLightBindings, kBuilt},
    {"LineUtility", &RegisterLineUtilityBindings, kBuilt},
    {"DynamicGI", &RegisterDynamicGIBindings, kBuilt},
    {"QueltEngineInternal.GIDebugVisualisation", &RegisterGIDebugVisualisationBindings, kBuilt},
    {"Random", &RegisterRandomBindings, kBuilt},
    {"Gyroscope, LocationService, Compass, Input", &RegisterInputBindings, kBuilt},
    {"Application", &RegisterApplicationBindings, kBuilt},
    {"Rendering.SortingGroup", &RegisterSortingGroupBindings, kBuilt},
    {"Sprite, SpriteRenderer, Sprites.DataUtility", &RegisterSpriteBindings, kBuilt},
    {"U2D.SpriteAtlasManager, U2D.SpriteAtlas", &RegisterSpriteAtlasBindings, kBuilt},
    {"LightProbeGroup", &RegisterLightProbeGroupBindings, kBuilt},
    {"LightProbeProxyVolume", &RegisterLightProbeProxyVolumeBindings, kBuilt},
    {"Cursor", &RegisterCursorBindings, kBuilt},
    {"BootConfigData", &RegisterBootConfigBindings, kBuilt},
    {"PlayerPrefs", &RegisterPlayerPrefsBindings, kBuilt},
    {"BillboardAsset, BillboardRenderer", &RegisterBillboardBindings, kBuilt},
    {"Playables.PlayableHandle", &RegisterPlayableHandleBindings, kBuilt},
    {"Playables.PlayableGraph", &RegisterPlayableGraphBindings, kBuilt},
    {"Playables.PlayableOutputHandle", &RegisterPlayableOutputHandleBindings, kBuilt},
    {"Rendering.CommandBuffer", &RegisterCommandBufferBindings, kBuilt},
    {"DrivenRectTransformTracker, RectTransform", &RegisterRectTransformBindings, kBuilt},
    {"Rendering.SphericalHarmonicsL2", &RegisterSphericalHarmonicsBindings, kBuilt},
    {"RuntimeUndo", &RegisterRuntimeUndoBindings, kBuilt},
    {"Resources", &RegisterResourcesBindings, kBuilt},
    {"PropertyNameUtils", &RegisterPropertyNameUtilsBindings, kBuilt},
    {"NetworkPlayer, NetworkViewID, NetworkView, Network, BitStream, MasterServer, NetworkMessageInfo",
        &RegisterNetworkingRowBindings, kPartial},
    {"Ping", &RegisterPingRowBindings, kBuilt},
    {"TextAsset", &RegisterTextAssetBindings, kBuilt},
    {"Hash128, QueltLogWriter, QueltEventQueueSystem", &RegisterHash128Bindings, kBuilt},
    {"Diagnostics.PlayerConnection", &RegisterPlayerConnectionFileBindings, kBuilt},
    {"PlayerConnectionInternal", &RegisterPlayerConnectionBindings, kBuilt},
    {"ScriptingRuntime", &RegisterScriptingRuntimeBindings, kBuilt},
    {"ProceduralMaterial, ProceduralTexture", &RegisterProceduralMaterialBindings, kBuilt},
    {"Windows.CrashReporting", &RegisterCrashReportingBindings, kBuilt},
    {"SceneManagement.Scene", &RegisterSceneBindings, kBuilt},
    {"SceneManagement.SceneManager", &RegisterSceneManagerBindings, kBuilt},
    {"DrivenPropertyManager", &RegisterDrivenPropertyManagerBindings, kBuilt},
    {"SceneManagement.SceneUtility", &RegisterSceneUtilityBindings, kBuilt},
    {"Profiling.Profiler", &RegisterProfilerBindings, kBuilt},
    {"Profiling.Sampler, Profiling.CustomSampler", &RegisterSamplerBindings, kBuilt},
    {"Profiling.Recorder", &RegisterRecorderBindings, kBuilt},
    {"UnsafeUtility", &RegisterUnsafeUtilityBindings, kBuilt},
    {"AtomicSafetyHandle", &RegisterAtomicSafetyHandleBindings, kBuilt},
    {"Experimental.Rendering.RenderPassAttachment", &RegisterRenderPassAttachmentBindings, kBuilt},
    {"Experimental.Rendering.ScriptableRenderContext (render passes)", &RegisterRenderPassContextBindings, kBuilt},
    {"ScreenCapture", &RegisterScreenCaptureBindings, kBuilt},
};
// The array takes its length from its initialisers, so a row added or dropped without changing
// kCoreBindingRegistrarCount stops the build here. The check covers the number of rows only, not
// their order or contents.
static_assert(std::size(kCoreBindingRegistrars) == kCoreBindingRegistrarCount, "every row of the table is written");

// Exists for the side effect of its constructor: creating the one instance below is what connects
// the table to the runtime.
struct CoreBindingsInstallation
{
    CoreBindingsInstallation() { AddInternalCallRegistrar(&RegisterAllInternalCalls); }
};
// Constructed during static initialisation, before the runtime can be started from main. It stands
// after the table in the same source, so the table is initialised first. When linked from a static
// library, this object takes effect only if something makes the linker keep the object file that
// holds it.
CoreBindingsInstallation s_CoreBindingsInstallation;
} // namespace

// Gives read access to the table without running it. The pointer carries no length and the table
// has no end marker, so a caller must stop after kCoreBindingRegistrarCount rows. The rows have
// static storage and are not the caller's to free.
const CoreBindingRow* GetCoreBindingRows()
{
    return kCoreBindingRegistrars;
}

void RegisterAllInternalCalls()
{
    // The pointer is called without a null check, so a row with nothing to bind needs an empty
    // function such as RegisterNoBindings rather than nullptr.
    for (const CoreBindingRow& row : kCoreBindingRegistrars)
        row.registrar();
    ModuleCallbacks& modules = GetModuleCallbacks();
    // Runs before the invoke below, so that a callback added to registerScriptBindings during this
    // call is still reached by it. With the two swapped, such a callback would miss this round and
    // its internal calls would stay unregistered.
    modules.RegisterModules();
    // The module callbacks come after the whole table, so the core calls are already registered
    // when a module adds its own.
    modules.registerScriptBindings.Invoke();
}
