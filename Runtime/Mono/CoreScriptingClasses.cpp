#include "Runtime/Mono/CoreScriptingClasses.h"

#include <cstring>
#include <string_view>

#include "Runtime/Core/Callbacks/CallbackArray.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingClassLookup.h"

namespace
{
enum CoreScriptingRowKind : int
{
    kQuietClass,
    kReportedClass,
    kQuietMethod,
    kReportedMethod,
};

struct CoreScriptingRow
{
    CoreScriptingRowKind kind;
    const char* assembly;
    const char* nameSpace;
    const char* className;
    const char* methodName;
};

// clang-format off
constexpr CoreScriptingRow kCoreScriptingRows[] = {
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine", "_AndroidJNIHelper", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine", "AndroidJNIHelper", nullptr},
    {kReportedClass, kCoreModuleAssemblyName, "QueltEngine", "AnimationCurve", nullptr},
    {kReportedMethod, kCoreModuleAssemblyName, "QueltEngine", "Application", "CallLogCallback"},
    {kReportedMethod, kCoreModuleAssemblyName, "QueltEngine", "Application", "CallLowMemory"},
    {kReportedMethod, kCoreModuleAssemblyName, "QueltEngine", "Application", "InvokeOnBeforeRender"},
    {kReportedClass, kCoreModuleAssemblyName, "QueltEngine", "AssemblyIsEditorAssembly", nullptr},
    {kReportedClass, kCoreModuleAssemblyName, "QueltEngine", "AssetBundleCreateRequest", nullptr},
    {kReportedClass, kCoreModuleAssemblyName, "QueltEngine", "AssetBundleRequest", nullptr},
    {kReportedClass, kCoreModuleAssemblyName, "QueltEngine", "AsyncOperation", nullptr},
    {kReportedMethod, kCoreModuleAssemblyName, "QueltEngine", "AsyncOperation", "InvokeCompletionEvent"},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine", "AtomicSafetyHandle", nullptr},
    {kReportedMethod, kCoreModuleAssemblyName, "QueltEngine", "AttributeHelperEngine", "CheckIsEditorScript"},
    {kReportedMethod, kCoreModuleAssemblyName, "QueltEngine", "AttributeHelperEngine", "GetDefaultExecutionOrderFor"},
    {kReportedMethod, kCoreModuleAssemblyName, "QueltEngine", "AttributeHelperEngine", "GetParentTypeDisallowingMultipleInclusion"},
    {kReportedMethod, kCoreModuleAssemblyName, "QueltEngine", "AttributeHelperEngine", "GetRequiredComponents"},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine", "Behaviour", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine", "BitStream", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine", "BoneWeight", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine", "Bounds", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine", "BoundsInt", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine", "CachedAssetBundle", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine", "CacheIndex", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine", "Camera", nullptr},
    {kReportedMethod, kCoreModuleAssemblyName, "QueltEngine", "Camera", "FireOnPostRender"},
    {kReportedMethod, kCoreModuleAssemblyName, "QueltEngine", "Camera", "FireOnPreCull"},
    {kReportedMethod, kCoreModuleAssemblyName, "QueltEngine", "Camera", "FireOnPreRender"},
    {kReportedMethod, kCoreModuleAssemblyName, "QueltEngine", "ClassLibraryInitializer", "Init"},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine.Collections", "Allocator", nullptr},
    {kReportedClass, kCoreModuleAssemblyName, "QueltEngine.Collections", "DeallocateOnJobCompletionAttribute", nullptr},
    {kReportedClass, kCoreModuleAssemblyName, "QueltEngine.Collections", "NativeContainerAttribute", nullptr},
    {kReportedClass, kCoreModuleAssemblyName, "QueltEngine.Collections", "NativeContainerSupportsAtomicWriteAttribute", nullptr},
    {kReportedClass, kCoreModuleAssemblyName, "QueltEngine.Collections", "NativeContainerSupportsMinMaxWriteRestrictionAttribute", nullptr},
    {kReportedClass, kCoreModuleAssemblyName, "QueltEngine.Collections", "ReadOnlyAttribute", nullptr},
    {kReportedClass, kCoreModuleAssemblyName, "QueltEngine.Collections", "ReadWriteAttribute", nullptr},
    {kReportedClass, kCoreModuleAssemblyName, "QueltEngine.Collections", "WriteOnlyAttribute", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine", "Color", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine", "Color32", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine", "ColorGamut", nullptr},
    {kReportedClass, kCoreModuleAssemblyName, "QueltEngine", "Component", nullptr},
    {kReportedClass, kCoreModuleAssemblyName, "QueltEngine", "ContextMenu", nullptr},
    {kReportedClass, kCoreModuleAssemblyName, "QueltEngine", "Coroutine", nullptr},
    {kReportedMethod, kCoreModuleAssemblyName, "QueltEngine.CSSLayout", "Native", "CSSNodeMeasureInvoke"},
    {kReportedMethod, kCoreModuleAssemblyName, "QueltEngine", "CullingGroup", "SendEvents"},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine", "CustomRenderTexture", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine", "CustomRenderTextureUpdateZone", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine", "DefaultExecutionOrder", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine", "DiagnosticSwitch", nullptr},
    {kQuietMethod, kCoreModuleAssemblyName, "QueltEngine", "DiagnosticSwitch", "AppendDiagnosticSwitchToList"},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine", "Display", nullptr},
    {kReportedMethod, kCoreModuleAssemblyName, "QueltEngine", "Display", "FireDisplaysUpdated"},
    {kReportedMethod, kCoreModuleAssemblyName, "QueltEngine", "Display", "RecreateDisplayList"},
    {kQuietMethod, kCoreModuleAssemblyName, "QueltEngine", "EnumInfo", "CreateEnumInfoFromNativeEnum"},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine.Events", "QueltEventBase", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine.Experimental.Rendering", "CameraProperties", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine.Experimental.Rendering", "CoreCameraValues", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine.Experimental.Rendering", "CullResults", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine.Experimental.Rendering", "DrawShadowsSettings", nullptr},
    {kReportedMethod, kCoreModuleAssemblyName, "QueltEngine.Experimental.Rendering", "RenderPipelineManager", "CleanupRenderPipeline"},
    {kReportedMethod, kCoreModuleAssemblyName, "QueltEngine.Experimental.Rendering", "RenderPipelineManager", "DoRenderLoop_Internal"},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine.Experimental.Rendering", "ScriptableCullingParameters", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine.Experimental.Rendering", "ShadowSplitData", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine.Experimental.Rendering", "VisibleLight", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine.Experimental.Rendering", "VisibleReflectionProbe", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine", "ExposedReference`1", nullptr},
    {kReportedClass, kCoreModuleAssemblyName, "QueltEngine", "FailedToLoadScriptObject", nullptr},
    {kReportedClass, kCoreModuleAssemblyName, "QueltEngine", "Gradient", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine", "GradientAlphaKey", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine", "GradientColorKey", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine", "Hash128", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine", "HelpURLAttribute", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine", "HideInInspector", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine", "HostData", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine", "ImageEffectOpaque", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine", "ImageEffectTransformsToLDR", nullptr},
    {kReportedClass, kCoreModuleAssemblyName, "QueltEngine", "ISerializationCallbackReceiver", nullptr},
    {kReportedMethod, kCoreModuleAssemblyName, "QueltEngine", "ISerializationCallbackReceiver", "OnAfterDeserialize"},
    {kReportedMethod, kCoreModuleAssemblyName, "QueltEngine", "ISerializationCallbackReceiver", "OnBeforeSerialize"},
    {kReportedClass, kCoreModuleAssemblyName, "QueltEngine", "Keyframe", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine", "LayerMask", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine", "LightmapData", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine", "LOD", nullptr},
    {kReportedMethod, kCoreModuleAssemblyName, "QueltEngine", "ManagedStreamHelpers", "ManagedStreamLength"},
    {kReportedMethod, kCoreModuleAssemblyName, "QueltEngine", "ManagedStreamHelpers", "ManagedStreamRead"},
    {kReportedMethod, kCoreModuleAssemblyName, "QueltEngine", "ManagedStreamHelpers", "ManagedStreamSeek"},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine", "Matrix4x4", nullptr},
    {kReportedClass, kCoreModuleAssemblyName, "QueltEngine", "MonoBehaviour", nullptr},
    {kReportedMethod, kCoreModuleAssemblyName, "QueltEngine.Networking.PlayerConnection", "PlayerConnection", "ConnectedCallbackInternal"},
    {kReportedMethod, kCoreModuleAssemblyName, "QueltEngine.Networking.PlayerConnection", "PlayerConnection", "DisconnectedCallback"},
    {kReportedMethod, kCoreModuleAssemblyName, "QueltEngine.Networking.PlayerConnection", "PlayerConnection", "MessageCallbackInternal"},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine", "NetworkMessageInfo", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine", "NetworkPlayer", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine", "NetworkViewID", nullptr},
    {kReportedClass, kCoreModuleAssemblyName, "QueltEngine", "Object", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine", "Plane", nullptr},
    {kReportedClass, kCoreModuleAssemblyName, "QueltEngine.Playables", "Playable", nullptr},
    {kReportedClass, kCoreModuleAssemblyName, "QueltEngine.Playables", "PlayableAsset", nullptr},
    {kReportedMethod, kCoreModuleAssemblyName, "QueltEngine.Playables", "PlayableAsset", "Internal_CreatePlayable"},
    {kReportedMethod, kCoreModuleAssemblyName, "QueltEngine.Playables", "PlayableAsset", "Internal_GetPlayableAssetDuration"},
    {kReportedClass, kCoreModuleAssemblyName, "QueltEngine.Playables", "PlayableBehaviour", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine.Playables", "PlayableGraph", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine.Playables", "PlayableHandle", nullptr},
    {kReportedClass, kCoreModuleAssemblyName, "QueltEngine.Playables", "PlayableOutput", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine.Playables", "PlayableOutputHandle", nullptr},
    {kReportedClass, kCoreModuleAssemblyName, "QueltEngine.Playables", "ScriptPlayableOutput", nullptr},
    {kReportedClass, kCoreModuleAssemblyName, "QueltEngine", "PreferBinarySerialization", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine", "ProceduralPropertyDescription", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine.Profiling", "CustomSampler", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine.Profiling", "Recorder", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine.Profiling", "Sampler", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine", "PropertyName", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine", "Quaternion", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine", "Rect", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine", "RectInt", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine", "RectOffset", nullptr},
    {kReportedMethod, kCoreModuleAssemblyName, "QueltEngine", "RectTransform", "SendReapplyDrivenProperties"},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine.Rendering", "CommandBuffer", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine.Rendering", "GraphicsDeviceType", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine.Rendering", "ReflectionProbeBlendInfo", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine.Rendering", "SphericalHarmonicsL2", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine", "RenderTexture", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine", "Resolution", nullptr},
    {kReportedClass, kCoreModuleAssemblyName, "QueltEngine", "ResourceRequest", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine", "RPC", nullptr},
    {kReportedClass, kCoreModuleAssemblyName, "QueltEngine.SceneManagement", "SceneManager", nullptr},
    {kReportedMethod, kCoreModuleAssemblyName, "QueltEngine.SceneManagement", "SceneManager", "Internal_ActiveSceneChanged"},
    {kReportedMethod, kCoreModuleAssemblyName, "QueltEngine.SceneManagement", "SceneManager", "Internal_SceneLoaded"},
    {kReportedMethod, kCoreModuleAssemblyName, "QueltEngine.SceneManagement", "SceneManager", "Internal_SceneUnloaded"},
    {kReportedClass, kCoreModuleAssemblyName, "QueltEngine", "ScriptableObject", nullptr},
    {kReportedMethod, kCoreModuleAssemblyName, "QueltEngine", "SendMouseEvents", "DoSendMouseEvents"},
    {kReportedMethod, kCoreModuleAssemblyName, "QueltEngine", "SendMouseEvents", "SetMouseMoved"},
    {kReportedClass, kCoreModuleAssemblyName, "QueltEngine.Serialization", "FormerlySerializedAsAttribute", nullptr},
    {kReportedClass, kCoreModuleAssemblyName, "QueltEngine", "SerializeField", nullptr},
    {kReportedClass, kCoreModuleAssemblyName, "QueltEngine", "SerializePrivateVariables", nullptr},
    {kReportedClass, kCoreModuleAssemblyName, "QueltEngine", "SetupCoroutine", nullptr},
    {kReportedMethod, kCoreModuleAssemblyName, "QueltEngine", "SetupCoroutine", "InvokeMember"},
    {kReportedMethod, kCoreModuleAssemblyName, "QueltEngine", "SetupCoroutine", "InvokeMoveNext"},
    {kReportedMethod, kCoreModuleAssemblyName, "QueltEngine", "StackTraceUtility", "ExtractStackTrace"},
    {kReportedMethod, kCoreModuleAssemblyName, "QueltEngine", "StackTraceUtility", "PostprocessStacktrace"},
    {kReportedMethod, kCoreModuleAssemblyName, "QueltEngine", "StackTraceUtility", "ExtractStringFromExceptionInternal"},
    {kReportedMethod, kCoreModuleAssemblyName, "QueltEngine", "StackTraceUtility", "SetProjectFolder"},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine", "Texture", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine", "TrackedReference", nullptr},
    {kReportedMethod, kCoreModuleAssemblyName, "QueltEngine.U2D", "SpriteAtlasManager", "RequestAtlas"},
    {kReportedClass, kCoreModuleAssemblyName, "QueltEngine", "QueltException", nullptr},
    {kReportedMethod, kCoreModuleAssemblyName, "QueltEngine", "QueltSynchronizationContext", "ExecuteTasks"},
    {kReportedMethod, kCoreModuleAssemblyName, "QueltEngine", "QueltSynchronizationContext", "InitializeSynchronizationContext"},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine", "Vector2", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine", "Vector2Int", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine", "Vector3", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine", "Vector3Int", nullptr},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine", "Vector4", nullptr},
    {kReportedClass, kCoreModuleAssemblyName, "QueltEngine", "WaitForEndOfFrame", nullptr},
    {kReportedClass, kCoreModuleAssemblyName, "QueltEngine", "WaitForFixedUpdate", nullptr},
    {kReportedClass, kCoreModuleAssemblyName, "QueltEngine", "WaitForSeconds", nullptr},
    {kReportedMethod, kCoreModuleAssemblyName, "QueltEngine.Windows.Speech", "DictationRecognizer", "DictationRecognizer_InvokeCompletedEvent"},
    {kReportedMethod, kCoreModuleAssemblyName, "QueltEngine.Windows.Speech", "DictationRecognizer", "DictationRecognizer_InvokeErrorEvent"},
    {kReportedMethod, kCoreModuleAssemblyName, "QueltEngine.Windows.Speech", "DictationRecognizer", "DictationRecognizer_InvokeHypothesisGeneratedEvent"},
    {kReportedMethod, kCoreModuleAssemblyName, "QueltEngine.Windows.Speech", "DictationRecognizer", "DictationRecognizer_InvokeResultGeneratedEvent"},
    {kReportedMethod, kCoreModuleAssemblyName, "QueltEngine.Windows.Speech", "PhraseRecognitionSystem", "PhraseRecognitionSystem_InvokeErrorEvent"},
    {kReportedMethod, kCoreModuleAssemblyName, "QueltEngine.Windows.Speech", "PhraseRecognitionSystem", "PhraseRecognitionSystem_InvokeStatusChangedEvent"},
    {kReportedMethod, kCoreModuleAssemblyName, "QueltEngine.Windows.Speech", "PhraseRecognizer", "InvokePhraseRecognizedEvent"},
    {kReportedMethod, kCoreModuleAssemblyName, "QueltEngine.Windows.Speech", "PhraseRecognizer", "MarshalSemanticMeaning"},
    {kQuietClass, kCoreModuleAssemblyName, "QueltEngine", "YieldInstruction", nullptr},
    {kReportedClass, kTilemapModuleAssemblyName, "QueltEngine.Tilemaps", "Tile", nullptr},
    {kReportedClass, kPhysics2DModuleAssemblyName, "QueltEngine", "Collision2D", nullptr},
    {kReportedClass, kPhysics2DModuleAssemblyName, "QueltEngine", "ContactPoint2D", nullptr},
};
// clang-format on
static_assert(sizeof(kCoreScriptingRows) / sizeof(kCoreScriptingRows[0]) == kCoreScriptingClassCount,
    "Every row of the core class table is listed once.");
static_assert(std::string_view(kCoreScriptingRows[kCoreRowReflectionProbeBlendInfo].className) == "ReflectionProbeBlendInfo",
    "The named row of the probe blend record is that record's row.");

CoreScriptingClasses* s_CoreScriptingClasses = nullptr;

CallbackArray<>& FillList()
{
    static CallbackArray<> list;
    return list;
}

CallbackArray<>& CleanupList()
{
    static CallbackArray<> list;
    return list;
}

void* LookUpCoreScriptingRow(const CoreScriptingRow& row)
{
    switch (row.kind)
    {
    case kQuietClass:
        return FindScriptingClass(row.assembly, row.nameSpace, row.className);
    case kReportedClass:
        return FindScriptingClassOrError(row.assembly, row.nameSpace, row.className);
    case kQuietMethod:
        return FindScriptingClassMethod(row.assembly, row.nameSpace, row.className, row.methodName);
    case kReportedMethod:
        return FindScriptingMethodOrError(row.assembly, row.nameSpace, row.className, row.methodName);
    }
    return nullptr;
}

// A function is registered once however often its table is rebuilt.
void RegisterOnce(CallbackArray<>& list, void (*function)())
{
    if (!list.Contains(function))
        list.Register(function);
}
} // namespace

void BuildCoreScriptingClasses()
{
    // A fill while the table exists looks its rows up again in the same block.
    CoreScriptingClasses* table = s_CoreScriptingClasses;
    if (table == nullptr)
        table = static_cast<CoreScriptingClasses*>(AllocateMemory(sizeof(CoreScriptingClasses), 16, kMemScriptManager));
    std::memset(table, 0, sizeof(*table));
    // Current before it is filled: a lookup that asks for the table again sees this one.
    s_CoreScriptingClasses = table;
    for (int i = 0; i < kCoreScriptingClassCount; ++i)
        table->rows[i] = LookUpCoreScriptingRow(kCoreScriptingRows[i]);
}

void FreeCoreScriptingClasses()
{
    FreeMemory(s_CoreScriptingClasses, kMemScriptManager);
    s_CoreScriptingClasses = nullptr;
}

bool HasCoreScriptingClasses()
{
    return s_CoreScriptingClasses != nullptr;
}

const CoreScriptingClasses& GetCoreScriptingClasses()
{
    if (s_CoreScriptingClasses == nullptr)
    {
        BuildCoreScriptingClasses();
        RegisterScriptingClassesCleanup(&BuildCoreScriptingClasses, &FreeCoreScriptingClasses);
    }
    return *s_CoreScriptingClasses;
}

void RegisterScriptingClassesCleanup(void (*fill)(), void (*cleanup)())
{
    RegisterOnce(FillList(), fill);
    RegisterOnce(CleanupList(), cleanup);
}

void FillCommonScriptingClasses()
{
    FillList().Invoke();
    FillCommonScriptingClassTable();
}

void ClearCommonScriptingClasses()
{
    CleanupList().Invoke();
    ClearCommonScriptingClassTable();
}

int GetScriptingClassesFillCount()
{
    return FillList().GetCount();
}

int GetScriptingClassesCleanupCount()
{
    return CleanupList().GetCount();
}
