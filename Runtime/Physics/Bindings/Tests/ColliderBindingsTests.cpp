// The collider, controller and material calls on the test runtime, called as the runtime calls
// them: a collider's own material made once on first read, the combine modes in the script's
// numbering over the kit's, a contact offset lost on a disabled collider, the mesh collider's and
// the controller's corrections, the controller's do-not-collide bit kept out of the filter word
// that holds the collider's address, a collider's own raycast and bounds, and a script's new
// material.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/Ray.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingClassMaps.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Physics/Bindings/Tests/PhysicsBindingLookup.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Character/CharacterController.h"
#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Physics/Colliders/MeshCollider.h"
#include "Runtime/Physics/Colliders/PhysicMaterial.h"
#include "Runtime/Physics/Kit/KitMaterial.h"
#include "Runtime/Physics/Kit/KitShape.h"
#include "Runtime/Physics/Manager/Tests/PhysicsScriptTest.h"

namespace
{
using GetBoolFunction = bool(ScriptingObjectPtr);
using SetBoolFunction = void(ScriptingObjectPtr, uint8_t);
using GetFloatFunction = float(ScriptingObjectPtr);
using SetFloatFunction = void(ScriptingObjectPtr, float);
using GetIntFunction = int32_t(ScriptingObjectPtr);
using SetIntFunction = void(ScriptingObjectPtr, int32_t);
using GetObjectFunction = ScriptingObjectPtr(ScriptingObjectPtr);
using SetObjectFunction = void(ScriptingObjectPtr, ScriptingObjectPtr);
using GetBoundsFunction = void(ScriptingObjectPtr, AABB*);
using ColliderRaycastFunction = bool(ScriptingObjectPtr, const Ray*, void*, float);
using CreateMaterialFunction = void(ScriptingObjectPtr, ScriptingStringPtr);

// The raycast test reads a float at byte 28 and an object pointer at byte 40 of this buffer. An
// eight-byte pointer there ends exactly at 48, so a smaller buffer would be read past its end.
constexpr int kScriptHitBytes = 48;

// Adds a typed lookup of bindings and a list of materials to release to the physics script
// fixture. A test that makes a material, or has a binding make one, must get it into m_Materials
// through one of the helpers or by hand.
class ColliderBindingsTest : public PhysicsScriptTest
{
protected:
    // GoogleTest runs this even when an ASSERT has left the test early, so a material listed
    // before the failing check is still destroyed.
    void TearDown() override
    {
        // The materials go before the fixture compares the "Physics" bytes: each holds a kit material.
        for (PhysicMaterial* material : m_Materials)
            DestroyObjectInstance(material);
        // The pointers dangle once their objects are destroyed, so the list is emptied before the
        // base fixture takes over.
        m_Materials.clear();
        PhysicsScriptTest::TearDown();
    }

    // The template argument decides the signature the call is made with, so it must match the
    // bound function. EXPECT is used because the ASSERT macros can't return from a function with a
    // result. A null can therefore come back, and the tests assert on it before the first call.
    template<class Function>
    static Function* Binding(const char* managedClass, const char* member)
    {
        Function* function = PhysicsBindingOf<Function>(managedClass, member);
        EXPECT_NE(function, nullptr) << managedClass << "::" << member;
        return function;
    }

    // Brings a material up by hand: reset values first, then the name, then the loaded state.
    // Other tests lean on the result: the combine modes need its kit material, and the obsolete
    // frictions are checked against its reset value of 0.6.
    PhysicMaterial* MakeMaterial(const char* name)
    {
        PhysicMaterial* material = static_cast<PhysicMaterial*>(CreateObjectOfType(PhysicMaterial::GetClassTypeRecord()));
        material->Reset();
        material->SetName(name);
        material->ApplyLoadedState(0);
        m_Materials.push_back(material);
        return material;
    }

