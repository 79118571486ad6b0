#pragma once
// The interfaces behind the module slots of ModuleInterfaces.h. Each optional module derives its
// published object from its interface; the interfaces gain operations as their modules are built,
// and each operation's own body is its do-nothing answer, which the slot's stand-in
// (ModuleInterfaces.cpp) keeps, so a caller never needs to know whether the module is there.
// Threads: as each operation says.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/Containers/StringFwd.h" // core::string, named by the XR device's queries

struct QueltVRTrackedObjectInfo;

template<typename... Arguments>
class CallbackArray; // the XR device's notification lists

template<typename T>
class dynamic_array; // lists the physics and terrain modules fill for the navigation builder

class ApplyLoadedStateQueue;
class Object;
class MovieDataStream;
class ObjectLinkList; // an Animator's users, for the playable director
class PlayableOutput; // the outputs of playable graphs that the animation and audio modules drive
class Component;
class GameObject;
struct SharedMeshGeometry;
class Material; // terrain base-map materials and GI quads, for the GI meta pass
class Mesh;
struct CullingNode; // a camera's terrain scene nodes, which terrain trees join
struct ScriptableCullingParameters; // a camera's culling record, which the terrain module culls with
struct CullingParametersBase;
struct CullingCameraKey; // which camera culls, as the terrain module keeps its renderers by camera
class LODGroupManager; // a camera's LOD evaluation, which terrain trees join with managers of their own
struct CullingNode;
struct Quaternionf;
struct TypeRecord;
struct BehaviourListNode;
struct JobFence;
struct AnimatorPoseRequest;
using AnimatorPoseJobFunction = void (*)(AnimatorPoseRequest* request);
struct ColorRGBAf;
enum MemLabelIdentifier : int32_t;
// The managed runtime's handles, opaque here (the scripting layer's ScriptingObjectPtr and kin).
struct MonoObject;
struct MonoClass;
struct MonoMethod;
// The physics module's types that the vehicles module's operations pass, opaque here.
class Collider;
class KitVehicle;
// The rendering layer's types that the XR device's stereo operations pass, opaque here.
class Matrix4x4f;
class RenderTexture;
struct Rectf;
class TextMeshGenerator; // the text module's cached text meshes, for the immediate-mode GUI
class UTF16String;
struct RenderTextureDescriptor;
// The culling records that the occlusion back end's operations pass, opaque here.
struct CullingOutput;
struct CullingParameters;
struct AABB;
struct IndexList;
struct Vector3f;
struct Vector4f;
struct JobRange;
struct LightFalloffTable;
struct SphereCullingContext;
struct ShadowCasterCullingContext;

/// The root of every module interface.
class ModuleInterface
{
public:
    constexpr ModuleInterface() = default;
    constexpr virtual ~ModuleInterface() = default;
    /// True for a module's own object; false for the do-nothing stand-in of an empty slot. Any thread.
    virtual bool IsModulePresent() const = 0;
};

/// The cloth module, as core code sees it. `cloth` is the Cloth component of a skinned renderer,
/// `renderer` the SkinnedMeshRenderer it simulates. Main thread unless said otherwise.
///
/// The renderer's side keeps its names: BeginSkinPreparation is where a collected renderer's cloth
/// is refreshed for its mesh (the cloth's refresh), SetSkinnedVertices hands over the skinned
/// stream (a set-up also reads the cloth back at once), and CompletePendingResults finishes the
/// cloth job before the renderer's skinning data goes (the job's finish). The physics side follows.
class ClothModuleInterface : public ModuleInterface
{
public:
    /// The cloth scene (made when there is none), or null.
    virtual void* GetClothScene() { return nullptr; }
    /// The physics gravity changed: a cloth scene that exists takes it.
    virtual void SetClothSceneGravity(const Vector3f& gravity) { (void)gravity; }
    /// The cloth's spheres placed again relative to its root.
    virtual void UpdateCollisionSpheres(Object& cloth) { (void)cloth; }
    /// The physics module started: the cloth frame goes into the player loop.
    virtual void StartClothModule() {}
    /// A new physics scene: the cloth scene is forgotten, not released.
    virtual void ForgetClothScene() {}
    /// The physics scene goes: the cloth scene goes first.
    virtual void ReleaseClothScene() {}

    /// The renderer starts preparing the skinned input of `cloth` for this frame.
    virtual void BeginSkinPreparation(Object& cloth, Object& renderer)
    {
        (void)cloth;
        (void)renderer;
    }
    /// The preparation begun by BeginSkinPreparation is over.
    virtual void EndSkinPreparation(Object& cloth) { (void)cloth; }
    /// Hands the deformed vertices of the cloth's renderer to `cloth`: `vertexCount` vertices of
    /// `stride` bytes, positions at `vertices`, normals and tangents inside them or null.
    /// `setUp` marks the initial shape after a mesh change. The data is only valid during the call.
    virtual void SetSkinnedVertices(Object& cloth, const void* vertices, const void* normals, const void* tangents,
        int32_t stride, int32_t vertexCount, bool setUp)
    {
        (void)cloth;
        (void)vertices;
        (void)normals;
        (void)tangents;
        (void)stride;
        (void)vertexCount;
        (void)setUp;
    }
    /// Waits for the cloth's simulation job and uploads the results of every pending renderer.
    virtual void CompletePendingResults(Object& cloth) { (void)cloth; }
    /// The cloth's world bounds after its last step as centre xyz then extent xyz; false without one.
    virtual bool GetWorldBounds(Object& cloth, float outCenterExtent[6])
    {
        (void)cloth;
        (void)outCenterExtent;
        return false;
    }
};

/// The 3D physics module, as core code sees it.
/// One sample of a physics height field: a 16-bit height and two material bytes (the first one's
/// top bit is the tessellation flag).
struct PhysicsHeightFieldSample
{
    int16_t height;
    uint8_t materialIndex0;
    uint8_t materialIndex1;
};

/// What a physics height field is made from: rows along the terrain's x axis, columns along z,
/// `sampleStride` bytes between the records of `samples`.
struct PhysicsHeightFieldDescription
{
    /// The sample format: 16-bit signed height with tessellation flag and material bytes.
    static constexpr int32_t kFormatS16TM = 1;

    uint32_t rows = 0;
    uint32_t columns = 0;
    int32_t format = kFormatS16TM;
    uint32_t sampleStride = 0;
    const PhysicsHeightFieldSample* samples = nullptr;
    float thickness = 0.0f;
    float convexEdgeThreshold = 0.0f;
    uint32_t flags = 0;
};

/// A physics height field, opaque outside the physics module.
struct PhysicsHeightField;
/// A collision mesh of the physics module (a cooked convex hull or triangle mesh), opaque outside it.
struct PhysicsCollisionMesh;

/// Receives each collider a physics query finds. Main thread.
class PhysicsColliderVisitor
{
public:
    virtual void VisitCollider(Component& collider) = 0;

protected:
    ~PhysicsColliderVisitor() = default;
};

/// A collider's shape in world space, as the navigation builder takes it for a build source.
struct PhysicsColliderShape
{
    static constexpr int32_t kMesh = 0;
    static constexpr int32_t kBox = 1;
    static constexpr int32_t kSphere = 2;
    static constexpr int32_t kCapsule = 3;

    Component* collider = nullptr;
    int32_t kind = kBox;
    float position[3] = {0.0f, 0.0f, 0.0f};
    float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f}; // x, y, z, w
    float size[3] = {0.0f, 0.0f, 0.0f};
    /// The collider's mesh for kMesh, else null.
    Object* mesh = nullptr;
};

/// A rigid body's pose and motion, as networking reads and applies it.
struct PhysicsRigidbodyState
{
    float position[3] = {0.0f, 0.0f, 0.0f};
    float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f}; // x, y, z, w
    float velocity[3] = {0.0f, 0.0f, 0.0f};
    float angularVelocity[3] = {0.0f, 0.0f, 0.0f};
};

class PhysicsModuleInterface : public ModuleInterface
{
public:
    /// Hands every collider overlapping the box (centre, half extents, rotation) on `layerMask` to
    /// `visitor`; `queryTriggerInteraction` 0 follows the physics settings, 1 ignores triggers, 2
    /// hits them. The stand-in finds none. Main thread.
    virtual void OverlapBox(const Vector3f& centre, const Vector3f& halfExtents, const Quaternionf& rotation,
        int32_t layerMask, int32_t queryTriggerInteraction, PhysicsColliderVisitor& visitor)
    {
        (void)centre, (void)halfExtents, (void)rotation, (void)layerMask, (void)queryTriggerInteraction, (void)visitor;
    }
    /// The world shape of `collider`: false for null, a component that is no collider, a mesh
    /// collider without a mesh, or a collider kind without such a shape. Main thread.
    virtual bool DescribeColliderShape(Component* collider, PhysicsColliderShape& outShape)
    {
        (void)collider, (void)outShape;
        return false;
    }
    /// Appends the colliders of `gameObject` and of its descendants (as GetComponentsOfType walks
    /// them with `includeInactive`); unless `includeDisabled`, disabled ones are taken out again by
    /// moving the list's last entry into their place. Main thread.
    virtual void GetColliders(GameObject& gameObject, bool includeInactive, bool includeDisabled,
        dynamic_array<Component*>& outColliders)
    {
        (void)gameObject, (void)includeInactive, (void)includeDisabled, (void)outColliders;
    }
    // The body operations take `body` as a Rigidbody; another component changes nothing and
    // answers false or nothing written, as the stand-in does. Main thread.

