#pragma once
// Memory labels: every heap allocation names its use with one of these. The label picks the
// allocator that serves the request and names the use in statistics and out-of-memory reports.
#include <cstdint>

// X(value, Name): the built-in labels in value order. Name is the text the program prints.
#define QUELT_MEMORY_LABELS(X) \
    X(0, TempLabels) \
    X(1, TempAlloc) \
    X(2, TempJobAlloc) \
    X(3, TempOverflow) \
    X(4, TempBackgroundJobAlloc) \
    X(5, RegularLabels) \
    X(6, Default) \
    X(7, Permanent) \
    X(8, Log) \
    X(9, NewDelete) \
    X(10, MallocFree) \
    X(11, Thread) \
    X(12, PVS) \
    X(13, Manager) \
    X(14, DynamicGeometry) \
    X(15, VertexData) \
    X(16, ImmediateGeometry) \
    X(17, Geometry) \
    X(18, BatchedGeometry) \
    X(19, Particles) \
    X(20, Texture) \
    X(21, Shader) \
    X(22, Material) \
    X(23, TextureCache) \
    X(24, GfxDevice) \
    X(25, GfxThread) \
    X(26, Animation) \
    X(27, Audio) \
    X(28, AudioData) \
    X(29, AudioProcessing) \
    X(30, AudioTemp) \
    X(31, FMOD) \
    X(32, FMODStream) \
    X(33, FMODSample) \
    X(34, FMODExtraDSP) \
    X(35, Font) \
    X(36, Physics) \
    X(37, Physics2D) \
    X(38, Serialization) \
    X(39, Input) \
    X(40, IO) \
    X(41, IO2) \
    X(42, ThreadStack) \
    X(43, JobScheduler) \
    X(44, TextAsset) \
    X(45, GarbageCollector) \
    X(46, GLib) \
    X(47, GLibImage) \
    X(48, Mono) \
    X(49, MonoCode) \
    X(50, ScriptingNativeRuntime) \
    X(51, BaseObject) \
    X(52, Resource) \
    X(53, Renderer) \
    X(54, Transform) \
    X(55, File) \
    X(56, Network) \
    X(57, WebCam) \
    X(58, Profiler) \
    X(59, MemoryProfiler) \
    X(60, MemoryProfilerString) \
    X(61, Culling) \
    X(62, Skinning) \
    X(63, Terrain) \
    X(64, TerrainPhysics) \
    X(65, Wind) \
    X(66, Shadow) \
    X(67, STL) \
    X(68, String) \
    X(69, StaticString) \
    X(70, DynamicArray) \
    X(71, HashMap) \
    X(72, UTF16String) \
    X(73, Utility) \
    X(74, Curl) \
    X(75, PoolAlloc) \
    X(76, AI) \
    X(77, TypeTree) \
    X(78, ScriptManager) \
    X(79, Substance) \
    X(80, Sprites) \
    X(81, SpriteAtlas) \
    X(82, GI) \
    X(83, Znet) \
    X(84, ClusterRenderer) \
    X(85, ClusterInput) \
    X(86, Director) \
    X(87, GPUMemory) \
    X(88, CloudService) \
    X(89, WebRequest) \
    X(90, VR) \
    X(91, AR) \
    X(92, SceneManager) \
    X(93, Video) \
    X(94, LazyScriptCache) \
    X(95, Tilemap) \
    X(96, Speech) \
    X(97, SceneLoad) \
    X(98, ManagedAttributeManager) \
    X(99, iOSReplayKit) \
    X(100, NativeArray) \
    X(101, ScreenCapture) \
    X(102, Camera) \
    X(103, Test) \
    X(104, EditorGui) \
    X(105, EditorUtility) \
    X(106, VersionControl) \
    X(107, UndoBuffer) \
    X(108, Undo) \
    X(109, AssetDatabase) \
    X(110, AssetUsage) \
    X(111, StreamingManager) \
    X(112, PreviewImage) \
    X(113, AssetImporter) \
    X(114, RestService) \
    X(115, FBXImporter) \
    X(116, EditorGi) \
    X(117, Yaml) \
    X(118, EditorOnly118) \
    X(119, QueltConnect) \
    X(120, WebViewCallback) \
    X(121, EditorOnly121) \
    X(122, EditorOnly122) \
    X(123, DrivenProperties) \
    X(124, EditorOnly124) \
    X(125, WebSocketClient) \
    X(126, Bootstrap) \
    X(127, PSP2GXMBuffers) \
    X(128, PSP2GXMVertexData) \
    X(129, PS4ShaderUcode) \
    X(130, WinRTTLS) \
    X(131, XboxOneGpuOnionMemory) \
    X(132, XboxOneGpuGarlicMemory) \
    X(133, WiiUMP4) \
    X(134, CafeOSDynLoad) \
    X(135, InvalidAlloc) \
    X(136, SketchUp) \
    X(137, SpatialMapping) \
    X(138, GestureRecognition) \
    X(139, HolographicPersistence) \
    X(140, HolographicSharing) \
    X(141, HolographicAnchors) \
    X(142, AssetReference) \

enum MemLabelIdentifier : int32_t
{
#define QUELT_DECLARE_LABEL(value, name) kMem##name = value,
    QUELT_MEMORY_LABELS(QUELT_DECLARE_LABEL)
#undef QUELT_DECLARE_LABEL
};

/// Number of built-in labels; labels from this value upward belong to custom allocators.
constexpr int32_t kMemLabelCount = 143;
/// The highest label that the manager treats as temporary (TempAlloc .. TempBackgroundJobAlloc).
constexpr MemLabelIdentifier kMemLastTempLabel = kMemTempBackgroundJobAlloc;

/// Name of a label as printed in reports; "Custom" for custom labels. Any thread.
const char* GetLabelName(MemLabelIdentifier label);