    // The material a collider stores, remembered for release when the bindings made it.
    PhysicMaterial* KeepStoredMaterial(const Collider& collider)
    {
        // The collider stores its material as an instance ID, not a pointer, so the ID has to be
        // resolved. Resolving against the PhysicMaterial type is what makes the downcast valid,
        // and a null result is passed on to the caller.
        auto* material = static_cast<PhysicMaterial*>(ResolveReferenceOfClass(collider.GetMaterial(), PhysicMaterial::GetClassTypeRecord()));
        // A collider may store a material that MakeMaterial has already listed. Without the search
        // it would be listed twice and TearDown would destroy it twice.
        if (material != nullptr && std::find(m_Materials.begin(), m_Materials.end(), material) == m_Materials.end())
            m_Materials.push_back(material);
        return material;
    }

    // Each entry must be a live material and appear only once, because TearDown destroys them one
    // by one without looking for repeats.
    std::vector<PhysicMaterial*> m_Materials;
};

// Two colliders start on the same material, so the test can tell a copy given to one of them from
// a change to the shared object.
TEST_F(ColliderBindingsTest, ReadingTheMaterialMakesTheCollidersOwnCopyOnceAndAssignsIt)
{
    auto* getMaterial = Binding<GetObjectFunction>("Collider", "get_material");
    auto* getShared = Binding<GetObjectFunction>("Collider", "get_sharedMaterial");
    auto* setShared = Binding<SetObjectFunction>("Collider", "set_sharedMaterial");
    ASSERT_TRUE(getMaterial != nullptr && getShared != nullptr && setShared != nullptr);

    PhysicMaterial* metal = MakeMaterial("Metal");
    // Set before the copy is made, so the 0.25 read from the copy further down must have come from
    // this material.
    metal->SetBounciness(0.25f);
    BoxCollider* box = Get<BoxCollider>(MakeGameObject("Shared", {"BoxCollider"}));
    BoxCollider* other = Get<BoxCollider>(MakeGameObject("AlsoShared", {"BoxCollider"}));
    ASSERT_TRUE(box != nullptr && other != nullptr);
    const ScriptingObjectPtr boxWrapper = GetOrCreateManagedWrapper(box);
    setShared(boxWrapper, GetOrCreateManagedWrapper(metal));
    setShared(GetOrCreateManagedWrapper(other), GetOrCreateManagedWrapper(metal));
    EXPECT_EQ(getShared(boxWrapper), GetOrCreateManagedWrapper(metal));

    const ScriptingObjectPtr own = getMaterial(boxWrapper);
    // The read made an object that the test did not create, so it is listed before any assertion
    // can end the test. Had the read handed out the shared material instead, the search in the
    // helper would keep it from being listed again, and the second assertion below would fail.
    PhysicMaterial* copy = KeepStoredMaterial(*box);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, metal);
    // Wrappers are compared by identity: the object the binding returned must be the one wrapper
    // that belongs to the stored copy, not another wrapper around it.
    EXPECT_EQ(own, GetOrCreateManagedWrapper(copy));
    EXPECT_EQ(std::string(copy->GetName()), "Metal (Instance)");
    EXPECT_EQ(copy->GetBounciness(), 0.25f);
    EXPECT_EQ(getShared(boxWrapper), own) << "the copy is the collider's material now";
    EXPECT_EQ(getMaterial(boxWrapper), own) << "a second read makes no second copy";
    EXPECT_EQ(other->GetMaterial(), metal->GetInstanceID()) << "the other collider keeps the shared material";

    // With no material assigned there is nothing to copy, yet the read still makes and stores one.
    // Its name has "Default" where the copy above has the source's name, with the same suffix.
    BoxCollider* bare = Get<BoxCollider>(MakeGameObject("Bare", {"BoxCollider"}));
    ASSERT_NE(bare, nullptr);
    const ScriptingObjectPtr fresh = getMaterial(GetOrCreateManagedWrapper(bare));
    PhysicMaterial* defaults = KeepStoredMaterial(*bare);
    ASSERT_NE(defaults, nullptr);
    EXPECT_EQ(fresh, GetOrCreateManagedWrapper(defaults));
    EXPECT_EQ(std::string(defaults->GetName()), "Default (Instance)");
}