    /// Puts the body at the state's pose, then gives it the state's velocities (a rotation that is
    /// not unit length is refused as the body's own setter refuses it).
    virtual void SetRigidbodyState(Component& body, const PhysicsRigidbodyState& state) { (void)body, (void)state; }
    virtual bool GetRigidbodyState(Component& body, PhysicsRigidbodyState& outState)
    {
        (void)body, (void)outState;
        return false;
    }
    virtual bool GetRigidbodyVelocity(Component& body, Vector3f& outVelocity)
    {
        (void)body, (void)outVelocity;
        return false;
    }
    /// The physics settings' gravity; false (nothing written) without them.
    virtual bool GetGravity(Vector3f& outGravity)
    {
        (void)outGravity;
        return false;
    }
    virtual bool IsKinematic(Component& body)
    {
        (void)body;
        return false;
    }
    /// The most rows or columns a height field of this module may have; a larger one is refused.
    virtual uint32_t GetMaxHeightFieldSide() const { return UINT32_MAX; }
    /// A new height field made from `description`, or null (no physics module). Main thread.
    virtual PhysicsHeightField* CreateHeightField(const PhysicsHeightFieldDescription& description)
    {
        (void)description;
        return nullptr;
    }
    /// Replaces the samples of `field` from (row, column) on with `description`'s block, without
    /// shrinking its bounds. Main thread.
    virtual void ModifyHeightFieldSamples(PhysicsHeightField* field, int32_t row, int32_t column,
        const PhysicsHeightFieldDescription& description)
    {
        (void)field;
        (void)row;
        (void)column;
        (void)description;
    }
    /// Releases a height field this interface made. Main thread.
    virtual void ReleaseHeightField(PhysicsHeightField* field) { (void)field; }
    /// A new managed Collision, with the managed array of its contact points, filled from the
    /// native collision record that a message with the "Collision" parameter type carries as its
    /// value; null from the stand-in. Main thread.
    virtual MonoObject* CreateManagedCollision(uint64_t collisionRecord)
    {
        (void)collisionRecord;
        return nullptr;
    }
    /// The instance ID of the collider's own physic material (0 for none, for the stand-in and for
    /// a component that is no collider). Main thread.
    virtual int32_t GetColliderMaterial(Component& collider)
    {
        (void)collider;
        return 0;
    }
    /// The instance ID of the mesh a mesh collider names (0 as above). Main thread.
    virtual int32_t GetMeshColliderMesh(Component& collider)
    {
        (void)collider;
        return 0;
    }
    /// A collision mesh cooked from `mesh` (a Mesh) for the mesh to keep: its convex hull
    /// (`convex`) or its triangles, no inflation, no transform, skin width 0; null when cooking
    /// fails or there is no physics module. The caller owns it and hands it back to the release
    /// of its kind. Main thread.
    virtual PhysicsCollisionMesh* CreateMeshCollision(Object& mesh, bool convex)
    {
        (void)mesh, (void)convex;
        return nullptr;
    }
    /// The cooked bytes of `mesh` (a Mesh): its hull (`convex`, inflated with `inflate`) or its
    /// triangles, cooked with the mesh pre-processing word 2 for `firstWordFlag` (else 0).
    /// `outBytes` is left empty when cooking fails or there is no physics module. Main thread.
    virtual void CookPhysicsMeshToBytes(Object& mesh, bool convex, bool inflate, bool firstWordFlag, dynamic_array<uint8_t>& outBytes)
    {
        (void)mesh, (void)convex, (void)inflate, (void)firstWordFlag, (void)outBytes;
    }
    /// A collision mesh made from cooked bytes stored with a mesh (a convex hull for `convex`, else
    /// triangles), for the mesh to keep as it keeps CreateMeshCollision's; null when the bytes are
    /// not a whole cooked mesh of that kind or there is no physics module. The bytes are only read.
    /// Main thread.
    virtual PhysicsCollisionMesh* CreateMeshCollisionFromBytes(bool convex, const uint8_t* data, size_t length)
    {
        (void)convex, (void)data, (void)length;
        return nullptr;
    }
    /// Gives back a triangle / convex collision mesh this interface made (null: nothing). Main thread.
    virtual void ReleaseTriangleMesh(PhysicsCollisionMesh* mesh) { (void)mesh; }
    virtual void ReleaseConvexMesh(PhysicsCollisionMesh* mesh) { (void)mesh; }
    /// Pushes pending Transform changes to the physics world while automatic synchronisation is
    /// on (before a reader of physics poses). Main thread.
    virtual void AutoSyncTransforms() {}
    /// The physics settings' automatic synchronisation, which a caller may turn off around a
    /// batch of Transform writes and back on afterwards; false without them. Main thread.
    virtual bool GetAutoSyncTransforms() { return false; }
    virtual void SetAutoSyncTransforms(bool on) { (void)on; }
};

/// The text rendering module, as core code sees it: text meshes generated and measured for the
/// immediate-mode GUI. `font` is a Font and must not be null. Main thread.
class TextRenderingModuleInterface : public ModuleInterface
{
public:
    /// The cached generator of a text with these settings (`color` as packed RGBA); null without
    /// the module or without any font to draw with.
    virtual TextMeshGenerator* GetTextMeshGenerator(const UTF16String& text, Object& font, int32_t anchor, int32_t alignment,
        bool richText, bool pixelCorrect, float wrapWidth, float tabSize, float lineSpacing, float pixelsPerPoint,
        uint32_t color, int32_t fontSize, int32_t fontStyle)
    {
        (void)text, (void)font, (void)anchor, (void)alignment, (void)richText, (void)pixelCorrect, (void)wrapWidth;
        (void)tabSize, (void)lineSpacing, (void)pixelsPerPoint, (void)color, (void)fontSize, (void)fontStyle;
        return nullptr;
    }
    /// The cursor of character `charIndex` of the generator's text in the screen rectangle
    /// (x, y, width, height); (0, 0) without the module.
    virtual void GetCursorPosition(const TextMeshGenerator& generator, const Rectf& screen, int32_t charIndex, float& outX, float& outY)
    {
        (void)generator, (void)screen, (void)charIndex;
        outX = 0.0f;
        outY = 0.0f;
    }
    /// The character nearest to the point (x, y) of the screen rectangle; -1 without the module.
    virtual int32_t GetCursorIndexAtPosition(const TextMeshGenerator& generator, const Rectf& screen, float x, float y)
    {
        (void)generator, (void)screen, (void)x, (void)y;
        return -1;
    }
    /// Frees every cached generator.
    virtual void FlushTextMeshGenerators() {}
    /// The laid-out rectangle of a generator's text (its width and height are the text's size).
    virtual void GetTextMeshGeneratorRect(const TextMeshGenerator& generator, float& x, float& y, float& width, float& height)
    {
        (void)generator;
        x = y = width = height = 0.0f;
    }
    /// The mesh a generator holds; null without the module.
    virtual Mesh* GetTextMeshGeneratorMesh(const TextMeshGenerator& generator)
    {
        (void)generator;
        return nullptr;
    }
    /// A font's "m_LineSpacing", "m_FontSize" and the instance ID of its glyph texture; false
    /// without the module.
    virtual bool GetFontMetrics(Object& font, float& lineSpacing, int32_t& fontSize, int32_t& textureID)
    {
        (void)font;
        lineSpacing = 0.0f;
        fontSize = 0;
        textureID = 0;
        return false;
    }
    /// How many units of `text` fit into `width` (-1: one has no advance); 0 without the module.
    virtual int32_t GetCharacterCountFittingWidth(Object& font, const UTF16String& text, int32_t size, int32_t style, float width)
    {
        (void)font, (void)text, (void)size, (void)style, (void)width;
        return 0;
    }
};

/// The screen capture module, as core code sees it. Main thread.
class ScreenCaptureModuleInterface : public ModuleInterface
{
public:
    /// Whether a screenshot request waits for the end of the frame.
    virtual bool IsScreenshotPending() const { return false; }
    /// Captures the pending request and starts writing it.
    virtual void CapturePendingScreenshot() {}
    /// Remembers a request of the scripts (path as given, super size as given).
    virtual void RequestScreenshot(const char* path, int32_t superSize)
    {
        (void)path;
        (void)superSize;
    }
};

/// The slot no module of the player fills, as core code sees it.
class UnassignedModuleInterface : public ModuleInterface
{
};

/// The per-behaviour record the immediate-mode GUI module keeps between a behaviour's OnGUI passes;
/// the behaviour makes it on first need and frees it, the module alone reads and writes it.
struct ObjectGUIState;

/// The immediate-mode GUI module, as core code sees it. Main thread.
class IMGUIModuleInterface : public ModuleInterface
{
public:
    /// The GUI target mask of a script class's OnGUI (null: a behaviour without a script cache).
    virtual int32_t GetGUITargetMask(MonoClass* scriptClass) const
    {
        (void)scriptClass;
        return 1;
    }
    /// Links a behaviour's OnGUI node into the module's list of behaviours whose OnGUI it runs; the
    /// module later calls the behaviour's DoGUI. The behaviour unlinks the node when it leaves.
    virtual void AddOnGUIBehaviour(BehaviourListNode& node) { (void)node; }
    /// Runs one OnGUI pass of `onGUI` on the behaviour of `instanceID`; `first` to `third` are the
    /// values the module handed to DoGUI. The pass's result (0 from the stand-in).
    virtual int32_t CallOnGUI(int32_t third, ObjectGUIState& state, int32_t first, int32_t second, MonoMethod* onGUI,
        int32_t instanceID)
    {
        (void)third;
        (void)state;
        (void)first;
        (void)second;
        (void)onGUI;
        (void)instanceID;
        return 0;
    }
    /// The developer console of the GUI module; without the module there is none to clear or show,
    /// and it is never visible.
    virtual void ClearDeveloperConsole() {}
    virtual void SetDeveloperConsoleVisible(bool visible) { (void)visible; }
    virtual bool GetDeveloperConsoleVisible() const { return false; }
};

/// The multiplayer transport manager, as core code sees it.
class MultiplayerTransport : public ModuleInterface
{
};

