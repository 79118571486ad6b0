// The skybox family's native side on the fake runtime, against recording skybox operations over a
// stand-in component (no Skybox component exists in this player): the names in order, the
// material in and out, and a receiver that is no skybox or has no operations to reach it.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Lighting/SkyboxScriptOperations.h"
#include "Runtime/Rendering/Materials/Material.h"

namespace
{
// Function is the binding's native signature as the caller spells it, for example void(ObjectPtr,
// ObjectPtr) for set_material, so it has to match the registered function.
template<class Function>
Function* SkyboxCall(const std::string& member)
{
    Function* function = FindRegisteredBindingAs<Function>(&RegisterSkyboxBindings, "QueltEngine.Skybox::" + member);
    // A missing name is reported by name but does not stop the test here, because the ASSERT
    // macros need a function returning void.
    EXPECT_NE(function, nullptr) << member;
    return function;
}

using ObjectPtr = ScriptingObjectPtr;

/// Skybox operations over stand-in objects, recording every material handed in.
class RecordingSkyboxOperations : public SkyboxScriptOperations
{
public:
    // Being a key in the map is what makes an object a skybox, so one whose material is null still
    // counts.
    bool IsSkybox(const Object& object) override { return materials.count(&object) != 0; }
    // Leaves no entry in calls, and at() throws for an object that was never put in the map.
    Material* GetMaterial(Object& skybox) override { return materials.at(&skybox); }
    void SetMaterial(Object& skybox, Material* material) override
    {
        // Logs the instance ID, so a test can build the expected text from the material it
        // created.
        calls.push_back(material != nullptr ? "SetMaterial " + std::to_string(material->GetInstanceID()) : "SetMaterial null");
        materials.at(&skybox) = material;
    }

    std::map<const Object*, Material*> materials;
    std::vector<std::string> calls;
};

// Puts the recording operations in the global slot for the length of each test, with a plain
// Transform playing the skybox.
class SkyboxBindings : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        // The Skybox component's own operations, installed at start-up, come back at the end.
        m_Previous = GetSkyboxScriptOperations();
        SetSkyboxScriptOperations(&m_Operations);
        m_Holder = &CreateGameObject("Skybox Binding", {"Transform"});
        m_Skybox = FindComponentOfType(*m_Holder, *Transform::GetClassTypeRecord());
        // The null entry makes the Transform pass IsSkybox while it has no material yet.
        m_Operations.materials[m_Skybox] = nullptr;
        m_Self = m_Runtime.WrapperOf(*m_Skybox);
    }
    void TearDown() override
    {
        DestroyObject(m_Holder);
        // The slot points at a member of this fixture, so it must be reset before the fixture
        // dies; this also undoes a test that installed null.
        SetSkyboxScriptOperations(m_Previous);
    }

    FakeScriptingRuntime m_Runtime;
    RecordingSkyboxOperations m_Operations;
    SkyboxScriptOperations* m_Previous = nullptr;
    GameObject* m_Holder = nullptr;
    Object* m_Skybox = nullptr;
    ObjectPtr m_Self = nullptr;
};
} // namespace

TEST(SkyboxBindingNames, RegistersItsTwoNamesOnceInOrder)
{
    const std::vector<std::string> fullNames = {"QueltEngine.Skybox::get_material", "QueltEngine.Skybox::set_material"};
    EXPECT_TRUE(RegistersExactlyOnce(&RegisterSkyboxBindings, fullNames));
    std::vector<std::string> registered;
    // Comparing whole vectors checks the order and also fails on a third name.
    for (const CapturedRegistration& registration : CaptureRegistrations(&RegisterSkyboxBindings))
        registered.push_back(registration.name);
    EXPECT_EQ(registered, fullNames);
}

TEST_F(SkyboxBindings, TheMaterialGoesThroughTheSkyboxBothWays)
{
    Material* material = static_cast<Material*>(CreateObjectOfType(Material::GetClassTypeRecord()));
    ASSERT_NE(material, nullptr);
    ObjectPtr wrapper = m_Runtime.WrapperOf(*material);
    // The entry from SetUp is still null, so the getter hands back a null wrapper.
    EXPECT_EQ(SkyboxCall<ObjectPtr(ObjectPtr)>("get_material")(m_Self), nullptr);
    SkyboxCall<void(ObjectPtr, ObjectPtr)>("set_material")(m_Self, wrapper);
    EXPECT_EQ(SkyboxCall<ObjectPtr(ObjectPtr)>("get_material")(m_Self), wrapper);
    SkyboxCall<void(ObjectPtr, ObjectPtr)>("set_material")(m_Self, nullptr);
    // A wrapper whose native object is gone reaches the operations as null, just like a plain
    // null.
    SkyboxCall<void(ObjectPtr, ObjectPtr)>("set_material")(m_Self, m_Runtime.DestroyedWrapper(m_Runtime.EngineClass("Material")));
    // Three sets give three entries; the two reads add none.
    EXPECT_EQ(m_Operations.calls, (std::vector<std::string>{"SetMaterial " + std::to_string(material->GetInstanceID()),
                                      "SetMaterial null", "SetMaterial null"}));
    // The material is not part of the holder, so TearDown would not remove it.
    DestroyObjectInstance(material);
}

TEST_F(SkyboxBindings, AReceiverThatIsNoSkyboxRaisesAnEmptyNullReference)
{
    // Has the same component type as the fixture's skybox but no map entry, so IsSkybox alone
    // tells them apart.
    GameObject& other = CreateGameObject("Not A Skybox", {"Transform"});
    ObjectPtr notASkybox = m_Runtime.WrapperOf(*FindComponentOfType(other, *Transform::GetClassTypeRecord()));
    ObjectPtr gone = m_Runtime.DestroyedWrapper(m_Runtime.EngineClass("Skybox"));
    for (ObjectPtr receiver : {ObjectPtr(nullptr), gone, notASkybox})
    {
        std::optional<FakeManagedException> raised =
            CatchManaged([&] { SkyboxCall<void(ObjectPtr, ObjectPtr)>("set_material")(receiver, nullptr); });
        // Stops the test before an empty optional is dereferenced below.
        ASSERT_TRUE(raised.has_value());
        EXPECT_EQ(raised->className, "NullReferenceException");
        EXPECT_EQ(raised->message, "");
    }
    // Without operations even the valid receiver raises.
    SetSkyboxScriptOperations(nullptr);
    EXPECT_TRUE(CatchManaged([&] { SkyboxCall<ObjectPtr(ObjectPtr)>("get_material")(m_Self); }).has_value());
    // None of the rejected set_material calls got as far as SetMaterial.
    EXPECT_TRUE(m_Operations.calls.empty());
    DestroyObject(&other);
}
