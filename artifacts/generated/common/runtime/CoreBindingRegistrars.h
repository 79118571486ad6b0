#pragma once
// The core registrar table: the 82 binding registrars run in this fixed order when the runtime
// starts, then the optional modules' registrars. A row whose subsystem has not landed yet is a
// placeholder that registers nothing, so that every other row keeps its place. The CrashReport
// registrar stands in two rows, so the table has 83 rows for 82 registrars. Main thread.
//
// A binding family joins with its table NAME.bindings (the managed class and the calls of each of
// its registrars, in registration order) and NAME.cpp, which defines the native functions the
// table names and then includes the generated NAME.gen.h (the name and function tables and the
// registrars). The registrar is declared below, put into its row, and the row marked built. The
// family's checks in the player are one CheckGroup subclass in Tests/Checks.
#include <cstddef>

using CoreBindingRegistrar = void (*)();

enum CoreBindingRowState
{
    /// The row's registrar binds its classes' calls.
    kCoreBindingRowBuilt,
    /// The row's subsystem is not built yet: the registrar registers nothing.
    kCoreBindingRowPlaceholder,
    /// Some of the row's classes are built and registered; the rest register nothing yet.
    kCoreBindingRowPartial,
};

struct CoreBindingRow
{
    /// The managed classes the row binds, for messages and tests.
    const char* classes;
    CoreBindingRegistrar registrar;
    CoreBindingRowState state;
};

constexpr size_t kCoreBindingRegistrarCount = 83;

/// The rows in run order.
const CoreBindingRow* GetCoreBindingRows();

/// Runs the core rows in order, then lets the modules register (once per process) and runs each
/// entry of their script-binding list, then the calls still registered outside the table. Once,
/// at runtime start-up, before any engine assembly code runs.
void RegisterAllInternalCalls();

// The registrars of the rows built so far; each family's table generates its own.
void RegisterObjectBindings();
void RegisterComponentBindings();
void RegisterGameObjectBindings();
void RegisterMonoBehaviourBindings();
void RegisterPlayableHandleBindings();
void RegisterPlayableGraphBindings();
void RegisterPlayableOutputHandleBindings();
void RegisterBehaviourBindings();
void RegisterTransformBindings();
void RegisterRectTransformBindings();
void RegisterSortingLayerBindings();
void RegisterGradientBindings();
void RegisterMathBindings();
void RegisterTimeBindings();
void RegisterDebugBindings();
void RegisterLineUtilityBindings();
void RegisterRandomBindings();
void RegisterRuntimeUndoBindings();
void RegisterHash128Bindings();
void RegisterPlayerConnectionBindings();
void RegisterProfilerBindings();
void RegisterSamplerBindings();
void RegisterRecorderBindings();
void RegisterTextAssetBindings();
void RegisterScriptingRuntimeBindings();
// Asset bundles, caching, scenes, resources, asynchronous operations and the small services.
void RegisterAssetBundleBindings();
void RegisterAssetBundleManifestBindings();
void RegisterCachingBindings();
void RegisterColorUtilityBindings();
void RegisterAsyncOperationBindings();
void RegisterBootConfigBindings();
void RegisterResourcesBindings();
void RegisterPlayerConnectionFileBindings();
void RegisterSceneBindings();
void RegisterSceneManagerBindings();
void RegisterSceneUtilityBindings();

// The application, system information, preferences, input and display rows.
void RegisterSystemInfoBindings();
void RegisterCoroutineScriptableObjectBindings();
void RegisterLayerMaskBindings();
void RegisterCrashReportBindings();
void RegisterDisplayBindings();
void RegisterInputBindings();
void RegisterApplicationBindings();
void RegisterCursorBindings();
void RegisterScreenCaptureBindings();
void RegisterPlayerPrefsBindings();
void RegisterCrashReportingBindings();
void RegisterDrivenPropertyManagerBindings();

// The graphics rows. The row of the scene's graphics components runs one registrar per class
// family; the shader row runs the shader's, the material's, then the variant collection's.
void RegisterQualitySettingsBindings();
void RegisterMeshFilterBindings();
void RegisterRendererBindings();
void RegisterMaterialPropertyBlockBindings();
void RegisterScreenBindings();
void RegisterGLBindings();
void RegisterMeshRendererBindings();
void RegisterSplashScreenBindings();
void RegisterGraphicsSettingsBindings();
void RegisterGUIElementBindings();
void RegisterGizmosBindings();
void RegisterCameraBindings();
void RegisterShaderBindings();
void RegisterMaterialBindings();
void RegisterShaderVariantBindings();
void RegisterShaderVariantCollectionBindings();
void RegisterDynamicGIBindings();
void RegisterGIDebugVisualisationBindings();
void RegisterLightProbeGroupBindings();
void RegisterSphericalHarmonicsBindings();
void RegisterPropertyNameUtilsBindings();
void RegisterUnsafeUtilityBindings();
void RegisterAtomicSafetyHandleBindings();

// The graphics families of the second part.
void RegisterCommandBufferBindings();
void RegisterRenderPassAttachmentBindings();
void RegisterRenderPassContextBindings();
// The scriptable render pipeline.
void RegisterRenderPipelineBindings();
void RegisterGraphicsBindings();
void RegisterSkinnedMeshRendererBindings();
void RegisterTextureBindings();
void RegisterTextureKindBindings();
void RegisterRenderTextureBindings();
void RegisterCustomRenderTextureBindings();
void RegisterMeshBindings();
void RegisterMeshGeneratedBindings();
void RegisterComputeBindings();
void RegisterLODGroupBindings();
void RegisterCullingGroupBindings();
void RegisterLightBindings();

// Reflection probes and proxy volumes; projectors, lens flares, skyboxes and occlusion components.
void RegisterReflectionProbeBindings();
void RegisterLightProbeProxyVolumeBindings();
void RegisterOcclusionAreaBindings();
void RegisterOcclusionPortalBindings();
void RegisterLensFlareBindings();
void RegisterProjectorBindings();
void RegisterSkyboxBindings();
void RegisterBillboardBindings();
void RegisterProceduralMaterialBindings();
// The sorting group, sprite and sprite atlas rows.
void RegisterSortingGroupBindings();
void RegisterSpriteBindings();
void RegisterSpriteAtlasBindings();
void RegisterTrailRendererBindings();
void RegisterLineRendererBindings();
// The render settings, light probes, lightmap settings and geometry utilities.
void RegisterRenderSettingsBindings();
void RegisterLightProbesBindings();
void RegisterLightmapSettingsBindings();
void RegisterGeometryUtilityBindings();