/// The occlusion culling back end, as core code sees it: it loads baked visibility data, runs the
/// camera queries split over jobs, tests boxes and spheres against their results and keeps the
/// portal bits. It holds no state: every object it hands out is the caller's, passed back in later
/// calls and released through the matching operation. Without a back end every answer is "no
/// occlusion": no data loads, so every registry node is dynamic and no portal state exists.
/// Loading, portals and visibility objects: main thread; queries and tests: job workers, many at
/// once, each on its own outputs.
class OcclusionCullingInterface : public ModuleInterface
{
public:
    /// The back end's own copy of the blob, or null (null pointer, size 0, or a refused blob).
    virtual const void* LoadOcclusionData(const void* blob, int32_t size)
    {
        (void)blob;
        (void)size;
        return nullptr;
    }
    /// Releases loaded data (null is ignored).
    virtual void UnloadOcclusionData(const void* data) { (void)data; }
    /// The blob's size as recorded in it: that many bytes of the loaded data can be stored again.
    virtual int32_t GetOcclusionDataSize(const void* data) const
    {
        (void)data;
        return 0;
    }
    /// Number of objects in `data`; static registry node i belongs to object i.
    virtual int32_t GetObjectCount(const void* data) const
    {
        (void)data;
        return 0;
    }
    /// The object's bake-time renderer index (portals are numbered after all renderers);
    /// 0xFFFFFFFF when the data carries no user indices.
    virtual uint32_t GetObjectUserIndex(const void* data, int32_t objectIndex) const
    {
        (void)data;
        (void)objectIndex;
        return 0xFFFFFFFFu;
    }
    /// A light's shadow culling buffer (53248 bytes, "TempJobAlloc"), or null.
    virtual void* CreateShadowCullingBuffer() { return nullptr; }
    /// Frees a shadow culling buffer under "TempJobAlloc" (null is ignored). Any thread.
    virtual void FreeShadowCullingBuffer(void* buffer) { (void)buffer; }
    /// The occlusion buffer of a visibility object, against which bounds are tested.
    virtual const void* GetOcclusionBuffer(const void* visibility) const
    {
        (void)visibility;
        return nullptr;
    }
    /// A view's visibility object over `data`: its visible-object list writes into `objectBuffer`
    /// (one int32 per data object; null: an own buffer), all under `label`. Null when none.
    virtual void* CreateVisibility(const void* data, int32_t* objectBuffer, MemLabelIdentifier label)
    {
        (void)data;
        (void)objectBuffer;
        (void)label;
        return nullptr;
    }
    /// Frees a visibility object (null is ignored), its object buffer only when asked. Any thread.
    virtual void DestroyVisibility(void* visibility, bool freeObjectBuffer, MemLabelIdentifier label)
    {
        (void)visibility;
        (void)freeObjectBuffer;
        (void)label;
    }
    /// Sets (open) or clears portal bit `portalIndex`; an index outside the data's portals reports
    /// "Invalid portal index". Nothing for null data or state.
    virtual void SetPortalOpen(const void* data, void* portalState, int32_t portalIndex, bool open)
    {
        (void)data;
        (void)portalState;
        (void)portalIndex;
        (void)open;
    }
    /// The portal bit array of `data` (one bit per portal, 1 = open, "Culling"; the caller frees
    /// it), binding the loaded scenes' portals to their indices; null when no portal takes part.
    virtual void* CreatePortalState(const void* data)
    {
        (void)data;
        return nullptr;
    }
    /// Narrows a range of the context's sphere indices to those the view may see: the flagged
    /// survivors of the cluster test first, then the unflagged visible ones.
    virtual void TestSphereRangeVisibility(const SphereCullingContext& context, JobRange& range)
    {
        (void)context;
        (void)range;
    }
    /// Writes the range's shadow casters that can cast a visible shadow from range.m_Start of
    /// the context's output array; returns their number.
    virtual int32_t CullShadowCasterRange(const ShadowCasterCullingContext& context, const JobRange& range,
        int32_t jobIndex)
    {
        (void)context;
        (void)range;
        (void)jobIndex;
        return 0;
    }
    /// Unites the visible objects and clusters of `visibilities` into the first one (first-seen
    /// order) and sets the view's static list size to their number.
    virtual void MergeVisibility(CullingOutput& output, const void* data, void* const* visibilities, int32_t count)
    {
        (void)output;
        (void)data;
        (void)visibilities;
        (void)count;
    }
    /// This job's share of the camera query into `visibility`; true when the query could not be
    /// completed (the view then culls without occlusion).
    virtual bool QueryCameraVisibility(void* visibility, const CullingParameters& parameters, int32_t flags,
        int32_t jobIndex, int32_t jobCount)
    {
        (void)visibility;
        (void)parameters;
        (void)flags;
        (void)jobIndex;
        (void)jobCount;
        return true;
    }
    /// Fills a light's shadow culling buffer from what the view sees; `receiverBoxes` holds
    /// `boxCount` min and max pairs. Returns a status that callers may ignore.
    virtual int32_t PrepareShadowCulling(void* shadowBuffer, const void* visibility, const CullingParameters& parameters,
        const float lightVector[3], const Vector3f* receiverBoxes, int32_t boxCount)
    {
        (void)shadowBuffer;
        (void)visibility;
        (void)parameters;
        (void)lightVector;
        (void)receiverBoxes;
        (void)boxCount;
        return 0;
    }
    /// Keeps, in order and at the front of `indices`, those whose bounds the occlusion buffer does
    /// not hide, and sets `count` to their number.
    virtual void TestBoundsVisibility(const AABB* bounds, const void* occlusionBuffer, int32_t* indices,
        int32_t& count) const
    {
        (void)bounds;
        (void)occlusionBuffer;
        (void)indices;
        (void)count;
    }
    /// For i in [first, end): sets the `mask` bits of flags[i] when sphere i is not hidden, clears
    /// them when it is hidden and `clearHidden` is set.
    virtual void TestSphereVisibilityFlags(const Vector4f* spheres, const void* occlusionBuffer, int32_t first,
        int32_t end, uint8_t* flags, uint8_t mask, bool clearHidden) const
    {
        (void)spheres;
        (void)occlusionBuffer;
        (void)first;
        (void)end;
        (void)flags;
        (void)mask;
        (void)clearHidden;
    }
};

/// The global illumination runtime manager, as core code sees it, with the debug visualisation's
/// state that exists beside it. Main thread.
class GIRuntimeManager : public ModuleInterface
{
public:
    /// Rebuilds the GI materials of the renderer with that instance ID (after a script changed its
    /// materials); nothing from the stand-in. Main thread.
    virtual void UpdateGIMaterialsForRenderer(int32_t rendererInstanceID) { (void)rendererInstanceID; }
    /// The same for the rectangle (x, y, width, height, in 0..1 of the terrain's size) of the terrain
    /// with that instance ID (after a script painted it). Main thread.
    virtual void UpdateGIMaterialsForTerrain(int32_t terrainInstanceID, float x, float y, float width, float height)
    {
        (void)terrainInstanceID, (void)x, (void)y, (void)width, (void)height;
    }
    /// Whether every GI system has converged.
    virtual bool IsConverged() const { return false; }
    /// The runtime's default light falloff table (no reference added); null from the stand-in,
    /// which leaves lights on the light manager's own default table.
    virtual LightFalloffTable* GetDefaultLightFalloffTable() const { return nullptr; }
    /// Whether the GI output textures are half float (format 22) rather than 8-bit encoded.
    virtual bool IsRealtimeGIOutputHalfFloat() const { return false; }
    /// A scene's lightmap data were merged or tagged after its load (load mode 0 to 5). Main thread.
    virtual void OnSceneLoaded(int32_t sceneHandle, int32_t loadMode) { (void)sceneHandle, (void)loadMode; }
    /// Brings the loaded systems in line with the current scene mapping after a scene's systems
    /// left it, and republishes the real-time lightmap textures. Main thread.
    virtual void SyncWithSceneMapping(int32_t sceneHandle, bool perScene, const char* path, bool skipProbeSets)
    {
        (void)sceneHandle, (void)perScene, (void)path, (void)skipProbeSets;
    }
    virtual bool GetSynchronousMode() const { return false; }
    virtual void SetSynchronousMode(bool synchronous) { (void)synchronous; }
    /// Forgets the cached environment, so that the next GI update sends it again.
    virtual void UpdateEnvironment() {}
    /// The emissive colour of a renderer's GI systems (renderer null: none).
    virtual void SetEmissive(Object* renderer, const ColorRGBAf& color) { (void)renderer, (void)color; }
    /// Texels along each edge of an environment face; the environment data holds 24 floats per
    /// texel of the six faces together.
    virtual int32_t GetEnvironmentFaceResolution() const { return 0; }
    /// Takes a copy of the environment samples (none clears them); false when memory ran out.
    virtual bool SetEnvironmentData(const float* samples, int32_t count)
    {
        (void)samples, (void)count;
        return true;
    }
    virtual void ResetRuntimeInputTextures() {}
    virtual void RefreshSystemInputs() {}

    /// Whether the debug visualisation's state exists; every debug operation below is only called
    /// while it does.
    virtual bool HasDebugVisualisation() const { return false; }
    /// The displayed texture type.
    virtual int32_t GetDebugTextureType() const { return 0; }
    virtual void SetDebugTextureType(int32_t type) { (void)type; }
    /// Moves the cycling selection by `skip` systems or instances (negative: backwards).
    virtual void CycleSkipSystems(int32_t skip) { (void)skip; }
    virtual void CycleSkipInstances(int32_t skip) { (void)skip; }
    /// Clears the cycling selection.
    virtual void ResetDebugCycle() {}
    virtual bool GetDebugCycleMode() const { return false; }
    /// Cycling on or off; a change resets the selection.
    virtual void SetDebugCycleMode(bool on) { (void)on; }
    virtual bool GetDebugCyclePaused() const { return false; }
    virtual void SetDebugCyclePaused(bool paused) { (void)paused; }
    /// Draws the debug view over the camera image just rendered (the selected object's box and its
    /// GI texture); nothing from the stand-in. Camera rendering calls it after its image effects.
    /// Main thread, inside the frame.
    virtual void DrawDebugVisualisation() {}
};

/// The particle system module, as core code sees it.
class ParticleSystemModuleInterface : public ModuleInterface
{
public:
    /// Finishes every particle system's pending update: the cameras call it before they render.
    virtual void SyncAllParticleSystems() {}
};

/// The audio module's DSP filter that runs a script behaviour's OnAudioFilterRead; opaque outside it.
class ScriptAudioFilter;

/// The audio module, as core code sees it. The operations keep the module's slot order (the pause
/// flags, the audio passes, the mixer clock, the video textures, the download assets, the script
/// filters, the output devices); the player's own additions follow them. Each base body is the
/// answer without the audio module. Main thread.
class AudioModuleInterface : public ModuleInterface
{
public:
    /// The listener's pause (the first of the two pause flags). A change updates the pause
    /// bookkeeping and every source's pause state; setting the current value touches nothing.
    virtual void SetPause(bool paused) { (void)paused; }
    /// The player's pause (the second flag), as the player's pause state hands it on; the same rules.
    virtual void SetPausedByPlayer(bool paused) { (void)paused; }
    /// The audio manager's pass over its sources and listeners, once per fixed step.
    virtual void FixedUpdate() {}
    /// The per-frame audio update: the manager (and through it every mixer), then the sound manager.
    virtual void Update() {}

    // The mixer's clock, which playable graphs of the audio update mode follow; each reads 0 while
    // the mixer is not running.

    /// The mixer's sample clock.
    virtual uint64_t GetMixerClock() const { return 0; }
    /// The mixer's output rate in samples per second.
    virtual uint32_t GetMixerOutputRate() const { return 0; }
    /// The mixer's buffer length in samples.
    virtual uint32_t GetMixerBufferLength() const { return 0; }