TEST_F(ColliderBindingsTest, CombineModesReadBackInTheScriptsNumberingOverTheKitsModes)
{
    auto* setFriction = Binding<SetIntFunction>("PhysicMaterial", "set_frictionCombine");
    auto* getFriction = Binding<GetIntFunction>("PhysicMaterial", "get_frictionCombine");
    auto* setBounce = Binding<SetIntFunction>("PhysicMaterial", "set_bounceCombine");
    auto* getBounce = Binding<GetIntFunction>("PhysicMaterial", "get_bounceCombine");
    ASSERT_TRUE(setFriction != nullptr && getFriction != nullptr && setBounce != nullptr && getBounce != nullptr);
    PhysicMaterial* material = MakeMaterial("Combined");
    ASSERT_NE(material->GetKitMaterial(), nullptr);
    const ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(material);
    // One value written by a script, the value the getter must then give, and the mode the kit
    // material must hold.
    struct Case
    {
        int32_t script;
        int32_t readBack;
        KitCombineMode kit;
    };
    // 0 to 3 are kept and each has its own kit mode. Values outside that range fall back to 0 and
    // average: 7 is written right after 3, so reading 0 shows that the old mode was replaced and
    // not merely left in place.
    for (const Case& test : {Case{0, 0, kKitCombineAverage}, Case{1, 1, kKitCombineMultiply}, Case{2, 2, kKitCombineMin},
             Case{3, 3, kKitCombineMax}, Case{7, 0, kKitCombineAverage}, Case{-1, 0, kKitCombineAverage}})
    {
        SCOPED_TRACE(test.script);
        setFriction(wrapper, test.script);
        setBounce(wrapper, test.script);
        EXPECT_EQ(getFriction(wrapper), test.readBack);
        EXPECT_EQ(getBounce(wrapper), test.readBack);
        // The kit material is checked as well as the getters, since a getter could echo the number
        // while the kit still combined in another mode. Friction and restitution are held
        // separately, so both are compared.
        EXPECT_EQ(material->GetKitMaterial()->GetFrictionCombineMode(), test.kit);
        EXPECT_EQ(material->GetKitMaterial()->GetRestitutionCombineMode(), test.kit);
    }
}

TEST_F(ColliderBindingsTest, TheObsoleteSecondFrictionsReadZeroAndKeepNothing)
{
    PhysicMaterial* material = MakeMaterial("Old");
    const ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(material);
    for (const char* property : {"dynamicFriction2", "staticFriction2"})
    {
        SCOPED_TRACE(property);
        // The joined string is a temporary that lives until the end of the full expression, so its
        // characters stay valid for the whole lookup, including the failure message.
        auto* set = Binding<SetFloatFunction>("PhysicMaterial", (std::string("set_") + property).c_str());
        auto* get = Binding<GetFloatFunction>("PhysicMaterial", (std::string("get_") + property).c_str());
        ASSERT_TRUE(set != nullptr && get != nullptr);
        set(wrapper, 0.9f);
        // 0.9 goes in and 0 comes out, so the setter accepts the value without storing it where
        // the getter could find it.
        EXPECT_EQ(get(wrapper), 0.0f);
    }
    // Both ordinary frictions must still have their reset value. A setter that passed its value on
    // to them would leave 0.9 here.
    EXPECT_EQ(material->GetDynamicFriction(), 0.6f);
    EXPECT_EQ(material->GetStaticFriction(), 0.6f);
}

