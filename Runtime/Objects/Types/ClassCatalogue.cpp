/*
 * Describes the engine's classes in a constant table and registers with the type registry those
 * that are not there yet. The compiler checks the table's order and base links, and lookups by
 * persistent ID rely on that order for a binary search. A second array, g_CatalogueRecords, runs
 * parallel to the table: record i belongs to row i, so one row index serves both. Registration
 * turns a row into a TypeRegistration whose base pointer leads into the same record array. Classes
 * with a factory of their own have to be registered before the catalogue, because only IDs already
 * in the registry are skipped.
 */
#include "Runtime/Objects/Types/ClassCatalogue.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

namespace
{
// name, persistent ID, base ID, namespace, abstract, final, no-reference-sweep attribute.
// Ascending by ID. No row is marked final: the flag is informational and nothing acts on it.
constexpr ClassCatalogueRow kClassCatalogue[] = {
    {"Object", 0, kNoBaseClass, "", true, false, false},
    {"GameObject", 1, 18, "", false, false, false}, // EditorExtension
    {"Component", 2, 18, "Quelt", false, false, false}, // EditorExtension
    {"LevelGameManager", 3, 9, "", true, false, false}, // GameManager
    {"Transform", 4, 2, "", false, false, false}, // Component
    {"TimeManager", 5, 6, "", false, false, false}, // GlobalGameManager
    {"GlobalGameManager", 6, 9, "", true, false, false}, // GameManager
    {"Behaviour", 8, 2, "", true, false, false}, // Component
    {"GameManager", 9, 0, "", true, false, false}, // Object
    {"AudioManager", 11, 6, "", false, false, false}, // GlobalGameManager
    {"ParticleAnimator", 12, 2, "", false, false, false}, // Component
    {"InputManager", 13, 6, "", false, false, false}, // GlobalGameManager
    {"EllipsoidParticleEmitter", 15, 88, "", false, false, false}, // ParticleEmitter
    {"EditorExtension", 18, 0, "", true, false, false}, // Object
    {"Physics2DSettings", 19, 6, "", false, false, false}, // GlobalGameManager
    {"Camera", 20, 8, "", false, false, false}, // Behaviour
    {"Material", 21, 130, "", false, false, false}, // NamedObject
    {"MeshRenderer", 23, 25, "", false, false, false}, // Renderer
    {"Renderer", 25, 2, "", true, false, false}, // Component
    {"ParticleRenderer", 26, 25, "", false, false, false}, // Renderer
    {"Texture", 27, 130, "", true, false, true}, // NamedObject
    {"Texture2D", 28, 27, "", false, false, true}, // Texture
    {"OcclusionCullingSettings", 29, 3, "", false, false, false}, // LevelGameManager
    {"GraphicsSettings", 30, 6, "", false, false, false}, // GlobalGameManager
    {"MeshFilter", 33, 2, "", false, false, false}, // Component
    {"OcclusionPortal", 41, 2, "", false, false, false}, // Component
    {"Mesh", 43, 130, "", false, false, true}, // NamedObject
    {"Skybox", 45, 8, "", false, false, false}, // Behaviour
    {"QualitySettings", 47, 6, "", false, false, false}, // GlobalGameManager
    {"Shader", 48, 130, "", false, false, false}, // NamedObject
    {"TextAsset", 49, 130, "", false, false, false}, // NamedObject
    {"Rigidbody2D", 50, 2, "", false, false, false}, // Component
    {"Collider2D", 53, 8, "", true, false, false}, // Behaviour
    {"Rigidbody", 54, 2, "", false, false, false}, // Component
    {"PhysicsManager", 55, 6, "", false, false, false}, // GlobalGameManager
    {"Collider", 56, 2, "", true, false, false}, // Component
    {"Joint", 57, 2, "Quelt", true, false, false}, // Component
    {"CircleCollider2D", 58, 53, "", false, false, false}, // Collider2D
    {"HingeJoint", 59, 57, "Quelt", false, false, false}, // Joint
    {"PolygonCollider2D", 60, 53, "", false, false, false}, // Collider2D
    {"BoxCollider2D", 61, 53, "", false, false, false}, // Collider2D
    {"PhysicsMaterial2D", 62, 130, "", false, false, false}, // NamedObject
    {"MeshCollider", 64, 56, "", false, false, false}, // Collider
    {"BoxCollider", 65, 56, "", false, false, false}, // Collider
    {"CompositeCollider2D", 66, 53, "", false, false, false}, // Collider2D
    {"EdgeCollider2D", 68, 53, "", false, false, false}, // Collider2D
    {"CapsuleCollider2D", 70, 53, "", false, false, false}, // Collider2D
    {"ComputeShader", 72, 130, "", false, false, false}, // NamedObject
    {"AnimationClip", 74, 207, "", false, false, false}, // Motion
    {"ConstantForce", 75, 8, "", false, false, false}, // Behaviour
    {"WorldParticleCollider", 76, 2, "", false, false, false}, // Component
    {"TagManager", 78, 6, "", false, false, true}, // GlobalGameManager
    {"AudioListener", 81, 180, "", false, false, false}, // AudioBehaviour
    {"AudioSource", 82, 180, "", false, false, false}, // AudioBehaviour
    {"AudioClip", 83, 271, "", false, false, false}, // SampleClip
    {"RenderTexture", 84, 27, "", false, false, true}, // Texture
    {"CustomRenderTexture", 86, 84, "", false, false, true}, // RenderTexture
    {"MeshParticleEmitter", 87, 88, "", false, false, false}, // ParticleEmitter
    {"ParticleEmitter", 88, 2, "", true, false, false}, // Component
    {"Cubemap", 89, 28, "", false, false, true}, // Texture2D
    {"Avatar", 90, 130, "", false, false, false}, // NamedObject
    {"AnimatorController", 91, 93, "", false, false, false}, // RuntimeAnimatorController
    {"GUILayer", 92, 8, "", false, false, false}, // Behaviour
    {"RuntimeAnimatorController", 93, 130, "", true, false, false}, // NamedObject
    {"ScriptMapper", 94, 6, "", false, false, false}, // GlobalGameManager
    {"Animator", 95, 8, "", false, false, false}, // Behaviour
    {"TrailRenderer", 96, 25, "", false, false, false}, // Renderer
    {"DelayedCallManager", 98, 6, "", false, false, false}, // GlobalGameManager
    {"TextMesh", 102, 2, "TextRenderingPrivate", false, false, false}, // Component
    {"RenderSettings", 104, 3, "", false, false, false}, // LevelGameManager
    {"Light", 108, 8, "", false, false, false}, // Behaviour
    {"CGProgram", 109, 49, "", false, false, false}, // TextAsset
    {"Animation", 111, 8, "", false, false, false}, // Behaviour
    {"MonoBehaviour", 114, 8, "", false, false, true}, // Behaviour
    {"MonoScript", 115, 49, "", false, false, true}, // TextAsset
    {"MonoManager", 116, 6, "", false, false, false}, // GlobalGameManager
    {"Texture3D", 117, 27, "", false, false, true}, // Texture
    {"Projector", 119, 8, "", false, false, false}, // Behaviour
    {"LineRenderer", 120, 25, "", false, false, false}, // Renderer
    {"Flare", 121, 130, "", false, false, false}, // NamedObject
    {"Halo", 122, 8, "", false, false, false}, // Behaviour
    {"LensFlare", 123, 8, "", false, false, false}, // Behaviour
    {"FlareLayer", 124, 8, "", false, false, false}, // Behaviour
    {"HaloLayer", 125, 8, "", false, false, false}, // Behaviour
    {"NavMeshProjectSettings", 126, 6, "", false, false, false}, // GlobalGameManager
    {"Font", 128, 130, "TextRendering", false, false, false}, // NamedObject
    {"PlayerSettings", 129, 6, "", false, false, false}, // GlobalGameManager
    {"NamedObject", 130, 18, "", true, false, false}, // EditorExtension
    {"GUITexture", 131, 133, "", false, false, false}, // GUIElement
    {"GUIText", 132, 133, "TextRenderingPrivate", false, false, false}, // GUIElement
    {"GUIElement", 133, 8, "", true, false, false}, // Behaviour
    {"PhysicMaterial", 134, 130, "", false, false, false}, // NamedObject
    {"SphereCollider", 135, 56, "", false, false, false}, // Collider
    {"CapsuleCollider", 136, 56, "", false, false, false}, // Collider
    {"SkinnedMeshRenderer", 137, 25, "", false, false, false}, // Renderer
    {"FixedJoint", 138, 57, "Quelt", false, false, false}, // Joint
    {"BuildSettings", 141, 6, "", false, false, false}, // GlobalGameManager
    {"AssetBundle", 142, 130, "", false, false, true}, // NamedObject
    {"CharacterController", 143, 56, "", false, false, false}, // Collider
    {"CharacterJoint", 144, 57, "Quelt", false, false, false}, // Joint
    {"SpringJoint", 145, 57, "Quelt", false, false, false}, // Joint
    {"WheelCollider", 146, 56, "", false, false, false}, // Collider
    {"ResourceManager", 147, 6, "", false, false, true}, // GlobalGameManager
    {"NetworkView", 148, 8, "", false, false, false}, // Behaviour
    {"NetworkManager", 149, 6, "", false, false, true}, // GlobalGameManager
    {"PreloadData", 150, 130, "", false, false, true}, // NamedObject
    {"MovieTexture", 152, 237, "", false, false, false}, // BaseVideoTexture
    {"ConfigurableJoint", 153, 57, "Quelt", false, false, false}, // Joint
    {"TerrainCollider", 154, 56, "", false, false, false}, // Collider
    {"MasterServerInterface", 155, 6, "", false, false, false}, // GlobalGameManager
    {"TerrainData", 156, 130, "", false, false, false}, // NamedObject
    {"LightmapSettings", 157, 3, "", false, false, false}, // LevelGameManager
    {"WebCamTexture", 158, 237, "", false, false, true}, // BaseVideoTexture
    {"AudioReverbFilter", 164, 181, "", false, false, false}, // AudioFilter
    {"AudioHighPassFilter", 165, 181, "", false, false, false}, // AudioFilter
    {"AudioChorusFilter", 166, 181, "", false, false, false}, // AudioFilter
    {"AudioReverbZone", 167, 8, "", false, false, false}, // Behaviour
    {"AudioEchoFilter", 168, 181, "", false, false, false}, // AudioFilter
    {"AudioLowPassFilter", 169, 181, "", false, false, false}, // AudioFilter
    {"AudioDistortionFilter", 170, 181, "", false, false, false}, // AudioFilter
    {"SparseTexture", 171, 27, "", false, false, true}, // Texture
    {"AudioBehaviour", 180, 8, "", true, false, false}, // Behaviour
    {"AudioFilter", 181, 8, "", true, false, false}, // Behaviour
    {"WindZone", 182, 8, "", false, false, false}, // Behaviour
    {"Cloth", 183, 8, "Quelt", false, false, false}, // Behaviour
    {"SubstanceArchive", 184, 130, "", false, false, false}, // NamedObject
    {"ProceduralMaterial", 185, 21, "", false, false, false}, // Material
    {"ProceduralTexture", 186, 27, "", false, false, false}, // Texture
    {"Texture2DArray", 187, 27, "", false, false, true}, // Texture
    {"CubemapArray", 188, 27, "", false, false, true}, // Texture
    {"OffMeshLink", 191, 8, "", false, false, false}, // Behaviour
    {"OcclusionArea", 192, 2, "", false, false, false}, // Component
    {"Tree", 193, 2, "", false, false, false}, // Component
    {"NavMeshAgent", 195, 8, "", false, false, false}, // Behaviour
    {"NavMeshSettings", 196, 3, "", false, false, false}, // LevelGameManager
    {"ParticleSystem", 198, 2, "", false, false, false}, // Component
    {"ParticleSystemRenderer", 199, 25, "", false, false, false}, // Renderer
    {"ShaderVariantCollection", 200, 130, "", false, false, false}, // NamedObject
    {"LODGroup", 205, 2, "", false, false, false}, // Component
    {"Motion", 207, 130, "", true, false, false}, // NamedObject
    {"NavMeshObstacle", 208, 8, "", false, false, false}, // Behaviour
    {"SortingGroup", 210, 8, "", false, false, false}, // Behaviour
    {"SpriteRenderer", 212, 25, "", false, false, false}, // Renderer
    {"Sprite", 213, 130, "", false, false, false}, // NamedObject
    {"ReflectionProbe", 215, 8, "", false, false, false}, // Behaviour
    {"Terrain", 218, 8, "", false, false, false}, // Behaviour
    {"LightProbeGroup", 220, 8, "", false, false, false}, // Behaviour
    {"AnimatorOverrideController", 221, 93, "", false, false, false}, // RuntimeAnimatorController
    {"CanvasRenderer", 222, 2, "UI", false, false, false}, // Component
    {"Canvas", 223, 8, "UI", false, false, false}, // Behaviour
    {"RectTransform", 224, 4, "UI", false, false, false}, // Transform
    {"CanvasGroup", 225, 8, "UI", false, false, false}, // Behaviour
    {"BillboardAsset", 226, 130, "", false, false, false}, // NamedObject
    {"BillboardRenderer", 227, 25, "", false, false, false}, // Renderer
    {"SpeedTreeWindAsset", 228, 130, "", false, false, false}, // NamedObject
    {"AnchoredJoint2D", 229, 230, "", true, false, false}, // Joint2D
    {"Joint2D", 230, 8, "", true, false, false}, // Behaviour
    {"SpringJoint2D", 231, 229, "", false, false, false}, // AnchoredJoint2D
    {"DistanceJoint2D", 232, 229, "", false, false, false}, // AnchoredJoint2D
    {"HingeJoint2D", 233, 229, "", false, false, false}, // AnchoredJoint2D
    {"SliderJoint2D", 234, 229, "", false, false, false}, // AnchoredJoint2D
    {"WheelJoint2D", 235, 229, "", false, false, false}, // AnchoredJoint2D
    {"ClusterInputManager", 236, 6, "", false, false, false}, // GlobalGameManager
    {"BaseVideoTexture", 237, 27, "", true, false, false}, // Texture
    {"NavMeshData", 238, 130, "", false, false, false}, // NamedObject
    {"AudioMixer", 240, 130, "", false, false, false}, // NamedObject
    {"PhysicsUpdateBehaviour2D", 246, 8, "", true, false, false}, // Behaviour
    {"ConstantForce2D", 247, 246, "", false, false, false}, // PhysicsUpdateBehaviour2D
    {"Effector2D", 248, 8, "", true, false, false}, // Behaviour
    {"AreaEffector2D", 249, 248, "", false, false, false}, // Effector2D
    {"PointEffector2D", 250, 248, "", false, false, false}, // Effector2D
    {"PlatformEffector2D", 251, 248, "", false, false, false}, // Effector2D
    {"SurfaceEffector2D", 252, 248, "", false, false, false}, // Effector2D
    {"BuoyancyEffector2D", 253, 248, "", false, false, false}, // Effector2D
    {"RelativeJoint2D", 254, 230, "", false, false, false}, // Joint2D
    {"FixedJoint2D", 255, 229, "", false, false, false}, // AnchoredJoint2D
    {"FrictionJoint2D", 256, 229, "", false, false, false}, // AnchoredJoint2D
    {"TargetJoint2D", 257, 230, "", false, false, false}, // Joint2D
    {"LightProbes", 258, 130, "", false, false, false}, // NamedObject
    {"LightProbeProxyVolume", 259, 8, "", false, false, false}, // Behaviour
    {"SampleClip", 271, 130, "", false, false, false}, // NamedObject
    {"AudioMixerSnapshot", 272, 130, "", false, false, false}, // NamedObject
    {"AudioMixerGroup", 273, 130, "", false, false, false}, // NamedObject
    {"NScreenBridge", 280, 0, "", false, false, false}, // Object
    {"AssetBundleManifest", 290, 130, "", false, false, false}, // NamedObject
    {"RuntimeInitializeOnLoadManager", 300, 6, "", false, false, false}, // GlobalGameManager
    {"CloudWebServicesManager", 301, 6, "", false, false, false}, // GlobalGameManager
    {"QueltAnalyticsManager", 303, 6, "", false, false, false}, // GlobalGameManager
    {"CrashReportManager", 304, 6, "", false, false, false}, // GlobalGameManager
    {"PerformanceReportingManager", 305, 6, "", false, false, false}, // GlobalGameManager
    {"QueltConnectSettings", 310, 6, "", false, false, false}, // GlobalGameManager
    {"AvatarMask", 319, 130, "", false, false, false}, // NamedObject
    {"PlayableDirector", 320, 8, "", false, false, false}, // Behaviour
    {"VideoPlayer", 328, 8, "", false, false, false}, // Behaviour
    {"VideoClip", 329, 130, "", false, false, false}, // NamedObject
    {"SpriteMask", 331, 25, "", false, false, false}, // Renderer
    {"OcclusionCullingData", 363, 130, "", false, false, false}, // NamedObject
    {"TilemapCollider2D", 19719996, 53, "", false, false, false}, // Collider2D
    {"Grid", 156049354, 1742807556, "", false, false, false}, // GridLayout
    {"TilemapRenderer", 483693784, 25, "", false, false, false}, // Renderer
    {"SpriteAtlas", 687078895, 130, "", false, false, false}, // NamedObject
    {"LowerResBlitTexture", 1480428607, 27, "", false, false, true}, // Texture
    {"RenderPassAttachment", 1571458007, 0, "", false, false, false}, // Object
    {"GridLayout", 1742807556, 8, "", true, false, false}, // Behaviour
    {"Tilemap", 1839735485, 1742807556, "", false, false, false}, // GridLayout
};

// Besides being the number of rows, this value is the "not found" index in the lookups below, as
// it is one past the last valid row.
constexpr size_t kClassCatalogueSize = std::size(kClassCatalogue);

// Runs only in the compiler, so its nested search over the table costs nothing at run time. The
// lookups and the registration below depend on both properties it checks and do not test them
// again.
consteval bool IsCatalogueAscendingWithKnownBases()
{
    // Starts at the second row because the comparison needs a predecessor. The first row is
    // Object, which has no base to look for.
    for (size_t i = 1; i < kClassCatalogueSize; ++i)
    {
        // The comparison also rejects equal IDs, not just descending ones. Behaviour 8 followed by
        // GameManager 9 passes, while a second row with ID 9 would fail. A duplicate would
        // otherwise be unreachable, since the binary search stops at the first of the two.
        if (kClassCatalogue[i - 1].persistentTypeID >= kClassCatalogue[i].persistentTypeID)
            return false;
        // A row without a base counts as resolved, so the search below is skipped for it.
        bool baseFound = kClassCatalogue[i].baseTypeID == kNoBaseClass;
        // The whole table is searched, not just the rows above, because a base can have the larger
        // ID: GameObject is 1 and its base EditorExtension is 18, and Grid comes before its base
        // GridLayout. Ascending IDs therefore do not mean that bases come first.
        for (size_t j = 0; j < kClassCatalogueSize && !baseFound; ++j)
            baseFound = kClassCatalogue[j].persistentTypeID == kClassCatalogue[i].baseTypeID;
        // Without this check a mistyped base ID would go unnoticed: the row lookup would report
        // "not found" and the class would be registered with a null base, as if it were a root.
        if (!baseFound)
            return false;
    }
    return true;
}
// A new row goes in at the place its ID demands, together with a row for its base if there is none
// yet; otherwise the build stops here.
static_assert(IsCatalogueAscendingWithKnownBases(), "rows ascend by ID and every base is a row");

// Shared by the registrations of all flagged rows, which hold a pointer to it rather than a copy.
// It lives at namespace scope so that the pointer stays good after MakeClassCatalogueRegistration
// returns.
const TypeAttribute kNoReferenceSweepAttribute[] = {{&GetNoReferenceSweepAttributeKind(), "NoReferenceSweep"}};

// Finds a row by binary search and returns its index, or kClassCatalogueSize when no row has the
// ID. An index is returned rather than a pointer because callers apply it to the constant table as
// well as to the parallel record array.
size_t FindRowIndex(PersistentTypeID id)
{
    const ClassCatalogueRow* end = kClassCatalogue + kClassCatalogueSize;
    // Gives the first row whose ID is not below the wanted one, which need not be a match. Looking
    // for 7, which has no row, lands on Behaviour with ID 8; an ID above Tilemap's, the largest,
    // gives the end.
    const ClassCatalogueRow* row = std::lower_bound(kClassCatalogue, end, id,
        [](const ClassCatalogueRow& r, PersistentTypeID wanted) { return r.persistentTypeID < wanted; });
    // The end test has to come first, since there is no row to read at the end. The ID comparison
    // then turns a near hit, such as 8 for 7, into "not found".
    return row != end && row->persistentTypeID == id ? size_t(row - kClassCatalogue) : kClassCatalogueSize;
}

// The process-wide records, one per row; the rest of a record's fields are written when its class
// registers. Until then a record is named but unnumbered, so that no class test mistakes it for
// Object's.
consteval std::array<TypeRecord, kClassCatalogueSize> MakeUnregisteredCatalogueRecords()
{
    std::array<TypeRecord, kClassCatalogueSize> records = {};
    // Records are filled in row order. This is what lets a row index from FindRowIndex be used on
    // the records directly.
    for (size_t i = 0; i < kClassCatalogueSize; ++i)
    {
        records[i].className = kClassCatalogue[i].name;
        records[i].classNamespace = kClassCatalogue[i].nameSpace;
        records[i].persistentTypeID = kClassCatalogue[i].persistentTypeID;
        // The same value that MakeClassCatalogueRegistration gives a class without an
        // implementation, so a record shows no usable size before registration either.
        records[i].size = -1;
        records[i].runtimeTypeIndex = kUndefinedRuntimeTypeIndex;
        records[i].isAbstract = kClassCatalogue[i].isAbstract;
    }
    return records;
}
// Being constant-initialised, the records have their names and IDs before any dynamic initialiser
// runs, so start-up code in other source files can use them whatever the initialisation order.
// They are not const, because registration fills in the remaining fields in place.
constinit std::array<TypeRecord, kClassCatalogueSize> g_CatalogueRecords = MakeUnregisteredCatalogueRecords();
} // namespace