    // Every live video texture (movie and webcam), in the order they were listed.

    /// Stops each, then releases and uploads its device texture again (after the device was reset).
    virtual void StopAndReloadVideoTextures() {}
    /// The once-per-frame update of the playing ones.
    virtual void UpdateVideoTextures() {}
    virtual void PauseVideoTextures() {}
    /// The two hooks of every video texture (empty in every kind the player has).
    virtual void CallFirstVideoTextureHook() {}
    virtual void CallSecondVideoTextureHook() {}

    // Assets over a download that is still arriving.

    /// A new MovieTexture (with an instance ID, reset and started on the stream) that takes over
    /// the caller's reference to the stream; null, the caller keeping its reference, when refused.
    virtual Object* CreateMovieTextureFromStream(MovieDataStream& stream)
    {
        (void)stream;
        return nullptr;
    }
    /// A new AudioClip (with an instance ID, reset) reading its bytes from the stream, which it
    /// takes a reference of its own to when it keeps it; typed by `audioType` or, when 0, by the
    /// URL's extension; played as it arrives with `streamed`, kept compressed with `compressed`.
    /// Null (no clip left behind) when the clip refuses the stream.
    virtual Object* CreateAudioClipFromStream(MovieDataStream& stream, const char* url, bool streamed, bool compressed,
        int32_t audioType)
    {
        (void)stream;
        (void)url;
        (void)streamed;
        (void)compressed;
        (void)audioType;
        return nullptr;
    }
    /// True when the file name's extension gives a known audio type that is not MPEG (mp2, mp3).
    virtual bool IsStreamableAudioFile(const char* fileName) const
    {
        (void)fileName;
        return false;
    }

    // A script behaviour with an OnAudioFilterRead method acts as a filter.

    /// The filter of a handle just made by CreateScriptFilter; null for none.
    virtual ScriptAudioFilter* GetCreatedScriptFilter(uint64_t handle)
    {
        (void)handle;
        return nullptr;
    }
    /// The handle of a new filter that calls `behaviour`'s OnAudioFilterRead; 0 for none.
    virtual uint64_t CreateScriptFilter(Object& behaviour)
    {
        (void)behaviour;
        return 0;
    }
    /// Frees the filter of the handle; 0 (none was made) does nothing.
    virtual void ReleaseScriptFilter(uint64_t handle) { (void)handle; }
    /// The filter of an existing handle; null for none.
    virtual ScriptAudioFilter* GetScriptFilter(uint64_t handle)
    {
        (void)handle;
        return nullptr;
    }
    /// True bypasses the filter (its behaviour left its managers), false lets it run again.
    virtual void SetScriptFilterBypass(ScriptAudioFilter& filter, bool bypass)
    {
        (void)filter;
        (void)bypass;
    }

    // The audio settings and the output devices.

    /// Applies the audio manager's settings again, as its loaded state of `mode` would.
    virtual void ReapplyAudioSettings(int32_t mode) { (void)mode; }
    /// Makes the output driver with the 16-byte identifier active (null or all zeros: driver 0,
    /// forgetting the remembered one); false when it cannot.
    virtual bool SetActiveOutputDriver(const uint8_t* identifier)
    {
        (void)identifier;
        return false;
    }
    /// Remembers the 16-byte identifier as the preferred output driver (null forgets it), which a
    /// change of the device list selects again.
    virtual void SetPreferredOutputDriver(const uint8_t* identifier) { (void)identifier; }
    /// The number of output drivers of the sound system; 0 while it is not created.
    virtual int GetOutputDriverCount() const { return 0; }
    /// True when audio is switched off for the run (or there is no audio manager).
    virtual bool IsAudioDisabled() const { return false; }

    /// Makes the AudioSource of the instance ID the target of an audio output of a playable graph
    /// (0: none).
    virtual void SetAudioOutputTarget(PlayableOutput& output, int32_t audioSourceInstanceID)
    {
        (void)output;
        (void)audioSourceInstanceID;
    }
    /// Selects the input device with the 16-byte identifier (null: the default).
    virtual void SelectInputDevice(const uint8_t* identifier) { (void)identifier; }
};

class CustomFloatPropertyBinding;

/// A curve bound through a custom binding: what the binding's value operations work on.
struct CustomBoundCurve
{
    /// The object the curve drives.
    Object* target = nullptr;
    /// The bound attribute, as BindValue left it.
    uint32_t attribute = 0;
    /// The number the binding is registered under.
    int32_t customType = 0;
    const CustomFloatPropertyBinding* binding = nullptr;
};

/// A property that animation curves can drive on the objects of one class (float curves or
/// object-reference curves), handed to the animation module by the class that owns it. The
/// module turns a curve's path into an attribute (GenerateBinding), binds it to a target
/// (BindValue), then reads and writes through the value operations. The operations are in the
/// module's slot order. Main thread.
class CustomFloatPropertyBinding
{
public:
    virtual ~CustomFloatPropertyBinding() = default;
    /// The float the curve drives; 0 for a binding without floats.
    virtual float GetFloatValue(const CustomBoundCurve& curve) const
    {
        (void)curve;
        return 0.0f;
    }
    virtual void SetFloatValue(const CustomBoundCurve& curve, float value) const
    {
        (void)curve;
        (void)value;
    }
    /// Writes an object reference (an instance ID); nothing for a binding without references.
    virtual void SetPPtrValue(const CustomBoundCurve& curve, int32_t instanceID) const
    {
        (void)curve;
        (void)instanceID;
    }
    /// The object reference the curve drives; 0 for a binding without references.
    virtual int32_t GetPPtrValue(const CustomBoundCurve& curve) const
    {
        (void)curve;
        return 0;
    }
    /// True, with `attribute` written, when the binding handles `path` for that kind of curve.
    virtual bool GenerateBinding(const char* path, bool isPPtrCurve, uint32_t& attribute) const = 0;
    /// The type of the value bound for `attribute` on `target`, with what the value operations
    /// need written into `curve`; null when it cannot bind.
    virtual const TypeRecord* BindValue(Object& target, uint32_t attribute, CustomBoundCurve& curve) const = 0;
    /// The name the binding knows `attribute` by; "" when it keeps no names.
    virtual const char* GetAttributeName(uint32_t attribute) const
    {
        (void)attribute;
        return "";
    }
    /// The name of the attribute `curve` is bound to; "" when the binding keeps no names.
    virtual const char* GetBoundAttributeName(const CustomBoundCurve& curve) const
    {
        (void)curve;
        return "";
    }
};

/// Where a field path leads in a scripted playable's managed object.
struct ResolvedScriptedField
{
    /// The runtime's type code of the field.
    int32_t typeCode = 0;
    /// Bytes from the start of the managed object (its header included).
    int32_t offset = 0;
    int32_t reserved = 0;
};

/// Resolves a dotted field path on a managed object; true only for a boolean, single or double
/// field. The scripted playables' code owns it (`ResolveScriptedField`).
using ScriptedFieldResolver = bool (*)(const char* path, MonoObject* object, ResolvedScriptedField& field);

/// The fields of a scripted playable's managed object that one clip drives, as the animation
/// module built them; the playable evaluates them at its own time every frame. Main thread.
class AnimatedFieldCurveListInterface
{
public:
    virtual ~AnimatedFieldCurveListInterface() = default;
    virtual void Evaluate(MonoObject* object, float time) = 0;
};

/// The animation module, as core code sees it.
class AnimationModuleInterface : public ModuleInterface
{
public:
    /// Takes `binding` for the objects of `type` under `bindingIdentifier`; the owner keeps it alive
    /// until it withdraws it. The stand-in of an empty slot ignores it. Main thread, class
    /// initialisation.
    virtual void RegisterCustomFloatPropertyBinding(const TypeRecord& type, int32_t bindingIdentifier,
        CustomFloatPropertyBinding* binding)
    {
        (void)type;
        (void)bindingIdentifier;
        (void)binding;
    }
    /// Forgets the binding registered for `type` under `bindingIdentifier`, before its owner frees
    /// it. Main thread, class clean-up.
    virtual void UnregisterCustomFloatPropertyBinding(const TypeRecord& type, int32_t bindingIdentifier)
    {
        (void)type;
        (void)bindingIdentifier;
    }
    /// Makes `binder` the curve binder of slot `slot` (the customType that selects it, 20 to 30)
    /// for the objects of `type`; the same registry as the float-property bindings. Main thread,
    /// module start-up.
    virtual void RegisterCustomCurveBinder(const TypeRecord& type, int32_t slot, CustomFloatPropertyBinding* binder)
    {
        (void)type;
        (void)slot;
        (void)binder;
    }

    // The animated script fields of scripted playables (main thread). A playable destroys its old
    // object before it asks for a new one, and when it lets its managed instance go.

    /// The fields of `object` the float curves of `clip` (an AnimationClip) drive, resolved by
    /// `resolve`; null without a clip, and with the stand-in.
    virtual AnimatedFieldCurveListInterface* CreateAnimatedProperties(Object* clip, MonoObject* object,
        ScriptedFieldResolver resolve)
    {
        (void)clip;
        (void)object;
        (void)resolve;
        return nullptr;
    }
    /// Destroys `*properties` (null does nothing) and sets the pointer to null.
    virtual void DestroyAnimatedProperties(AnimatedFieldCurveListInterface*& properties) { properties = nullptr; }

    // The skeletons of Animators, for skinned renderers whose bones are not Transforms. An Animator
    // fires object event 3 when it clears its own bindings; a bound renderer listens for it.

    /// The Animator component on `gameObject`; null without one. Main thread.
    virtual Object* GetAnimatorOf(Object& gameObject)
    {
        (void)gameObject;
        return nullptr;
    }
    /// Maps `count` bone name hashes to skeleton indices of `animator` into `out`. False with `out`
    /// untouched for an Animator that keeps its transform hierarchy or has no avatar skeleton;
    /// otherwise the entries up to the first hash the skeleton lacks are written, that one as
    /// 0xFFFF, the later ones left as they were, and the answer is false (true when all were
    /// found, an empty list included). Main thread.
    virtual bool MapNameHashesToSkeletonIndices(Object& animator, const uint32_t* hashes, int32_t count, uint16_t* out)
    {
        (void)animator;
        (void)hashes;
        (void)count;
        (void)out;
        return false;
    }
    /// The job that reads a pose request; null when the module has none. Any thread.
    virtual AnimatorPoseJobFunction GetPoseJobFunction() { return nullptr; }
    /// The Animator's own job fence record, which a pose reader may replace with its own fence so
    /// the next evaluation waits for it; null without one. Main thread.
    virtual JobFence* GetAnimatorJobFence(Object& animator)
    {
        (void)animator;
        return nullptr;
    }
    /// Fills the request's matrices before returning; false (nothing written) without a provider.
    /// Any thread.
    virtual bool ProvideSkinMatrices(AnimatorPoseRequest& request)
    {
        (void)request;
        return false;
    }