// Here the script's object exists first and the native material is made for it, the reverse of the
// other tests, where a wrapper is made for an existing native object.
TEST_F(ColliderBindingsTest, AScriptsNewMaterialIsNamedAndBoundToTheScriptsObject)
{
    auto* create = Binding<CreateMaterialFunction>("PhysicMaterial", "Internal_CreateDynamicsMaterial");
    ASSERT_NE(create, nullptr);
    ScriptingClassPtr materialClass = GetScriptingClassForNativeClass(PhysicMaterial::GetClassTypeRecord());
    ASSERT_NE(materialClass, nullptr);
    struct Case
    {
        const char* name;
        const char* expected;
    };
    // The second case passes a null script string, which must give an empty name. The null in the
    // table is turned into a null string argument, so it never reaches the string conversion.
    for (const Case& test : {Case{"Ice", "Ice"}, Case{nullptr, ""}})
    {
        SCOPED_TRACE(test.expected);
        ScriptingObjectPtr managed = NewScriptingObjectOrNull(materialClass);
        ASSERT_NE(managed, nullptr);
        create(managed, test.name != nullptr ? EngineStringToScriptingString(test.name) : nullptr);
        // The create call returns nothing, so the new material is found through the native pointer
        // it left in the script's object. A null here means that the two were never bound.
        auto* material = static_cast<PhysicMaterial*>(static_cast<Object*>(GetWrapperNativePointer(managed)));
        ASSERT_NE(material, nullptr);
        // Added without a search because each pass makes a new material that nothing else has
        // listed.
        m_Materials.push_back(material);
        EXPECT_EQ(std::string(material->GetName()), test.expected);
        // The link is checked the other way too: asking for the material's wrapper must give the
        // script's own object and not a second one.
        EXPECT_EQ(GetOrCreateManagedWrapper(material), managed);
        EXPECT_NE(material->GetKitMaterial(), nullptr) << "made awake, with its kit material";
        EXPECT_EQ(material->GetDynamicFriction(), 0.6f) << "made with the reset values";
    }
}

TEST_F(ColliderBindingsTest, AContactOffsetSetOnADisabledColliderIsLost)
{
    auto* setEnabled = Binding<SetBoolFunction>("Collider", "set_enabled");
    auto* getEnabled = Binding<GetBoolFunction>("Collider", "get_enabled");
    auto* setOffset = Binding<SetFloatFunction>("Collider", "set_contactOffset");
    auto* getOffset = Binding<GetFloatFunction>("Collider", "get_contactOffset");
    ASSERT_TRUE(setEnabled != nullptr && getEnabled != nullptr && setOffset != nullptr && getOffset != nullptr);
    BoxCollider* box = Get<BoxCollider>(MakeGameObject("Offset", {"BoxCollider"}));
    ASSERT_NE(box, nullptr);
    const ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(box);
    // A valid offset goes in first, so both the refused value and the lost value below have
    // something to be compared with.
    setOffset(wrapper, 0.07f);
    EXPECT_FLOAT_EQ(getOffset(wrapper), 0.07f);
    {
        LogCapture capture;
        // Zero is the edge of the allowed range and is itself refused: one message is logged and
        // 0.07 stays.
        setOffset(wrapper, 0.0f);
        EXPECT_EQ(capture.CountContaining("Contact offset must be greater than zero"), 1u);
    }
    EXPECT_FLOAT_EQ(getOffset(wrapper), 0.07f);

    setEnabled(wrapper, 0);
    EXPECT_FALSE(getEnabled(wrapper));
    // Disabling takes the kit shape away. That is the state in which the next write is dropped:
    // 0.2 is set, but 0.07 is still read.
    EXPECT_EQ(box->GetShape(), nullptr);
    setOffset(wrapper, 0.2f);
    EXPECT_FLOAT_EQ(getOffset(wrapper), 0.07f);
    // The flag crosses as a byte, so values other than 0 and 1 can arrive. Enabling also has to
    // bring the shape back, which the last check confirms.
    setEnabled(wrapper, 2);
    EXPECT_TRUE(getEnabled(wrapper)) << "a bool of 2 is true";
    EXPECT_NE(box->GetShape(), nullptr);
}