// The rows are contiguous and have no end marker, so a caller walks them with
// GetClassCatalogueSize as the bound. The order is ascending by persistent ID.
const ClassCatalogueRow* GetClassCatalogue()
{
    return kClassCatalogue;
}

size_t GetClassCatalogueSize()
{
    return kClassCatalogueSize;
}

// Returns null for an ID without a row. A found pointer leads into the constant table and stays
// valid for the whole run, whether or not the class has been registered.
const ClassCatalogueRow* FindClassCatalogueRow(PersistentTypeID id)
{
    const size_t index = FindRowIndex(id);
    return index < kClassCatalogueSize ? &kClassCatalogue[index] : nullptr;
}

// Uses the row index on the record array, and returns null for an ID without a row. A non-null
// result does not mean that the class is registered: until then the record's runtimeTypeIndex is
// kUndefinedRuntimeTypeIndex. The address stays the same before and after registration, so it can
// be kept.
TypeRecord* GetClassCatalogueRecord(PersistentTypeID id)
{
    const size_t index = FindRowIndex(id);
    return index < kClassCatalogueSize ? &g_CatalogueRecords[index] : nullptr;
}

// The array has GetClassCatalogueSize entries in row order, which is the layout that
// MakeClassCatalogueRegistration and RegisterClassCatalogue expect of their records argument.
TypeRecord* GetClassCatalogueRecords()
{
    return g_CatalogueRecords.data();
}