    // The animation outputs of playable graphs (main thread).

    /// Makes `animator` the target of an animation output (null: none).
    virtual void SetAnimationOutputTarget(PlayableOutput& output, Object* animator)
    {
        (void)output;
        (void)animator;
    }
    /// The list an Animator keeps of the objects that use it, which hear of the clips it loses;
    /// null for what is no Animator and with the stand-in.
    virtual ObjectLinkList* GetAnimatorUserList(Object& animator)
    {
        (void)animator;
        return nullptr;
    }
};

/// The vehicles module, as core code sees it: the kit vehicles it builds for the rigid bodies that
/// carry wheels, which the physics module tells of its start, its scene, its steps and of bodies
/// and shapes changing. The stand-in has no vehicle. Main thread.
class VehiclesModuleInterface : public ModuleInterface
{
public:
    /// True while some vehicle exists or waits for its set-up: the physics step then runs even
    /// without a moving body.
    virtual bool HasVehicles() const { return false; }
    /// Just before `collider` releases its kit shape: wheels standing on it are in the air.
    virtual void OnShapeDestroyed(Collider& collider) { (void)collider; }
    /// Each simulated step, before the kit scene simulates `dt` seconds: the suspension rays and
    /// the vehicles' update.
    virtual void UpdateVehicles(float dt) { (void)dt; }
    /// After every change of the mass of the body that carries `vehicle`.
    virtual void UpdateSprungMasses(KitVehicle& vehicle, float mass) { (void)vehicle, (void)mass; }
    /// The wheel in `slot` of `vehicle`: null for a free slot and for one past the vehicle's slots.
    virtual Collider* GetWheelCollider(KitVehicle& vehicle, uint32_t slot)
    {
        (void)vehicle, (void)slot;
        return nullptr;
    }
    /// The vehicle of index `index` is set up again before the next update (a collider attached a
    /// shape to its body, or the body's kit actor was rebuilt).
    virtual void FlagVehicleDirty(uint32_t index) { (void)index; }
    /// Physics start-up, once the kit scene exists.
    virtual void InitVehicleSDK() {}
    /// The end of the physics scene's creation.
    virtual void CreateSceneResources() {}
    /// The physics scene's destruction, before the scene goes.
    virtual void ReleaseSceneResources() {}
    /// Physics shutdown, after the scene went.
    virtual void CloseVehicleSDK() {}
};

/// The loaded XR device, as core code sees it.
class VRDeviceInterface : public ModuleInterface
{
public:
    /// True when the device paces the frames itself, so the player's frame limiter stays out.
    /// Main thread.
    virtual bool PacesFramesItself() const { return false; }
    /// True when the device presents the rendered frame itself instead of the graphics device.
    /// Main thread.
    virtual bool PresentsFrameItself() const { return false; }

    // Stereo rendering. `camera` is the Camera asking; eye 0 is the left eye, 1 the right and 2
    // the combined eye between them. The stand-in is an inactive device: every query answers
    // false, 0 or null and writes nothing. Main thread.

    /// True while the device is active and gives the cameras stereo output.
    virtual bool IsActive() const { return false; }
    /// True when the device is active and its rendering is switched on this frame.
    virtual bool IsRendering() const { return false; }
    /// True between the device's begin and end of a stereo frame.
    virtual bool IsFrameActive() const { return false; }
    /// The vertical field of view, in degrees, that the device imposes on stereo cameras.
    virtual float GetFieldOfView() const { return 0.0f; }
    /// True when the device has an eye separation of its own (GetStereoSeparation answers it).
    virtual bool HasStereoSeparation() const { return false; }
    virtual float GetStereoSeparation() const { return 0.0f; }
    /// The world-to-eye view matrix of `camera` for `eye`; false (nothing written) without one.
    virtual bool GetEyeViewMatrix(const Object& camera, int32_t eye, Matrix4x4f& out) const
    {
        (void)camera;
        (void)eye;
        (void)out;
        return false;
    }
    /// The projection of `camera` for `eye`; false (nothing written) without one.
    virtual bool GetEyeProjectionMatrix(const Object& camera, int32_t eye, Matrix4x4f& out) const
    {
        (void)camera;
        (void)eye;
        (void)out;
        return false;
    }
    /// The single-pass stereo mode: 0 one pass per eye, 1 side by side, 2 instanced, 3 multi-view.
    virtual int32_t GetSinglePassStereoMode() const { return 0; }
    virtual int32_t GetEyeTextureWidth() const { return 0; }
    virtual int32_t GetEyeTextureHeight() const { return 0; }
    /// The description of the eye textures; false (nothing written) when the device has none.
    virtual bool GetEyeTextureDescriptor(RenderTextureDescriptor& out) const
    {
        (void)out;
        return false;
    }
    /// The render-texture format of the eye textures; false (nothing written) when there are none.
    virtual bool GetEyeTextureFormat(int32_t& format) const
    {
        (void)format;
        return false;
    }
    /// The eye texture of `eye` (0 or 1), or null.
    virtual RenderTexture* GetEyeTexture(int32_t eye) const
    {
        (void)eye;
        return nullptr;
    }
    /// True when the sky is drawn for a stereo camera as for a mono one (the sky's own infinite
    /// projection); false keeps each eye's projection and fits the sky inside the far plane.
    virtual bool QuerySkyboxMono() const { return false; }
    /// True when the eye textures cannot be multisampled directly, so a multisampled stack renders
    /// into intermediate textures that are resolved into them.
    virtual bool NeedsMultisampleResolve() const { return false; }
    /// The viewport rect (0..1) the device asks of a camera; `kind` 1 is the eye-texture viewport.
    /// False (nothing written) when the device asks none.
    virtual bool GetViewportRect(int32_t kind, Rectf& out) const
    {
        (void)kind;
        (void)out;
        return false;
    }
    /// The region of the eye texture that `eye` uses, as scale (x, y) and offset (z, w) of texture
    /// coordinates; false (nothing written) when the eye uses the whole texture.
    virtual bool GetEyeTextureScaleOffset(int32_t eye, float out[4]) const
    {
        (void)eye;
        (void)out;
        return false;
    }
    /// A stereo render of `camera` begins: once for both eyes (`singleCull`) or culled per eye.
    virtual void BeginStereoRender(Object& camera, bool singleCull)
    {
        (void)camera;
        (void)singleCull;
    }
    /// One view and projection whose frustum covers both eyes of `camera`, for a single cull;
    /// false (nothing written) when the device has none.
    virtual bool GetCullingMatrices(const Object& camera, Matrix4x4f& view, Matrix4x4f& projection) const
    {
        (void)camera;
        (void)view;
        (void)projection;
        return false;
    }
    /// The viewport (0..1) and aspect that `camera`, whose own rect is `cameraRect`, renders its
    /// eyes with; `excludeLeftEye` when the left eye is not drawn. False (nothing written) when the
    /// device leaves the camera's rect and aspect alone.
    virtual bool GetEyeViewportAndAspect(const Object& camera, const Rectf& cameraRect, bool excludeLeftEye,
        Rectf& viewport, float& aspect) const
    {
        (void)camera;
        (void)cameraRect;
        (void)excludeLeftEye;
        (void)viewport;
        (void)aspect;
        return false;
    }
    /// `camera` starts drawing `eye`.
    virtual void BeginEye(Object& camera, int32_t eye)
    {
        (void)camera;
        (void)eye;
    }
    /// `camera` finished `eye`; `rendered` is the eye renderer's answer.
    virtual void EndEye(Object& camera, int32_t eye, bool rendered)
    {
        (void)camera;
        (void)eye;
        (void)rendered;
    }
    /// True when a camera drawing only one eye into a partial target may still be culled once.
    virtual bool CanCullSingleEyeForPartialTarget() const { return false; }
    /// A camera starts or stops rendering in stereo (its target eyes became non-zero or zero).
    virtual void AddCamera(Object& camera) { (void)camera; }
    virtual void RemoveCamera(Object& camera) { (void)camera; }
    /// The camera stack that ended with `camera` has drawn into the eye textures.
    virtual void CameraStackFinished(Object& camera) { (void)camera; }
    /// The frame's stereo output is complete.
    virtual void StereoOutputDone() {}

    // The device's lifecycle and frame steps: the XR module's device manager and player-loop hooks
    // drive them, the player's pause handling asks the pause operations. Main thread, except
    // OnGraphicsThreadEvent, which runs on the thread that executes graphics commands.

    /// The last operation before the device is destroyed.
    virtual void Shutdown() {}
    virtual void Deactivate() {}
    /// The eye textures are re-created at the next frame.
    virtual void SetEyeTexturesDirty() {}
    virtual void FrameUpdateBeforeInput() {}
    virtual void FixedUpdate() {}
    virtual void FrameUpdateAfterLateUpdate() {}
    virtual void EndOfFrame() {}
    virtual void AfterFrame() {}
    /// The player moved to running or paused.
    virtual void SetPaused(bool paused) { (void)paused; }
    /// False cancels a requested change of the player state (0 running, 1, 2 paused).
    virtual bool CanChangePlayerState(int32_t current, int32_t requested)
    {
        (void)current;
        (void)requested;
        return true;
    }
    /// True keeps the player running without focus.
    virtual bool GetRequiresRunInBackground() const { return false; }
    /// An XR event recorded in the command stream, on the thread that executes graphics commands.
    virtual void OnGraphicsThreadEvent(int32_t event, uint32_t data)
    {
        (void)event;
        (void)data;
    }
    virtual float GetEyeTextureResolutionScale() const { return 1.0f; }
    virtual float GetRenderViewportScale() const { return 1.0f; }

    // The device's definition and block, as the window, the graphics devices and scripts ask
    // them. Queries about the headset answer false or 0 while the device is inactive.