TEST_F(ColliderBindingsTest, TheMeshColliderKeepsATriggerConvexAndASkinWidthAboveZero)
{
    auto* setConvex = Binding<SetBoolFunction>("MeshCollider", "set_convex");
    auto* getConvex = Binding<GetBoolFunction>("MeshCollider", "get_convex");
    auto* setTrigger = Binding<SetBoolFunction>("Collider", "set_isTrigger");
    auto* setSkin = Binding<SetFloatFunction>("MeshCollider", "set_skinWidth");
    auto* getSkin = Binding<GetFloatFunction>("MeshCollider", "get_skinWidth");
    ASSERT_TRUE(setConvex != nullptr && getConvex != nullptr && setTrigger != nullptr && setSkin != nullptr && getSkin != nullptr);
    MeshCollider* mesh = Get<MeshCollider>(MakeGameObject("Mesh", {"MeshCollider"}));
    ASSERT_NE(mesh, nullptr);
    const ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(mesh);
    // Convex is set before the trigger flag, as the two are tied: once the collider is a trigger,
    // turning convex off is refused with a message and the collider stays convex.
    setConvex(wrapper, 1);
    setTrigger(wrapper, 1);
    ASSERT_TRUE(mesh->GetIsTrigger());
    {
        LogCapture capture;
        setConvex(wrapper, 0);
        EXPECT_EQ(capture.CountContaining("Triggers on concave MeshColliders are not supported"), 1u);
    }
    EXPECT_TRUE(getConvex(wrapper));

    struct Case
    {
        float width;
        float stored;
    };
    // Zero and negative widths become 1e-20, and 0.5 passes unchanged. The largest finite float is
    // stored as the float one step below it, so the upper bound is exclusive just as the lower one
    // is.
    for (const Case& test : {Case{0.0f, 1e-20f}, Case{-3.0f, 1e-20f}, Case{0.5f, 0.5f}, Case{3.4028235e38f, 3.4028233e38f}})
    {
        SCOPED_TRACE(test.width);
        setSkin(wrapper, test.width);
        // The comparison is exact on purpose. EXPECT_FLOAT_EQ accepts floats up to four steps
        // apart and would not tell the last case's input from its stored value.
        EXPECT_EQ(getSkin(wrapper), test.stored);
    }
}

TEST_F(ColliderBindingsTest, TheControllersCorrectionsAndItsDoNotCollideBitBesideTheAddress)
{
    auto* setStep = Binding<SetFloatFunction>("CharacterController", "set_stepOffset");
    auto* getStep = Binding<GetFloatFunction>("CharacterController", "get_stepOffset");
    auto* setDetect = Binding<SetBoolFunction>("CharacterController", "set_detectCollisions");
    auto* getDetect = Binding<GetBoolFunction>("CharacterController", "get_detectCollisions");
    auto* setTrigger = Binding<SetBoolFunction>("Collider", "set_isTrigger");
    ASSERT_TRUE(setStep != nullptr && getStep != nullptr && setDetect != nullptr && getDetect != nullptr && setTrigger != nullptr);
    CharacterController* controller = Get<CharacterController>(MakeGameObject("Walker", {"CharacterController"}));
    ASSERT_NE(controller, nullptr);
    // The filter words are read from the shape further down, so the test can't go on without one.
    ASSERT_NE(controller->GetShape(), nullptr);
    const ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(controller);
    {
        LogCapture capture;
        // One unit above the height is brought down to the height, and -1 below is brought up to
        // 0. Both corrections log a message, and the value is stored corrected, not refused.
        setStep(wrapper, controller->GetHeight() + 1.0f);
        EXPECT_EQ(capture.CountContaining("Step offset can't be greater than the height of the character controller"), 1u);
        EXPECT_EQ(getStep(wrapper), controller->GetHeight());
        setStep(wrapper, -1.0f);
        EXPECT_EQ(capture.CountContaining("Step offset can't be negative"), 1u);
        EXPECT_EQ(getStep(wrapper), 0.0f);
        setTrigger(wrapper, 1);
        EXPECT_EQ(capture.CountContaining("A Character Controller cannot be a trigger."), 1u) << "through the base's setter";
        EXPECT_FALSE(controller->GetIsTrigger());
    }

    // Taken before the flag changes, so the checks compare whole words with their earlier contents
    // and need no fixed values for the other bits.
    const KitFilterData before = controller->GetShape()->GetSimulationFilterData();
    setDetect(wrapper, 0);
    EXPECT_FALSE(getDetect(wrapper));
    const KitFilterData off = controller->GetShape()->GetSimulationFilterData();
    // The bit has the opposite sense to the property: detection off sets 0x10 and detection on
    // clears it. If the word held 0x1, it would become 0x11 and then 0x1 again. The other bits of
    // the word must survive both changes.
    EXPECT_EQ(off.word2, before.word2 | 0x10u);
    EXPECT_EQ(off.word3, before.word3) << "the word of the collider's address stays";
    EXPECT_EQ(off.word0, before.word0);
    setDetect(wrapper, 2);
    EXPECT_TRUE(getDetect(wrapper));
    // Equality with the first snapshot also shows that the bit was clear at the start, so a new
    // controller detects collisions.
    EXPECT_EQ(controller->GetShape()->GetSimulationFilterData().word2, before.word2);
}