// Builds the registration for one row without touching the registry or writing to a record. The
// row must be below kClassCatalogueSize, and records must hold one entry per row in table order,
// because the base may lie anywhere in the array. Passing another array than the process-wide one
// gives a separate class tree over the same table.
TypeRegistration MakeClassCatalogueRegistration(size_t row, TypeRecord* records)
{
    const ClassCatalogueRow& entry = kClassCatalogue[row];
    // A class without a base gets the "not found" index directly, which becomes a null base below.
    // For Camera, row 15, the base ID 8 leads to row 7, Behaviour, and so to the address of
    // records[7].
    const size_t baseRow = entry.baseTypeID == kNoBaseClass ? kClassCatalogueSize : FindRowIndex(entry.baseTypeID);
    TypeRegistration registration = {};
    // Just an address is taken here, so the base need not be registered yet. In table order
    // GameObject, row 1, already points at the record of EditorExtension, row 13, which has its
    // turn later.
    registration.fields.base = baseRow < kClassCatalogueSize ? &records[baseRow] : nullptr;
    registration.fields.factory = &CreateNoObjectInstance;
    registration.fields.className = entry.name;
    registration.fields.classNamespace = entry.nameSpace;
    registration.fields.persistentTypeID = entry.persistentTypeID;
    // Not implemented in this program: no instance can be made.
    registration.fields.size = -1;
    // Neither the index nor the number of descendants can be told from a single row, as both
    // depend on the other classes, so they start out as undefined and 0.
    registration.fields.runtimeTypeIndex = kUndefinedRuntimeTypeIndex;
    registration.fields.descendantCount = 0;
    registration.fields.isAbstract = entry.isAbstract;
    registration.fields.isFinal = entry.isFinal;
    registration.fields.isReserved = false;
    registration.fields.isPlaceholder = false;
    // The attribute comes from the row's own flag and is not taken over from the base. Texture has
    // it set and gets the one-entry array, while ProceduralTexture, derived from Texture, does not
    // and gets null. The pointer and the count below test the same flag, so null always goes with
    // a count of 0.
    registration.fields.attributes = entry.hasNoReferenceSweepAttribute ? kNoReferenceSweepAttribute : nullptr;
    registration.fields.attributeCount = entry.hasNoReferenceSweepAttribute ? std::size(kNoReferenceSweepAttribute) : 0;
    // Must be the entry for this same row, since derived rows compute their base pointer as the
    // address of this entry.
    registration.record = &records[row];
    return registration;
}