    /// The graphics extensions the device needs from `renderer`; null when they cannot be met.
    virtual void* GetGraphicsExtensions(int32_t renderer)
    {
        (void)renderer;
        return nullptr;
    }
    virtual bool GetDefinitionFlagB() const { return false; }
    virtual bool GetDefinitionFlagD() const { return false; }
    /// A render surface flagged as an XR eye texture (`surface`, of texture `textureID`, `width` x
    /// `height`, the device's surface `flags`) is being made: true when the XR device made its
    /// texture itself, with the native handle in `nativeTexture` (the graphics device then makes
    /// none). Thread that executes graphics commands.
    virtual bool CreateNativeEyeTexture(uint32_t textureID, int32_t width, int32_t height, uint32_t flags,
        const void* surface, uint64_t& nativeTexture)
    {
        (void)textureID;
        (void)width;
        (void)height;
        (void)flags;
        (void)surface;
        (void)nativeTexture;
        return false;
    }
    /// Such a surface is being destroyed: true when the XR device released its texture itself.
    virtual bool DestroyNativeEyeTexture(uint32_t flags, const void* surface)
    {
        (void)flags;
        (void)surface;
        return false;
    }
    /// True when the window must be created stereoscopic.
    virtual bool RequiresStereoscopicWindow() const { return false; }
    /// The depth format textures that must match the eye textures use (2: 24-bit).
    virtual int32_t GetEyeTextureDepthFormat() const { return 2; }
    virtual void SendFocusEvent(bool focused) { (void)focused; }
    /// `camera` (null: no camera) begins drawing `eye` (the whole target when `wholeTarget`).
    virtual void BeginEyeRendering(Object* camera, int32_t eye, bool wholeTarget)
    {
        (void)camera;
        (void)eye;
        (void)wholeTarget;
    }
    virtual void EndEyeRendering(int32_t eye) { (void)eye; }
    /// Right after an eye's target was cleared: draws the eye's hidden area when `viewport` (0..1)
    /// is the whole eye viewport; true when the device took the call.
    virtual bool RenderOcclusionMesh(const Rectf& viewport)
    {
        (void)viewport;
        return false;
    }
    /// A camera stack ends: its anti-aliasing may ask for new eye textures.
    virtual void CheckCameraTargetChanged(Object& camera) { (void)camera; }
    /// Fits a double-wide viewport into the eye's side (mode 1); false for other modes.
    virtual bool FitViewport(int32_t eye, int32_t mode, const Rectf& source, Rectf& out) const
    {
        (void)eye;
        (void)mode;
        (void)source;
        (void)out;
        return false;
    }
    virtual bool IsHeadMounted() const { return false; }
    virtual bool GetDeviceOverridesFieldOfView() const { return false; }
    /// The aspect of the eye viewport of a camera rect; 1 without a device.
    virtual float GetAspect(const Rectf& rect, int32_t eye, bool wholeTarget) const
    {
        (void)rect;
        (void)eye;
        (void)wholeTarget;
        return 1.0f;
    }
    virtual float GetEffectiveViewportScale() const { return 1.0f; }
    /// The normalized eye viewport; false (nothing written) without a device.
    virtual bool GetEyeViewportRect(bool ignoreOffset, Rectf& out) const
    {
        (void)ignoreOffset;
        (void)out;
        return false;
    }
    /// The device's own pause query.
    virtual bool GetShouldPause() const { return false; }
    /// Lets the device show the splash itself (its native texture, position, size): true when it
    /// does, and the splash then hides its own quad from the eyes.
    virtual bool ShowDeviceSplash(void* nativeTexture, const float position[3], const float size[2])
    {
        (void)nativeTexture;
        (void)position;
        (void)size;
        return false;
    }
    virtual void HideDeviceSplash() {}
    virtual intptr_t InvokeDeviceHook(intptr_t argument)
    {
        (void)argument;
        return 0;
    }
    virtual intptr_t InvokeDeviceHookNoArgs() { return 0; }
    /// The device family (its kind's name) and model, written into `out` (left empty without).
    virtual void GetFamily(core::string& out) const { (void)out; }
    virtual void GetModel(core::string& out) const { (void)out; }
    virtual float GetRefreshRate() const { return 0.0f; }
    virtual float GetDeviceAspect() const { return 0.0f; }
    /// 5 when the eye textures are one texture array, else 2.
    virtual int32_t GetEyeTextureDimension() const { return 2; }
    virtual void SetFovZoomFactor(float factor) { (void)factor; }
    virtual float GetFovZoomFactor() const { return 1.0f; }
    /// The play area's (or the tracked area's) dimensions; zero without a device.
    virtual void GetPlayAreaDimensions(float out[3]) const { out[0] = out[1] = out[2] = 0.0f; }
    virtual void GetTrackedAreaDimensions(float out[3]) const { out[0] = out[1] = out[2] = 0.0f; }
    /// The play area's (or the tracked area's) boundary: at most `capacity` points (x, y, z) into
    /// `points`; answers how many were written (0 without a device).
    virtual int32_t GetPlayAreaGeometry(float* points, int32_t capacity) const
    {
        (void)points;
        (void)capacity;
        return 0;
    }
    virtual int32_t GetTrackedAreaGeometry(float* points, int32_t capacity) const
    {
        (void)points;
        (void)capacity;
        return 0;
    }
    virtual bool HasInputTracking() const { return false; }

    // What scripts read and set (the XR script bindings). The stand-in is no device: the bindings
    // answer their own neutral values before asking it. Main thread.

    virtual bool GetEnabled() const { return false; }
    virtual bool GetPresent() const { return false; }
    /// -1 until the device reports one, then 0 absent, 1 present, 2 unknown.
    virtual int32_t GetUserPresence() const { return -1; }
    virtual bool GetShowDeviceView() const { return false; }
    virtual void SetShowDeviceView(bool show) { (void)show; }
    virtual void SetEyeTextureResolutionScale(float scale) { (void)scale; }
    virtual void SetRenderViewportScale(float scale) { (void)scale; }
    virtual float GetOcclusionMaskScale() const { return 0.0f; }
    virtual void SetOcclusionMaskScale(float scale) { (void)scale; }
    virtual int32_t GetTrackingSpaceType() { return 0; }
    virtual bool SetTrackingSpaceType(int32_t type)
    {
        (void)type;
        return false;
    }
    /// The device's own native object while it is active, else null.
    virtual void* GetNativePointer() const { return nullptr; }
    /// Adds (`disable`) or removes the camera of that instance ID in the set tracking leaves alone.
    virtual void DisableAutoCameraTracking(int32_t cameraInstanceID, bool disable)
    {
        (void)cameraInstanceID;
        (void)disable;
    }
    /// The frame statistics of an active device: each answers false (nothing written) while the
    /// device has no such value.
    virtual bool TryGetGPUTimeLastFrame(float& milliseconds) const
    {
        (void)milliseconds;
        return false;
    }
    virtual bool TryGetDroppedFrameCount(int32_t& count) const
    {
        (void)count;
        return false;
    }
    virtual bool TryGetFramePresentCount(int32_t& count) const
    {
        (void)count;
        return false;
    }
    /// The local pose of the node of that type with no Transform: (0, 0, 0) and identity without
    /// input tracking or such a node.
    virtual void GetNodeLocalPosition(int32_t nodeType, float out[3]) const
    {
        (void)nodeType;
        out[0] = out[1] = out[2] = 0.0f;
    }
    virtual void GetNodeLocalRotation(int32_t nodeType, float out[4]) const
    {
        (void)nodeType;
        out[0] = out[1] = out[2] = 0.0f;
        out[3] = 1.0f;
    }
    virtual void Recenter() {}
    /// Copies at most `capacity` of the tracked nodes into `out`; answers how many there are
    /// (0 without input tracking), so a caller with too small an array can grow it and ask again.
    virtual int32_t CopyTrackedNodes(QueltVRTrackedObjectInfo* out, int32_t capacity) const
    {
        (void)out;
        (void)capacity;
        return 0;
    }
    virtual bool GetPositionalTrackingDisabled() const { return false; }
    virtual void SetPositionalTrackingDisabled(bool disabled) { (void)disabled; }
    /// The boundary of `type` (0 play area, 1 tracked area): its dimensions, false (nothing
    /// written) when the device has no such query or it failed.
    virtual bool TryGetBoundaryDimensions(int32_t type, float out[3]) const
    {
        (void)type;
        (void)out;
        return false;
    }
    /// Whether the device can answer the boundary's points (GetPlayAreaGeometry and
    /// GetTrackedAreaGeometry then write them).
    virtual bool HasBoundaryGeometry() const { return false; }
    virtual bool GetBoundaryVisible() const { return false; }
    virtual void SetBoundaryVisible(bool visible) { (void)visible; }
    virtual bool GetBoundaryConfigured() const { return false; }

    /// The lists fired with the new user presence and with the new device aspect; null without a
    /// device. Main thread.
    virtual CallbackArray<int32_t>* GetUserPresenceCallbacks() { return nullptr; }
    virtual CallbackArray<float>* GetAspectCallbacks() { return nullptr; }
};

/// One ray hit of `PhysicsQueryInterface`. Points are three floats, x, y, z (Core sees no Math types).
struct PhysicsRayHit
{
    float point[3];
    float normal[3];
    float distance;
    int32_t colliderInstanceID;
    int32_t gameObjectInstanceID;
};

/// Four particles of a world collision, a lane each (16-byte aligned structure of arrays). A lane
/// whose index is not below the particle count is empty.
struct alignas(16) PhysicsParticleBlock
{
    int32_t index[4];
    float startX[4], startY[4], startZ[4];
    float endX[4], endY[4], endZ[4];
    float radius[4];
};

/// Four particles of a trigger test; `result` is written 1 for a lane that touches one of the
/// given colliders, else 0. The first field is the caller's own.
struct alignas(16) PhysicsParticleTriggerBlock
{
    int32_t callerData[4];
    float startX[4], startY[4], startZ[4];
    float endX[4], endY[4], endZ[4];
    float radius[4];
    int32_t result[4];
};

/// How particles collide, as the particle collision module fills it.
struct PhysicsParticleCollisionParameters
{
    uint32_t collidesWith = 0xFFFFFFFFu;
    /// At most this many colliders are considered a call; 0 or less: no query at all.
    int32_t maxCollisionShapes = 0;
    float colliderForce = 0.0f;
    uint8_t collidesWithDynamic = 1;
    uint8_t multiplyColliderForceByParticleSize = 0;
    uint8_t multiplyColliderForceByParticleSpeed = 0;
    uint8_t multiplyColliderForceByCollisionAngle = 0;
};