TEST_F(ColliderBindingsTest, AColliderRaycastsItsOwnShapeAndReportsItsBoundsAndBody)
{
    auto* raycast = Binding<ColliderRaycastFunction>("Collider", "INTERNAL_CALL_Internal_Raycast");
    auto* bounds = Binding<GetBoundsFunction>("Collider", "INTERNAL_get_bounds");
    auto* attached = Binding<GetObjectFunction>("Collider", "get_attachedRigidbody");
    ASSERT_TRUE(raycast != nullptr && bounds != nullptr && attached != nullptr);
    // The boxes reach 0.5 from their centres, so along z the near faces lie at 4.5 and 7.5. The
    // body object stands at x = 20, away from the ray.
    BoxCollider* box = Get<BoxCollider>(MakeGameObject("Target", {"BoxCollider"}, Vector3f(0.0f, 0.0f, 5.0f)));
    BoxCollider* behind = Get<BoxCollider>(MakeGameObject("Behind", {"BoxCollider"}, Vector3f(0.0f, 0.0f, 8.0f)));
    GameObject& bodyObject = MakeGameObject("Body", {"BoxCollider", "Rigidbody"}, Vector3f(20.0f, 0.0f, 0.0f));
    ASSERT_TRUE(box != nullptr && behind != nullptr);
    // Called before the ray and bounds queries, whose expected results depend on the positions the
    // objects were just given.
    m_Manager->SyncTransforms();
    const ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(box);

    // One buffer serves all the casts below, so what an earlier hit wrote is still there when a
    // later cast runs.
    alignas(8) unsigned char hit[kScriptHitBytes] = {};
    // The direction has length 2, yet the distances expected are in world units: 7.5 to the far
    // box, not 3.75 as a multiple of the direction.
    const Ray forward(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 2.0f));
    ASSERT_TRUE(raycast(GetOrCreateManagedWrapper(behind), &forward, hit, 100.0f)) << "the nearer box is not in the way";
    float distance;
    // The bytes are copied out because reading a float through a cast pointer into a char array
    // would break the aliasing rules.
    std::memcpy(&distance, hit + 28, sizeof(distance));
    EXPECT_NEAR(distance, 7.5f, 1e-4f);
    ASSERT_TRUE(raycast(wrapper, &forward, hit, 100.0f));
    std::memcpy(&distance, hit + 28, sizeof(distance));
    EXPECT_NEAR(distance, 4.5f, 1e-4f);
    ScriptingObjectPtr collider;
    std::memcpy(&collider, hit + 40, sizeof(collider));
    EXPECT_EQ(collider, wrapper);
    // The limit of 4 ends before the near face at 4.5. The buffer still holds the collider from
    // the hit above, so the null read next must have been written by the miss.
    EXPECT_FALSE(raycast(wrapper, &forward, hit, 4.0f)) << "short of the box";
    std::memcpy(&collider, hit + 40, sizeof(collider));
    EXPECT_EQ(collider, nullptr) << "a miss clears the script's collider";

    AABB worldBounds;
    bounds(wrapper, &worldBounds);
    EXPECT_NEAR(worldBounds.m_Center.z, 5.0f, 1e-4f);
    // The extent is half the size, so a box one unit wide gives 0.5 around the centre at z = 5.
    EXPECT_NEAR(worldBounds.m_Extent.x, 0.5f, 1e-3f);
    EXPECT_EQ(attached(wrapper), nullptr) << "a static collider has no body";
    // This collider shares its object with a Rigidbody, and the binding must return that very
    // body's wrapper.
    BoxCollider* bodyBox = Get<BoxCollider>(bodyObject);
    ASSERT_NE(bodyBox, nullptr);
    EXPECT_EQ(attached(GetOrCreateManagedWrapper(bodyBox)), GetOrCreateManagedWrapper(Get<Rigidbody>(bodyObject)));
}
} // namespace