// Registers the rows whose IDs the registry does not know yet. A null order means table order;
// otherwise order must hold kClassCatalogueSize row indices, and a row left out of it is not
// registered. The registrations point into records, so the array has to outlive the registry's use
// of them. For a skipped class, derived rows still name its entry in records as their base, so its
// own registration must have used that same entry for the tree to join up.
void RegisterClassCatalogue(TypeRegistry& registry, TypeRecord* records, const size_t* order)
{
    for (size_t i = 0; i < kClassCatalogueSize; ++i)
    {
        // The entries of order are row positions, not persistent IDs: 13 selects EditorExtension,
        // whose ID is 18. They are used as an index without a range check.
        const size_t row = order != nullptr ? order[i] : i;
        // A class implemented in this program registered itself with its factory already.
        if (registry.FindTypeByPersistentID(kClassCatalogue[row].persistentTypeID) != nullptr)
            continue;
        registry.RegisterType(MakeClassCatalogueRegistration(row, records));
    }
}

// Registers the catalogue with the process-wide registry and records, in table order. It belongs
// after the registration of the implemented classes: the skip test looks at the registry at the
// time of the call, so a class arriving later would find its ID already taken by an entry that
// cannot make instances.
void RegisterClassCatalogue()
{
    // Does nothing when there is no registry, in which case the records stay named but unnumbered.
    if (TypeRegistry* registry = GetTypeRegistry())
        RegisterClassCatalogue(*registry, g_CatalogueRecords.data());
}