/// One particle's collision: where it started, its unit direction of motion, the surface normal,
/// the particle's centre at the contact, the collider hit and its body (the collider itself
/// without one).
struct PhysicsParticleCollisionEvent
{
    int32_t particleIndex;
    float start[3];
    float direction[3];
    float normal[3];
    float contact[3];
    int32_t colliderInstanceID;
    int32_t bodyOrColliderInstanceID;
};

/// A force a particle puts on a body, applied later by ApplyParticleCollisionForces. The body is
/// named by instance ID, so one destroyed in between is simply skipped.
struct PhysicsParticleForce
{
    float force[3];
    float point[3];
    int32_t bodyInstanceID;
};

/// One force of ApplyForcesAtPoints: a world-space force at a world-space point on `body` (a
/// Rigidbody2D; another component is skipped). The two spare words keep the particle system's
/// record layout.
struct Physics2DForceAtPoint
{
    float force[2];
    float unused0;
    float point[2];
    float unused1;
    Component* body;
};

/// The 2D physics manager, as core code sees it. The thirteen operations keep the module's slot
/// order; each default is the answer of an absent module. Main thread.
class Physics2DModuleInterface : public ModuleInterface
{
public:
    /// One fixed step of the 2D world when automatic simulation is on.
    virtual void FixedStep() {}
    /// Interpolates or extrapolates the rigid bodies that ask for it, once a frame.
    virtual void InterpolatePoses() {}
    /// A new managed Collision2D filled from the native 2D collision record that a message with
    /// the "Collision2D" parameter type carries as its value; null from the stand-in.
    virtual MonoObject* ConvertCollision2DToManaged(uint64_t collisionRecord)
    {
        (void)collisionRecord;
        return nullptr;
    }
    /// Every 2D collider on `layerMask` that the camera ray from `origin` along the unit
    /// `direction` meets within `length`, appended to `hits`.
    virtual void GetRayIntersectionsForCamera(const float origin[3], const float direction[3], float length,
        uint32_t layerMask, dynamic_array<PhysicsRayHit>& hits)
    {
        (void)origin, (void)direction, (void)length, (void)layerMask, (void)hits;
    }
    /// The GameObject a 2D hit's mouse message goes to: the collider's body's when it has one,
    /// else the collider's own; null when the hit names no collider.
    virtual GameObject* GetHitMessageTarget(const PhysicsRayHit& hit)
    {
        (void)hit;
        return nullptr;
    }
    /// The particle world collision against the 2D colliders (as PhysicsQueryInterface's).
    virtual void QueryParticleCollisions(const float deltaTime4[4], const PhysicsParticleBlock* blocks,
        uint32_t blockCount, int32_t particleCount, const PhysicsParticleCollisionParameters& parameters,
        dynamic_array<PhysicsParticleCollisionEvent>& events, dynamic_array<PhysicsParticleForce>& forces)
    {
        (void)deltaTime4, (void)blocks, (void)blockCount, (void)particleCount, (void)parameters, (void)events,
            (void)forces;
    }
    /// The particle trigger test against the 2D colliders (as PhysicsQueryInterface's).
    virtual void QueryParticleTriggers(PhysicsParticleTriggerBlock* blocks, uint32_t blockCount,
        Component* const* colliders, int32_t colliderCount)
    {
        (void)blocks, (void)blockCount, (void)colliders, (void)colliderCount;
    }
    /// Adds each record's force at its point to its dynamic body, in order.
    virtual void ApplyForcesAtPoints(const Physics2DForceAtPoint* records, int32_t count)
    {
        (void)records, (void)count;
    }
    /// A Rigidbody2D's velocity (x, y): false (nothing written) for another component.
    virtual bool GetRigidbodyVelocity(Component& body, float outVelocity[2])
    {
        (void)body, (void)outVelocity;
        return false;
    }
    /// Whether a Rigidbody2D's body type is Kinematic; false for another component.
    virtual bool IsRigidbodyKinematic(Component& body)
    {
        (void)body;
        return false;
    }
    /// Pushes pending Transform changes into the 2D world when the settings' automatic
    /// synchronisation is on.
    virtual void SyncTransformsIfAuto() {}
    /// The settings' automatic synchronisation; false without them.
    virtual void SetAutoSyncTransforms(bool on) { (void)on; }
    virtual bool GetAutoSyncTransforms() { return false; }
};

/// The physics ray queries, 3D and 2D, and the particle queries, as core code sees it. The
/// stand-in has neither scene, so every ray misses, particles collide with nothing and the
/// transform synchronisation settings read off. Ray casts may run on job threads while the main
/// thread waits (the caller switches automatic synchronisation off first); the particle and
/// synchronisation operations are main-thread only.
class PhysicsQueryInterface : public ModuleInterface
{
public:
    /// True when a 3D physics scene answers `Raycast`.
    virtual bool HasPhysics3D() const { return false; }
    /// True when a 2D physics scene answers `GetRayIntersection2D`.
    virtual bool HasPhysics2D() const { return false; }
    /// The nearest 3D collider on `layerMask` that the ray from `origin` along the unit `direction`
    /// meets within `length`, into `hit` (may be null); `triggerMode` 0 follows the physics
    /// settings, 1 ignores triggers, 2 hits them.
    virtual bool Raycast(const float origin[3], const float direction[3], uint32_t layerMask,
        int32_t triggerMode, PhysicsRayHit* hit, float length)
    {
        (void)origin;
        (void)direction;
        (void)layerMask;
        (void)triggerMode;
        (void)hit;
        (void)length;
        return false;
    }
    /// Every 3D collider the ray meets within `length`, appended to `hits` in the order the scene
    /// reports them.
    virtual void RaycastAll(const float origin[3], const float direction[3], uint32_t layerMask, int32_t triggerMode,
        dynamic_array<PhysicsRayHit>& hits, float length)
    {
        (void)origin, (void)direction, (void)layerMask, (void)triggerMode, (void)hits, (void)length;
    }
    /// The GameObject a hit belongs to: its collider's body's when the collider sits on one, else
    /// the collider's own; null when the hit names no collider.
    virtual GameObject* GetHitGameObject(const PhysicsRayHit& hit)
    {
        (void)hit;
        return nullptr;
    }
    /// Sweeps the particles of `blockCount` blocks (`particleCount` particles) against the 3D
    /// colliders and appends an event for each one that hits, and a force for each one that hits a
    /// moving body while the world plays; only `deltaTime4[0]` is read.
    virtual void CollideParticlesWithWorld(const float deltaTime4[4], const PhysicsParticleBlock* blocks, uint32_t blockCount,
        int32_t particleCount, const PhysicsParticleCollisionParameters& parameters,
        dynamic_array<PhysicsParticleCollisionEvent>& events, dynamic_array<PhysicsParticleForce>& forces)
    {
        (void)deltaTime4, (void)blocks, (void)blockCount, (void)particleCount, (void)parameters, (void)events, (void)forces;
    }
    /// Puts the collected forces on their bodies.
    virtual void ApplyParticleCollisionForces(const dynamic_array<PhysicsParticleForce>& forces) { (void)forces; }
    /// Writes each lane's result: whether the particle touches one of `colliders` (trigger or not)
    /// along its way. Blocks away from every collider keep their results; with no collider to
    /// test nothing is written.
    virtual void TestParticleTriggers(PhysicsParticleTriggerBlock* blocks, uint32_t blockCount, Component* const* colliders,
        int32_t colliderCount)
    {
        (void)blocks, (void)blockCount, (void)colliders, (void)colliderCount;
    }
    /// As `Raycast`, against the 2D colliders.
    virtual bool GetRayIntersection2D(const float origin[3], const float direction[3],
        uint32_t layerMask, PhysicsRayHit* hit, float length)
    {
        (void)origin;
        (void)direction;
        (void)layerMask;
        (void)hit;
        (void)length;
        return false;
    }
    /// Brings the 3D / 2D scene up to date with changed Transforms when its auto-sync setting is on.
    virtual void AutoSyncTransforms() {}
    virtual void AutoSyncTransforms2D() {}
    /// The 3D / 2D "autoSyncTransforms" setting.
    virtual bool GetAutoSyncTransforms() const { return false; }
    virtual void SetAutoSyncTransforms(bool on) { (void)on; }
    virtual bool GetAutoSyncTransforms2D() const { return false; }
    virtual void SetAutoSyncTransforms2D(bool on) { (void)on; }
};

/// The cluster input channel, as core code sees it.
class ClusterInputInterface : public ModuleInterface
{
public:
    /// True when this node of the cluster is ready for the next frame. Main thread.
    virtual bool IsNodeReady() { return true; }
    /// Synchronises this node with the cluster; false when that failed and the frame must wait.
    /// Main thread.
    virtual bool Synchronize() { return true; }
};

/// The video manager, as core code sees it.
class VideoModuleInterface : public ModuleInterface
{
public:
    /// The application paused (true) or resumed: playing videos pause and resume with it. Main thread.
    virtual void SetPaused(bool paused) { (void)paused; }
    /// Before the frame renders: players whose render-texture target differs from the video's
    /// size draw the video fitted into it. Main thread.
    virtual void RenderTargetTextures() {}
};

/// The UI canvas manager, as core code sees it.
class UIModuleInterface : public ModuleInterface
{
};

/// The terrain manager, as core code sees it. Terrains carry a static and a real-time 16-bit
/// lightmap index as renderers do; indices above 0xFFFD are reserved and never move.
/// One piece of a terrain's surface as a triangle mesh: one geometry reference for the caller,
/// and the piece's box in world space.
struct TerrainPatchMeshPiece
{
    SharedMeshGeometry* geometry = nullptr;
    float centre[3] = {0.0f, 0.0f, 0.0f};
    float extent[3] = {0.0f, 0.0f, 0.0f};
};

/// One tree of a terrain data, as physics reads it: its position as fractions 0..1 of the
/// terrain's size, its scales and its prototype's index.
struct TerrainTreeInstanceInfo
{
    float position[3] = {0.0f, 0.0f, 0.0f};
    float widthScale = 1.0f;
    float heightScale = 1.0f;
    int32_t prototypeIndex = 0;
};

class TerrainModuleInterface : public ModuleInterface
{
public:
    /// Culls and draws every active terrain for the camera being culled, before its scene culling:
    /// `camera` is the camera's culling record, `scene` the scene culling's (layer and scene masks).
    /// Camera culling calls it only with a non-zero layer mask. Main thread.
    virtual void CullAllTerrains(const ScriptableCullingParameters& camera, const CullingParametersBase& scene)
    {
        (void)camera, (void)scene;
    }
    // The terrain data operations the terrain collider uses (terrainData is a TerrainData; any
    // other object answers nothing). Main thread.

