/*
 * Checks the class catalogue and its depth-first numbering against literal expected values. Each
 * test builds its own NumberedCatalogue, a private registry filled with the parameter types and
 * all catalogue rows and then numbered, so the process-wide registry and records are not used and
 * the tests do not depend on each other. The numbering gives a class an index and a count that
 * includes the class itself, so its subtree is one contiguous index range. The tests look at that
 * range from several sides: fixed numbers, independence from registration order, sibling order,
 * derived-type queries and IsDerivedFrom.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Objects/Types/ClassCatalogue.h"
#include "Runtime/Objects/Types/ParameterTypes.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

namespace
{
/// A registry of its own holding the parameter types and the whole catalogue, numbered.
struct NumberedCatalogue
{
    // The registry hands out pointers into the two record arrays below, for instance as a child's
    // base, so the arrays have to stay in place and keep their size once the constructor has
    // filled them. Copying this struct would leave the copy's registry pointing at the original's
    // records.
    TypeRegistry registry;
    // One record per catalogue row, at the row's number. The vector is spelled out after the
    // equals sign because a default member initialiser cannot take a parenthesised argument list.
    std::vector<TypeRecord> records = std::vector<TypeRecord>(GetClassCatalogueSize());
    TypeRecord parameterRecords[kParameterTypeCount] = {};

    explicit NumberedCatalogue(const size_t* order = nullptr)
    {
        // Same sequence as RegisterAllClasses, without the self-registering classes and the
        // modules. Hence every catalogue row ends up with the null-answering factory and size -1
        // here, even for classes that have an implementation.
        RegisterParameterTypes(registry, parameterRecords);
        RegisterClassCatalogue(registry, records.data(), order);
        // Numbering comes last because an index depends on the whole tree: one more class shifts
        // the index of each class numbered after it and raises the count of all its bases.
        registry.InitializeTypeIndices();
    }

    // Finds parameter types as well as catalogue classes, since both sit in the same registry;
    // ClassTestsAreRangeTests uses this to fetch "int".
    const TypeRecord& Named(const char* name) const
    {
        const TypeRecord* record = registry.FindTypeByName(name);
        EXPECT_NE(record, nullptr) << name;
        return *record;
    }
};

// Spot-checks the main branches of the tree, so that a wrong numbering shows up as a few readable
// failures besides the long list from the full table test.
TEST(ClassCatalogue, NumberingOfTheClassTree)
{
    NumberedCatalogue catalogue;
    // The whole numbered catalogue, for whoever reads the test log.
    for (uint32_t index = 0; index < catalogue.registry.GetRuntimeTypeCount(); ++index)
    {
        const TypeRecord* record = catalogue.registry.GetTypeByRuntimeIndex(index);
        // A dash stands in for the base of records that have none: Object and the parameter types.
        // The ID column is ten wide, which the largest catalogue ID, 1839735485, fills exactly.
        std::printf("%3u %-32s id %-10d base %-28s descendants %u\n", index, record->className,
            record->persistentTypeID, record->base != nullptr ? record->base->className : "-", record->descendantCount);
    }

    struct Case
    {
        const char* name;
        uint32_t index;
        // Counts the class itself, so a class without subclasses has 1 and the subtree covers
        // index up to index + descendants - 1.
        uint32_t descendants;
    };
    // The numbers interlock. EditorExtension starts at 1 and counts 171, so it ends at 171 and its
    // sibling GameManager starts at 172. Inside it, Component covers 2 to 117, GameObject is 118,
    // and NamedObject covers 119 to 171. Object's 205 is itself plus 171, 31, 1 and 1 for its four
    // direct children. When a class is added or removed, these values have to be worked out again
    // together with the full table further down.
    const Case cases[] = {
        {"Object", 0, 205},
        {"EditorExtension", 1, 171},
        {"Component", 2, 116},
        {"Behaviour", 3, 73},
        {"MonoBehaviour", 61, 1},
        {"Renderer", 100, 11},
        {"Transform", 114, 2},
        {"RectTransform", 115, 1},
        {"GameObject", 118, 1},
        {"NamedObject", 119, 53},
        {"Texture", 157, 14},
        {"GameManager", 172, 31},
        {"GlobalGameManager", 173, 25},
        {"LevelGameManager", 198, 5},
        {"NScreenBridge", 203, 1},
        {"RenderPassAttachment", 204, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const TypeRecord& record = catalogue.Named(c.name);
        EXPECT_EQ(record.runtimeTypeIndex, c.index);
        EXPECT_EQ(record.descendantCount, c.descendants);
        // Closes the circle: the index stored in the record has to lead back to the same record
        // object, not merely to one with equal contents.
        EXPECT_EQ(catalogue.registry.GetTypeByRuntimeIndex(c.index), &record);
    }
    // 205 catalogue classes with indices 0 to 204, plus 12 parameter types with 205 to 216.
    EXPECT_EQ(catalogue.registry.GetRuntimeTypeCount(), 217u);
}

// Parameter types have no base, so each is a root of its own, numbered after Object's tree. Among
// themselves they are numbered in the order in which the registry walks its ID map, which need not
// be ascending ID order; the test therefore collects the indices during such a walk instead of
// assuming that "int" is 205.
TEST(ClassCatalogue, ParameterTypesFollowInTheIDMapsWalkOrder)
{
    NumberedCatalogue catalogue;
    std::vector<uint32_t> indices;
    catalogue.registry.ForEachRegisteredType([&](const TypeRecord& record) {
        // Both bounds are needed. Most catalogue IDs lie below 100000, but some lie far above the
        // parameter range, such as TilemapCollider2D with 19719996.
        if (record.persistentTypeID >= kFirstParameterTypeID && record.persistentTypeID < kFirstParameterTypeID + 12)
            indices.push_back(record.runtimeTypeIndex);
    });
    // Without this check the loop below would pass on an empty or shortened list, as it runs over
    // whatever was collected.
    ASSERT_EQ(indices.size(), kParameterTypeCount);
    // 205 is the first index after Object's tree, which takes 0 to 204.
    for (size_t i = 0; i < indices.size(); ++i)
        EXPECT_EQ(indices[i], 205 + i);
    // Here i is the position in the record array, which does follow ID order, unlike the walk
    // above.
    for (size_t i = 0; i < kParameterTypeCount; ++i)
    {
        const TypeRecord& record = catalogue.parameterRecords[i];
        EXPECT_EQ(record.persistentTypeID, kFirstParameterTypeID + int32_t(i));
        // Size 0 tells a parameter type from a catalogue class that has no implementation
        // registered, whose size is -1.
        EXPECT_EQ(record.size, 0);
        EXPECT_EQ(record.base, nullptr);
        // A truly null factory, not CreateNoObjectInstance, so callers have to test it before
        // calling; IsCreatableType answers false for both.
        EXPECT_EQ(record.factory, nullptr);
        EXPECT_EQ(record.descendantCount, 1u);
    }
    // The first and last of the twelve, 100000 and 100000 + 11, which pins the order of the name
    // table at both ends.
    EXPECT_STREQ(catalogue.registry.FindTypeByPersistentID(100000)->className, "int");
    EXPECT_STREQ(catalogue.registry.FindTypeByPersistentID(100011)->className, "void");
}

// Guards the rule that numbering depends only on the tree and the names. Static registrars from
// different source files run in no fixed order, so a numbering that followed registration order
// could change from one build to the next.
TEST(ClassCatalogue, RegistrationOrderDoesNotChangeTheNumbering)
{
    NumberedCatalogue inTableOrder;
    // Fixed seeds keep a failure repeatable with the same standard library. The generator's output
    // is set by the standard, but the way std::shuffle uses it is not, so another library may try
    // other permutations.
    for (uint32_t seed : {1u, 2u, 3u, 2026u})
    {
        SCOPED_TRACE(seed);
        std::vector<size_t> order(GetClassCatalogueSize());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        // A shuffled order can register a class before its base, for example Cubemap before
        // Texture2D. This works because a base pointer is the address of a slot in the record
        // array, which exists before that slot is filled.
        std::shuffle(order.begin(), order.end(), std::mt19937(seed));
        NumberedCatalogue shuffled(order.data());
        // Records are compared by row number, which is the same class in both catalogues: the
        // order argument changes when a row is registered, not which record it fills.
        for (size_t row = 0; row < GetClassCatalogueSize(); ++row)
        {
            EXPECT_EQ(shuffled.records[row].runtimeTypeIndex, inTableOrder.records[row].runtimeTypeIndex)
                << GetClassCatalogue()[row].name;
            EXPECT_EQ(shuffled.records[row].descendantCount, inTableOrder.records[row].descendantCount)
                << GetClassCatalogue()[row].name;
        }
    }
}

// Names are compared as bytes, so capitals come before small letters. Among Behaviour's children
// GUILayer has index 40 and GridLayout 41, because 'U' sorts before 'r'; an order that ignored
// case would put GridLayout first and give both other numbers.
TEST(ClassCatalogue, ChildrenAreNumberedInByteWiseNameOrder)
{
    NumberedCatalogue catalogue;
    for (size_t row = 0; row < GetClassCatalogueSize(); ++row)
    {
        const TypeRecord& record = catalogue.records[row];
        const TypeRecord* previousChild = nullptr;
        // Visits only direct children: the first one sits right behind its parent, and each next
        // one follows the previous child's whole subtree. A class without subclasses has count 1,
        // so the loop body does not run for it.
        for (uint32_t index = record.runtimeTypeIndex + 1; index < record.runtimeTypeIndex + record.descendantCount;)
        {
            const TypeRecord* child = catalogue.registry.GetTypeByRuntimeIndex(index);
            // Fatal, because landing on anything but a direct child means a count is wrong and
            // every later step of this walk would be off as well.
            ASSERT_EQ(child->base, &record) << child->className;
            if (previousChild != nullptr)
            {
                // Strictly less, so two siblings with the same name fail too.
                EXPECT_LT(std::strcmp(previousChild->className, child->className), 0) << child->className;
            }
            previousChild = child;
            // For Component, the child Behaviour at 3 counts 73, which leads to CanvasRenderer at
            // 76, then to Collider at 77, and Collider's 8 lead to Joint at 85. The step is at
            // least 1 because a count includes the class itself, and that is what lets the loop
            // end.
            index += child->descendantCount;
        }
    }
}

// Compares the entire catalogue with a table written out by hand here, so that an accidental edit
// to a row's base, flag, namespace or attribute is caught even where the numbering happens to stay
// the same.
TEST(ClassCatalogue, EveryRowCarriesItsBaseFlagsNamespaceAttributeAndNumbering)
{
    // The whole catalogue in ascending ID order, with the index and descendant count that the
    // depth-first numbering (children in byte-wise name order) gives each class.
    struct Row
    {
        const char* name;
        int32_t id;
        // Null for Object only, the one row without a base.
        const char* base;
        bool isAbstract;
        const char* nameSpace;
        bool hasAttribute;
        uint32_t index;
        uint32_t descendants;
    };
    // Adding a class means more than one new line. A new leaf directly under Behaviour raises the
    // count of Behaviour, Component, EditorExtension and Object by one and moves up the index of
    // each class numbered after it. The shorter case table in NumberingOfTheClassTree, the 205 at
    // which parameter types start and the total of 217 change along with it.
    const Row rows[] = {
        {"Object", 0, nullptr, true, "", false, 0, 205},
        {"GameObject", 1, "EditorExtension", false, "", false, 118, 1},
        {"Component", 2, "EditorExtension", false, "Quelt", false, 2, 116},
        {"LevelGameManager", 3, "GameManager", true, "", false, 198, 5},
        {"Transform", 4, "Component", false, "", false, 114, 2},
        {"TimeManager", 5, "GlobalGameManager", false, "", false, 197, 1},
        {"GlobalGameManager", 6, "GameManager", true, "", false, 173, 25},
        {"Behaviour", 8, "Component", true, "", false, 3, 73},
        {"GameManager", 9, "Object", true, "", false, 172, 31},
        {"AudioManager", 11, "GlobalGameManager", false, "", false, 174, 1},
        {"ParticleAnimator", 12, "Component", false, "", false, 95, 1},
        {"InputManager", 13, "GlobalGameManager", false, "", false, 181, 1},
        {"EllipsoidParticleEmitter", 15, "ParticleEmitter", false, "", false, 97, 1},
        {"EditorExtension", 18, "Object", true, "", false, 1, 171},
        {"Physics2DSettings", 19, "GlobalGameManager", false, "", false, 187, 1},
        {"Camera", 20, "Behaviour", false, "", false, 17, 1},
        {"Material", 21, "NamedObject", false, "", false, 132, 2},
        {"MeshRenderer", 23, "Renderer", false, "", false, 103, 1},
        {"Renderer", 25, "Component", true, "", false, 100, 11},
        {"ParticleRenderer", 26, "Renderer", false, "", false, 104, 1},
        {"Texture", 27, "NamedObject", true, "", true, 157, 14},
        {"Texture2D", 28, "Texture", false, "", true, 167, 2},
        {"OcclusionCullingSettings", 29, "LevelGameManager", false, "", false, 201, 1},
        {"GraphicsSettings", 30, "GlobalGameManager", false, "", false, 180, 1},
        {"MeshFilter", 33, "Component", false, "", false, 92, 1},
        {"OcclusionPortal", 41, "Component", false, "", false, 94, 1},
        {"Mesh", 43, "NamedObject", false, "", true, 134, 1},
        {"Skybox", 45, "Behaviour", false, "", false, 71, 1},
        {"QualitySettings", 47, "GlobalGameManager", false, "", false, 190, 1},
        {"Shader", 48, "NamedObject", false, "", false, 147, 1},
        {"TextAsset", 49, "NamedObject", false, "", false, 154, 3},
        {"Rigidbody2D", 50, "Component", false, "", false, 112, 1},
        {"Collider2D", 53, "Behaviour", true, "", false, 21, 8},
        {"Rigidbody", 54, "Component", false, "", false, 111, 1},
        {"PhysicsManager", 55, "GlobalGameManager", false, "", false, 188, 1},
        {"Collider", 56, "Component", true, "", false, 77, 8},
        {"Joint", 57, "Component", true, "Quelt", false, 85, 6},
        {"CircleCollider2D", 58, "Collider2D", false, "", false, 24, 1},
        {"HingeJoint", 59, "Joint", false, "Quelt", false, 89, 1},
        {"PolygonCollider2D", 60, "Collider2D", false, "", false, 27, 1},
        {"BoxCollider2D", 61, "Collider2D", false, "", false, 22, 1},
        {"PhysicsMaterial2D", 62, "NamedObject", false, "", false, 140, 1},
        {"MeshCollider", 64, "Collider", false, "", false, 81, 1},
        {"BoxCollider", 65, "Collider", false, "", false, 78, 1},
        {"CompositeCollider2D", 66, "Collider2D", false, "", false, 25, 1},
        {"EdgeCollider2D", 68, "Collider2D", false, "", false, 26, 1},
        {"CapsuleCollider2D", 70, "Collider2D", false, "", false, 23, 1},
        {"ComputeShader", 72, "NamedObject", false, "", false, 128, 1},
        {"AnimationClip", 74, "Motion", false, "", false, 136, 1},
        {"ConstantForce", 75, "Behaviour", false, "", false, 29, 1},
        {"WorldParticleCollider", 76, "Component", false, "", false, 117, 1},
        {"TagManager", 78, "GlobalGameManager", false, "", true, 196, 1},
        {"AudioListener", 81, "AudioBehaviour", false, "", false, 7, 1},
        {"AudioSource", 82, "AudioBehaviour", false, "", false, 8, 1},
        {"AudioClip", 83, "SampleClip", false, "", false, 146, 1},
        {"RenderTexture", 84, "Texture", false, "", true, 164, 2},
        {"CustomRenderTexture", 86, "RenderTexture", false, "", true, 165, 1},
        {"MeshParticleEmitter", 87, "ParticleEmitter", false, "", false, 98, 1},
        {"ParticleEmitter", 88, "Component", true, "", false, 96, 3},
        {"Cubemap", 89, "Texture2D", false, "", true, 168, 1},
        {"Avatar", 90, "NamedObject", false, "", false, 125, 1},
        {"AnimatorController", 91, "RuntimeAnimatorController", false, "", false, 143, 1},
        {"GUILayer", 92, "Behaviour", false, "", false, 40, 1},
        {"RuntimeAnimatorController", 93, "NamedObject", true, "", false, 142, 3},
        {"ScriptMapper", 94, "GlobalGameManager", false, "", false, 195, 1},
        {"Animator", 95, "Behaviour", false, "", false, 5, 1},
        {"TrailRenderer", 96, "Renderer", false, "", false, 110, 1},
        {"DelayedCallManager", 98, "GlobalGameManager", false, "", false, 179, 1},
        {"TextMesh", 102, "Component", false, "TextRenderingPrivate", false, 113, 1},
        {"RenderSettings", 104, "LevelGameManager", false, "", false, 202, 1},
        {"Light", 108, "Behaviour", false, "", false, 58, 1},
        {"CGProgram", 109, "TextAsset", false, "", false, 155, 1},
        {"Animation", 111, "Behaviour", false, "", false, 4, 1},
        {"MonoBehaviour", 114, "Behaviour", false, "", true, 61, 1},
        {"MonoScript", 115, "TextAsset", false, "", true, 156, 1},
        {"MonoManager", 116, "GlobalGameManager", false, "", false, 183, 1},
        {"Texture3D", 117, "Texture", false, "", true, 170, 1},
        {"Projector", 119, "Behaviour", false, "", false, 69, 1},
        {"LineRenderer", 120, "Renderer", false, "", false, 102, 1},
        {"Flare", 121, "NamedObject", false, "", false, 129, 1},
        {"Halo", 122, "Behaviour", false, "", false, 44, 1},
        {"LensFlare", 123, "Behaviour", false, "", false, 57, 1},
        {"FlareLayer", 124, "Behaviour", false, "", false, 36, 1},
        {"HaloLayer", 125, "Behaviour", false, "", false, 45, 1},
        {"NavMeshProjectSettings", 126, "GlobalGameManager", false, "", false, 184, 1},
        {"Font", 128, "NamedObject", false, "TextRendering", false, 130, 1},
        {"PlayerSettings", 129, "GlobalGameManager", false, "", false, 189, 1},
        {"NamedObject", 130, "EditorExtension", true, "", false, 119, 53},
        {"GUITexture", 131, "GUIElement", false, "", false, 39, 1},
        {"GUIText", 132, "GUIElement", false, "TextRenderingPrivate", false, 38, 1},
        {"GUIElement", 133, "Behaviour", true, "", false, 37, 3},
        {"PhysicMaterial", 134, "NamedObject", false, "", false, 139, 1},
        {"SphereCollider", 135, "Collider", false, "", false, 82, 1},
        {"CapsuleCollider", 136, "Collider", false, "", false, 79, 1},
        {"SkinnedMeshRenderer", 137, "Renderer", false, "", false, 106, 1},
        {"FixedJoint", 138, "Joint", false, "Quelt", false, 88, 1},
        {"BuildSettings", 141, "GlobalGameManager", false, "", false, 175, 1},
        {"AssetBundle", 142, "NamedObject", false, "", true, 120, 1},
        {"CharacterController", 143, "Collider", false, "", false, 80, 1},
        {"CharacterJoint", 144, "Joint", false, "Quelt", false, 86, 1},
        {"SpringJoint", 145, "Joint", false, "Quelt", false, 90, 1},
        {"WheelCollider", 146, "Collider", false, "", false, 84, 1},
        {"ResourceManager", 147, "GlobalGameManager", false, "", true, 193, 1},
        {"NetworkView", 148, "Behaviour", false, "", false, 64, 1},
        {"NetworkManager", 149, "GlobalGameManager", false, "", true, 185, 1},
        {"PreloadData", 150, "NamedObject", false, "", true, 141, 1},
        {"MovieTexture", 152, "BaseVideoTexture", false, "", false, 159, 1},
        {"ConfigurableJoint", 153, "Joint", false, "Quelt", false, 87, 1},
        {"TerrainCollider", 154, "Collider", false, "", false, 83, 1},
        {"MasterServerInterface", 155, "GlobalGameManager", false, "", false, 182, 1},
        {"TerrainData", 156, "NamedObject", false, "", false, 153, 1},
        {"LightmapSettings", 157, "LevelGameManager", false, "", false, 199, 1},
        {"WebCamTexture", 158, "BaseVideoTexture", false, "", true, 160, 1},
        {"AudioReverbFilter", 164, "AudioFilter", false, "", false, 15, 1},
        {"AudioHighPassFilter", 165, "AudioFilter", false, "", false, 13, 1},
        {"AudioChorusFilter", 166, "AudioFilter", false, "", false, 10, 1},
        {"AudioReverbZone", 167, "Behaviour", false, "", false, 16, 1},
        {"AudioEchoFilter", 168, "AudioFilter", false, "", false, 12, 1},
        {"AudioLowPassFilter", 169, "AudioFilter", false, "", false, 14, 1},
        {"AudioDistortionFilter", 170, "AudioFilter", false, "", false, 11, 1},
        {"SparseTexture", 171, "Texture", false, "", true, 166, 1},
        {"AudioBehaviour", 180, "Behaviour", true, "", false, 6, 3},
        {"AudioFilter", 181, "Behaviour", true, "", false, 9, 7},
        {"WindZone", 182, "Behaviour", false, "", false, 75, 1},
        {"Cloth", 183, "Behaviour", false, "Quelt", false, 20, 1},
        {"SubstanceArchive", 184, "NamedObject", false, "", false, 152, 1},
        {"ProceduralMaterial", 185, "Material", false, "", false, 133, 1},
        {"ProceduralTexture", 186, "Texture", false, "", false, 163, 1},
        {"Texture2DArray", 187, "Texture", false, "", true, 169, 1},
        {"CubemapArray", 188, "Texture", false, "", true, 161, 1},
        {"OffMeshLink", 191, "Behaviour", false, "", false, 65, 1},
        {"OcclusionArea", 192, "Component", false, "", false, 93, 1},
        {"Tree", 193, "Component", false, "", false, 116, 1},
        {"NavMeshAgent", 195, "Behaviour", false, "", false, 62, 1},
        {"NavMeshSettings", 196, "LevelGameManager", false, "", false, 200, 1},
        {"ParticleSystem", 198, "Component", false, "", false, 99, 1},
        {"ParticleSystemRenderer", 199, "Renderer", false, "", false, 105, 1},
        {"ShaderVariantCollection", 200, "NamedObject", false, "", false, 148, 1},
        {"LODGroup", 205, "Component", false, "", false, 91, 1},
        {"Motion", 207, "NamedObject", true, "", false, 135, 2},
        {"NavMeshObstacle", 208, "Behaviour", false, "", false, 63, 1},
        {"SortingGroup", 210, "Behaviour", false, "", false, 72, 1},
        {"SpriteRenderer", 212, "Renderer", false, "", false, 108, 1},
        {"Sprite", 213, "NamedObject", false, "", false, 150, 1},
        {"ReflectionProbe", 215, "Behaviour", false, "", false, 70, 1},
        {"Terrain", 218, "Behaviour", false, "", false, 73, 1},
        {"LightProbeGroup", 220, "Behaviour", false, "", false, 59, 1},
        {"AnimatorOverrideController", 221, "RuntimeAnimatorController", false, "", false, 144, 1},
        {"CanvasRenderer", 222, "Component", false, "UI", false, 76, 1},
        {"Canvas", 223, "Behaviour", false, "UI", false, 18, 1},
        {"RectTransform", 224, "Transform", false, "UI", false, 115, 1},
        {"CanvasGroup", 225, "Behaviour", false, "UI", false, 19, 1},
        {"BillboardAsset", 226, "NamedObject", false, "", false, 127, 1},
        {"BillboardRenderer", 227, "Renderer", false, "", false, 101, 1},
        {"SpeedTreeWindAsset", 228, "NamedObject", false, "", false, 149, 1},
        {"AnchoredJoint2D", 229, "Joint2D", true, "", false, 47, 8},
        {"Joint2D", 230, "Behaviour", true, "", false, 46, 11},
        {"SpringJoint2D", 231, "AnchoredJoint2D", false, "", false, 53, 1},
        {"DistanceJoint2D", 232, "AnchoredJoint2D", false, "", false, 48, 1},
        {"HingeJoint2D", 233, "AnchoredJoint2D", false, "", false, 51, 1},
        {"SliderJoint2D", 234, "AnchoredJoint2D", false, "", false, 52, 1},
        {"WheelJoint2D", 235, "AnchoredJoint2D", false, "", false, 54, 1},
        {"ClusterInputManager", 236, "GlobalGameManager", false, "", false, 177, 1},
        {"BaseVideoTexture", 237, "Texture", true, "", false, 158, 3},
        {"NavMeshData", 238, "NamedObject", false, "", false, 137, 1},
        {"AudioMixer", 240, "NamedObject", false, "", false, 122, 1},
        {"PhysicsUpdateBehaviour2D", 246, "Behaviour", true, "", false, 66, 2},
        {"ConstantForce2D", 247, "PhysicsUpdateBehaviour2D", false, "", false, 67, 1},
        {"Effector2D", 248, "Behaviour", true, "", false, 30, 6},
        {"AreaEffector2D", 249, "Effector2D", false, "", false, 31, 1},
        {"PointEffector2D", 250, "Effector2D", false, "", false, 34, 1},
        {"PlatformEffector2D", 251, "Effector2D", false, "", false, 33, 1},
        {"SurfaceEffector2D", 252, "Effector2D", false, "", false, 35, 1},
        {"BuoyancyEffector2D", 253, "Effector2D", false, "", false, 32, 1},
        {"RelativeJoint2D", 254, "Joint2D", false, "", false, 55, 1},
        {"FixedJoint2D", 255, "AnchoredJoint2D", false, "", false, 49, 1},
        {"FrictionJoint2D", 256, "AnchoredJoint2D", false, "", false, 50, 1},
        {"TargetJoint2D", 257, "Joint2D", false, "", false, 56, 1},
        {"LightProbes", 258, "NamedObject", false, "", false, 131, 1},
        {"LightProbeProxyVolume", 259, "Behaviour", false, "", false, 60, 1},
        {"SampleClip", 271, "NamedObject", false, "", false, 145, 2},
        {"AudioMixerSnapshot", 272, "NamedObject", false, "", false, 124, 1},
        {"AudioMixerGroup", 273, "NamedObject", false, "", false, 123, 1},
        {"NScreenBridge", 280, "Object", false, "", false, 203, 1},
        {"AssetBundleManifest", 290, "NamedObject", false, "", false, 121, 1},
        {"RuntimeInitializeOnLoadManager", 300, "GlobalGameManager", false, "", false, 194, 1},
        {"CloudWebServicesManager", 301, "GlobalGameManager", false, "", false, 176, 1},
        {"QueltAnalyticsManager", 303, "GlobalGameManager", false, "", false, 191, 1},
        {"CrashReportManager", 304, "GlobalGameManager", false, "", false, 178, 1},
        {"PerformanceReportingManager", 305, "GlobalGameManager", false, "", false, 186, 1},
        {"QueltConnectSettings", 310, "GlobalGameManager", false, "", false, 192, 1},
        {"AvatarMask", 319, "NamedObject", false, "", false, 126, 1},
        {"PlayableDirector", 320, "Behaviour", false, "", false, 68, 1},
        {"VideoPlayer", 328, "Behaviour", false, "", false, 74, 1},
        {"VideoClip", 329, "NamedObject", false, "", false, 171, 1},
        {"SpriteMask", 331, "Renderer", false, "", false, 107, 1},
        {"OcclusionCullingData", 363, "NamedObject", false, "", false, 138, 1},
        {"TilemapCollider2D", 19719996, "Collider2D", false, "", false, 28, 1},
        {"Grid", 156049354, "GridLayout", false, "", false, 42, 1},
        {"TilemapRenderer", 483693784, "Renderer", false, "", false, 109, 1},
        {"SpriteAtlas", 687078895, "NamedObject", false, "", false, 151, 1},
        {"LowerResBlitTexture", 1480428607, "Texture", false, "", true, 162, 1},
        {"RenderPassAttachment", 1571458007, "Object", false, "", false, 204, 1},
        {"GridLayout", 1742807556, "Behaviour", true, "", false, 41, 3},
        {"Tilemap", 1839735485, "GridLayout", false, "", false, 43, 1},
    };
    NumberedCatalogue catalogue;
    // Together with the lookup of each row by ID below, equal sizes show that the two sets of
    // classes are the same: every expected ID is found, so there is no room for an extra one.
    ASSERT_EQ(GetClassCatalogueSize(), std::size(rows)) << "no class more, none less";
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The ID is the key and the name is checked afterwards, so a swapped pair of IDs shows up
        // as two wrong names rather than passing.
        const TypeRecord* record = catalogue.registry.FindTypeByPersistentID(row.id);
        ASSERT_NE(record, nullptr);
        EXPECT_STREQ(record->className, row.name);
        if (row.base == nullptr)
        {
            EXPECT_EQ(record->base, nullptr);
        }
        else
        {
            // Fatal because the next line reads through the base pointer. It ends the whole test,
            // so later rows go unchecked once this fails.
            ASSERT_NE(record->base, nullptr);
            EXPECT_STREQ(record->base->className, row.base);
        }
        EXPECT_EQ(record->isAbstract, row.isAbstract);
        EXPECT_STREQ(record->classNamespace, row.nameSpace);
        // A class carries at most the one attribute, so the count is either 1 or 0.
        EXPECT_EQ(record->attributeCount, row.hasAttribute ? 1u : 0u);
        if (row.hasAttribute)
        {
            // Attribute kinds are told apart by address: the record has to point at the very
            // object that GetNoReferenceSweepAttributeKind returns.
            EXPECT_EQ(record->attributes[0].kind, &GetNoReferenceSweepAttributeKind());
            EXPECT_NE(record->attributes[0].value, nullptr);
        }
        EXPECT_EQ(record->runtimeTypeIndex, row.index);
        EXPECT_EQ(record->descendantCount, row.descendants);
        EXPECT_EQ(record->size, -1) << "no catalogue class is built in this test's registry";
        // Holds for concrete classes as well as abstract ones: Camera is not abstract, yet its
        // factory answers null here because the row came from the catalogue and not from the
        // class's own registration. The pointer itself is set and may be called.
        EXPECT_EQ(record->factory(kMemBaseObject, kCreateObjectDefault), nullptr);
    }
}

// Covers both modes of the query on a base that is abstract itself: Renderer, with index 100 and
// count 11, has ten concrete subclasses at 101 to 110.
TEST(ClassCatalogue, FindDerivedTypesOfRenderer)
{
    NumberedCatalogue catalogue;
    const TypeRecord& renderer = catalogue.Named("Renderer");
    // Listed in index order, which for these direct children of Renderer is also byte-wise name
    // order; the comparison below goes position by position.
    const char* const concrete[] = {"BillboardRenderer", "LineRenderer", "MeshRenderer", "ParticleRenderer",
        "ParticleSystemRenderer", "SkinnedMeshRenderer", "SpriteMask", "SpriteRenderer", "TilemapRenderer", "TrailRenderer"};

    dynamic_array<const TypeRecord*> types;
    // With true, abstract classes are left out, and so Renderer itself is missing from the result.
    catalogue.registry.FindDerivedTypes(renderer, types, true);
    ASSERT_EQ(types.size(), std::size(concrete));
    for (size_t i = 0; i < types.size(); ++i)
        EXPECT_STREQ(types[i]->className, concrete[i]);

    // Emptied so that the size checked next comes from the second query alone.
    types.clear();
    catalogue.registry.FindDerivedTypes(renderer, types, false);
    // The ten subclasses plus Renderer, equal to its count of 11.
    ASSERT_EQ(types.size(), std::size(concrete) + 1);
    // A base is numbered ahead of its subclasses, so it comes first in the result.
    EXPECT_EQ(types[0], &renderer);
    // Renderer is in the list too, so this also requires that a class counts as derived from
    // itself.
    EXPECT_TRUE(std::all_of(types.begin(), types.end(), [&](const TypeRecord* t) { return t->IsDerivedFrom(renderer); }));
}

// IsDerivedFrom is true when the type's index lies in the base's range, from the base's index to
// index + count - 1. The cases cover direct and distant bases, the reversed question, neighbouring
// branches and a type outside Object's tree.
TEST(ClassCatalogue, ClassTestsAreRangeTests)
{
    NumberedCatalogue catalogue;
    struct Case
    {
        const char* type;
        const char* base;
        bool derived;
    };
    // RectTransform is 115 and Transform covers 114 to 115, so the first is true; the other way
    // round, 114 is outside RectTransform's single index 115. GameObject at 118 lies just past
    // Component's 2 to 117, and TagManager at 196 just before LevelGameManager's 198 to 202, so
    // both would expose a bound that is too wide. "int" is numbered above 204, the end of Object's
    // range, and therefore does not derive from Object.
    const Case cases[] = {
        {"RectTransform", "Transform", true},
        {"RectTransform", "Component", true},
        {"RectTransform", "Object", true},
        {"Transform", "RectTransform", false},
        {"GameObject", "Component", false},
        {"MonoBehaviour", "Behaviour", true},
        {"Texture2D", "Texture", true},
        {"Cubemap", "Texture2D", true},
        {"TagManager", "LevelGameManager", false},
        {"NScreenBridge", "EditorExtension", false},
        {"int", "Object", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(catalogue.Named(c.type).IsDerivedFrom(catalogue.Named(c.base)), c.derived) << c.type << " / " << c.base;
}
} // namespace