    /// The world size of the terrain data's heightmap ((width − 1) × scale x, scale y,
    /// (height − 1) × scale z); false (nothing written) without one.
    virtual bool GetHeightmapSize(Object& terrainData, Vector3f& outSize)
    {
        (void)terrainData, (void)outSize;
        return false;
    }
    /// The heightmap's physics height field, made from its samples on first use; null when it
    /// cannot be made. The heightmap keeps it.
    virtual PhysicsHeightField* GetPhysicsHeightField(Object& terrainData)
    {
        (void)terrainData;
        return nullptr;
    }
    /// The heightmap's scale (x and z: distance between samples; y: height scale); false without one.
    virtual bool GetHeightmapScale(Object& terrainData, Vector3f& outScale)
    {
        (void)terrainData, (void)outScale;
        return false;
    }
    /// Puts `collider` (a TerrainCollider) at the front of the heightmap's collider list, out of any
    /// list it was in; the heightmap calls the terrain physics module's RefreshHeightFieldGeometry
    /// after sample edits and RecreateTerrainColliderShape after its field is made again.
    virtual void LinkTerrainCollider(Object& terrainData, Component& collider) { (void)terrainData, (void)collider; }
    /// Takes `collider` out of the heightmap's collider list (nothing when it is not in it).
    virtual void UnlinkTerrainCollider(Object& terrainData, Component& collider) { (void)terrainData, (void)collider; }
    /// Appends the terrain data's trees, in order.
    virtual void GetTreeInstances(Object& terrainData, dynamic_array<TerrainTreeInstanceInfo>& outInstances)
    {
        (void)terrainData, (void)outInstances;
    }
    /// Appends the instance ID of each tree prototype's prefab GameObject (0 for none), in
    /// prototype order.
    virtual void GetTreePrototypePrefabs(Object& terrainData, dynamic_array<int32_t>& outPrefabs)
    {
        (void)terrainData, (void)outPrefabs;
    }

    /// Appends the active terrains, in the order they became active. Main thread.
    virtual void GetActiveTerrains(dynamic_array<Component*>& outTerrains) { (void)outTerrains; }
    /// Lists a terrain component (once) and takes it off again; other objects change nothing.
    /// Main thread.
    virtual void AddTerrain(Component& terrain) { (void)terrain; }
    virtual void RemoveTerrain(Component& terrain) { (void)terrain; }
    /// The earliest listed terrain still active; null with none. Main thread.
    virtual Component* GetActiveTerrain() { return nullptr; }
    /// Every active terrain's renderers let their device buffers go (the device is lost or
    /// reset); the next cull makes them again. Reloading has nothing to do. Main thread.
    virtual void UnloadGraphicsResources() {}
    virtual void ReloadGraphicsResources() {}
    /// Every terrain alive that is no asset forgets its lightmaps: indices 65535, scale-offsets
    /// (1, 1, 0, 0). Main thread.
    virtual void ClearAllLightmapSettings() {}
    /// The base-map material of a terrain (null for other objects or before its first cull) and
    /// the interned texture property ("_MainTex") its base map is bound to; −1 without a module.
    /// The GI meta pass draws a terrain's albedo with them. Main thread.
    virtual Material* GetBaseMapMaterial(const Component& terrain)
    {
        (void)terrain;
        return nullptr;
    }
    virtual int32_t GetBaseMapTextureProperty() { return -1; }
    /// The quad the GI meta pass draws a terrain's chunks with; null for other objects. Main thread.
    virtual Mesh* GetTerrainGIQuadMesh(Component& terrain)
    {
        (void)terrain;
        return nullptr;
    }
    /// Appends one mesh per patch of every level of `terrainData` placed at `position` (4^L named
    /// meshes at level L, the caller owns them): false (nothing appended) for other objects. Main
    /// thread.
    virtual bool CreateTerrainPatchMeshes(Object* terrainData, const Vector3f& position, dynamic_array<Mesh*>& outMeshes)
    {
        (void)terrainData, (void)position, (void)outMeshes;
        return false;
    }
    /// A new GameObject "Terrain" (Transform and Terrain, showing `terrainData`, which may be null),
    /// with a "TerrainCollider" when the terrain physics module runs; null without a module. Main
    /// thread.
    virtual GameObject* CreateTerrainGameObject(Object* terrainData)
    {
        (void)terrainData;
        return nullptr;
    }
    /// The terrain data a terrain component shows; null without one. Main thread.
    virtual Object* GetTerrainAsset(const Component& terrain)
    {
        (void)terrain;
        return nullptr;
    }
    /// A terrain component's world position: false (nothing written) for an object that is no
    /// terrain. Main thread.
    virtual bool GetTerrainPosition(const Component& terrain, Vector3f& outPosition)
    {
        (void)terrain, (void)outPosition;
        return false;
    }
    /// Appends the surface pieces of `terrainData` placed at `position` that lie in `worldBounds`:
    /// false (nothing appended) when the object is no terrain data. Main thread.
    virtual bool CollectTerrainPatchMeshData(Object* terrainData, const Vector3f& position, const AABB& worldBounds,
        dynamic_array<TerrainPatchMeshPiece>& outPieces)
    {
        (void)terrainData, (void)position, (void)worldBounds, (void)outPieces;
        return false;
    }
    /// The heightmap height of a terrain data object placed at terrainPosition under the world
    /// point's x-z (its y unused): false for null, an object that is not terrain data, or a point
    /// off the heightmap. The navigation height query calls it from job threads.
    virtual bool SampleTerrainDataHeight(Object* object, const Vector3f& terrainPosition, const Vector3f& point,
        float& outHeight)
    {
        (void)object;
        (void)terrainPosition;
        (void)point;
        (void)outHeight;
        return false;
    }
    /// Moves the lightmap indices of the terrains among `loadedObjects` past the lightmaps and
    /// atlases already listed (`staticOffset`, `realtimeOffset`); `staticRefused`: the loaded
    /// lightmaps were not appended, so their static indices point at none. Main thread.
    virtual void OffsetLoadedTerrainLightmapIndices(ApplyLoadedStateQueue& loadedObjects, int32_t staticOffset,
        int32_t realtimeOffset, bool staticRefused)
    {
        (void)loadedObjects, (void)staticOffset, (void)realtimeOffset, (void)staticRefused;
    }
    /// Every terrain's static index at least `staticEnd` moves by `staticDelta`, and its real-time
    /// index at least `realtimeEnd` by `realtimeDelta`. Main thread.
    virtual void ShiftTerrainLightmapIndices(uint32_t staticEnd, int32_t staticDelta, uint32_t realtimeEnd,
        int32_t realtimeDelta)
    {
        (void)staticEnd, (void)staticDelta, (void)realtimeEnd, (void)realtimeDelta;
    }
    /// The world box of a terrain component: false (nothing written) for an object that is no
    /// terrain. Reflection probes pick a terrain-anchored renderer's probes by it. Main thread and
    /// the render node flattening jobs.
    virtual bool GetTerrainWorldBounds(const Object& terrain, AABB& outBounds)
    {
        (void)terrain, (void)outBounds;
        return false;
    }
    /// The scale-offset ("m_ChunkDynamicUVST") that takes a terrain's real-time lightmap UVs into
    /// its GI chunk systems' space: false (nothing written) for an object that is no terrain. The
    /// GI's Meta-pass render of a terrain chunk combines it with the chunk's rectangle. Main thread.
    virtual bool GetTerrainChunkDynamicUVST(const Object& terrain, Vector4f& outScaleOffset)
    {
        (void)terrain, (void)outScaleOffset;
        return false;
    }
    /// Appends to a camera's terrain scene nodes (`nodes` and `bounds`, one entry each) the tree
    /// instances of every active terrain drawing trees that this camera already culled. Main
    /// thread, between CullAllTerrains and the scene culling.
    virtual void AddTreeSceneNodes(const ScriptableCullingParameters&, dynamic_array<CullingNode>&, dynamic_array<AABB>&) {}
    /// Puts the tree LOD managers of the same terrains at their LOD data index of the camera's
    /// table of managers (grown with nulls when shorter), so that the camera's LOD evaluation
    /// advances their selections and cross-fades with its own; no renderers are made. Main thread,
    /// while the camera's LOD tables are prepared.
    virtual void RegisterTreeLODFades(const CullingCameraKey& camera, dynamic_array<LODGroupManager*>& inOutManagers)
    {
        (void)camera, (void)inOutManagers;
    }
};

/// One state of a legacy Animation as the network carries it (12 bytes a state).
struct AnimationStateSyncRecord
{
    bool enabled = false;
    float weight = 0.0f;
    float time = 0.0f;
};

/// The animation state synchronisation, as core code sees it: the states of a legacy Animation
/// component in its state order. Main thread.
class AnimationSyncInterface : public ModuleInterface
{
public:
    /// How many states the component has (its state list built first).
    virtual int32_t GetStateCount(Component& animation)
    {
        (void)animation;
        return 0;
    }
    /// Fills `count` records, one per state in order.
    virtual void FetchStates(Component& animation, AnimationStateSyncRecord* records, int32_t count)
    {
        (void)animation, (void)records, (void)count;
    }
    /// Gives the first `count` states the records' enabled flag, weight and time.
    virtual void ApplyStates(Component& animation, const AnimationStateSyncRecord* records, int32_t count)
    {
        (void)animation, (void)records, (void)count;
    }
};

/// The terrain physics module, as core code sees it: what the terrain module asks of terrain
/// colliders. Main thread.
class TerrainPhysicsModuleInterface : public ModuleInterface
{
public:
    /// Adds a "TerrainCollider" to `gameObject` and, when given, points it at `terrainData`;
    /// the new collider, or null.
    virtual Component* CreateTerrainCollider(GameObject& gameObject, Object* terrainData)
    {
        (void)gameObject, (void)terrainData;
        return nullptr;
    }
    /// A collider of the heightmap's list takes up edited height samples.
    virtual void RefreshHeightFieldGeometry(Component& collider) { (void)collider; }
    /// A collider of the heightmap's list builds its shape again (the heightmap's size, thickness
    /// or height field changed).
    virtual void RecreateTerrainColliderShape(Component& collider) { (void)collider; }
};
