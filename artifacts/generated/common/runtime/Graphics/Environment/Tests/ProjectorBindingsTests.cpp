// The projector family's native side on the fake runtime over a real Projector on a GameObject:
// the names in order, each projection setter followed by the consistency check (perspective and
// orthographic planes, values kept away from zero with their sign), the layer mask stored as
// given, the material as an instance ID, and a destroyed projector.
#include <gtest/gtest.h>

#include <cstdint>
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
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Culling/Projector.h"
#include "Runtime/Rendering/Materials/Material.h"

namespace
{
// The five float getters come first, then their five setters, then the remaining properties as
// pairs. The names test compares this sequence element by element.
const std::vector<std::string> kProjectorCallOrder = {"get_nearClipPlane", "get_farClipPlane", "get_fieldOfView",
    "get_aspectRatio", "get_orthographicSize", "set_nearClipPlane", "set_farClipPlane", "set_fieldOfView",
    "set_aspectRatio", "set_orthographicSize", "get_orthographic", "set_orthographic", "get_ignoreLayers",
    "set_ignoreLayers", "get_material", "set_material"};

// Looks a projector binding up by member name. The caller supplies the exact signature; an unknown
// name fails the test and gives back null.
template<class Function>
Function* ProjectorCall(const std::string& member)
{
    Function* function = FindRegisteredBindingAs<Function>(&RegisterProjectorBindings, "QueltEngine.Projector::" + member);
    EXPECT_NE(function, nullptr) << member;
    return function;
}

using ObjectPtr = ScriptingObjectPtr;

// Puts a real Projector on a GameObject and offers short accessors that go through the bindings,
// so the tests exercise the native functions and not just the component.
class ProjectorBindings : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        m_GameObject = &CreateGameObject("Projector Binding", {"Transform", "Projector"});
        m_Projector = static_cast<Projector*>(FindComponentOfType(*m_GameObject, *Projector::GetClassTypeRecord()));
        ASSERT_NE(m_Projector, nullptr);
        m_Self = m_Runtime.WrapperOf(*m_Projector);
    }
    void TearDown() override { DestroyObject(m_GameObject); }

    // Joins "set_" and the property name, so one row of a table can name any float property. Each
    // such name must exist as a binding, since the returned pointer is called at once.
    void Set(const char* property, float value) { ProjectorCall<void(ObjectPtr, float)>(std::string("set_") + property)(m_Self, value); }
    float Get(const char* property) { return ProjectorCall<float(ObjectPtr)>(std::string("get_") + property)(m_Self); }
    // The flag crosses as a byte, 1 or 0, to match the setter's uint8_t parameter.
    void SetOrthographic(bool value) { ProjectorCall<void(ObjectPtr, uint8_t)>("set_orthographic")(m_Self, value ? 1 : 0); }

    FakeScriptingRuntime m_Runtime;
    GameObject* m_GameObject = nullptr;
    Projector* m_Projector = nullptr;
    ObjectPtr m_Self = nullptr;
};
} // namespace

TEST(ProjectorBindingNames, RegistersItsSixteenNamesOnceInOrder)
{
    std::vector<std::string> fullNames;
    for (const std::string& name : kProjectorCallOrder)
        fullNames.push_back("QueltEngine.Projector::" + name);
    EXPECT_TRUE(RegistersExactlyOnce(&RegisterProjectorBindings, fullNames));
    std::vector<std::string> registered;
    for (const CapturedRegistration& registration : CaptureRegistrations(&RegisterProjectorBindings))
        registered.push_back(registration.name);
    EXPECT_EQ(registered, fullNames);
}

TEST_F(ProjectorBindings, PerspectivePlanesAreKeptApartAfterEverySetter)
{
    // Start planes, one setter call, and both planes expected afterwards; both are checked because
    // setting one can move the other.
    struct Row
    {
        float nearBefore;
        float farBefore;
        const char* set;
        float value;
        float nearAfter;
        float farAfter;
    };
    // Perspective keeps near at 0.01 or more and far at least 0.01 beyond it. A far of 0.005 with
    // near 0.01 becomes 0.02; a near of 20 with far 10 stays and pushes far to 20.01. The last
    // row, far 7 with near 0.5, already fits and is left alone.
    const Row rows[] = {
        {0.1f, 100.0f, "nearClipPlane", 0.0f, 0.01f, 100.0f},
        {0.1f, 100.0f, "nearClipPlane", -3.0f, 0.01f, 100.0f},
        {0.01f, 100.0f, "farClipPlane", 0.005f, 0.01f, 0.02f},
        {5.0f, 100.0f, "farClipPlane", 5.0f, 5.0f, 5.01f},
        {0.5f, 10.0f, "nearClipPlane", 20.0f, 20.0f, 20.01f},
        {0.5f, 10.0f, "farClipPlane", 7.0f, 0.5f, 7.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.set) + " " + std::to_string(row.value));
        // Near is set first and far second. Every start pair has near below far, so whatever the
        // previous row left behind, the second call ends on the pair the row asks for.
        m_Projector->SetNearClipPlane(row.nearBefore);
        m_Projector->SetFarClipPlane(row.farBefore);
        Set(row.set, row.value);
        // The results come from float sums such as 5 + 0.01, so the comparison allows a few units
        // in the last place.
        EXPECT_FLOAT_EQ(Get("nearClipPlane"), row.nearAfter);
        EXPECT_FLOAT_EQ(Get("farClipPlane"), row.farAfter);
    }
}

TEST_F(ProjectorBindings, OrthographicPlanesKeepTheirGapInTheDirectionOfTheirDifference)
{
    // The mode comes first, because under the perspective rule the zero and negative near planes
    // below would be raised to 0.01.
    SetOrthographic(true);
    EXPECT_TRUE(ProjectorCall<bool(ObjectPtr)>("get_orthographic")(m_Self));
    struct Row
    {
        float nearPlane;
        float farPlane;
        float farAfter;
    };
    // Orthographic planes may lie behind the projector.
    const Row rows[] = {{5.0f, 5.0f, 5.01f}, {5.0f, 4.995f, 4.99f}, {-2.0f, -1.995f, -1.99f}, {0.0f, -3.0f, -3.0f}};
    // The gap is widened to 0.01 on the side where far already lies. For near 5 and far 4.995 the
    // difference is -0.005, so far becomes 4.99; for -2 and -1.995 it is positive, giving -1.99.
    // Equal planes count as positive. Far -3 behind near 0 is wide enough and stays.
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.nearPlane) + " " + std::to_string(row.farPlane));
        // This call is checked against the far plane of the previous row and may move it; the far
        // setter that follows overwrites that, so the order matters.
        Set("nearClipPlane", row.nearPlane);
        Set("farClipPlane", row.farPlane);
        EXPECT_FLOAT_EQ(Get("nearClipPlane"), row.nearPlane);
        EXPECT_FLOAT_EQ(Get("farClipPlane"), row.farAfter);
    }
    // Switching to perspective runs the check: near 0 becomes 0.01, far follows it.
    SetOrthographic(false);
    // The last row left near at 0 and far at -3, a pair that was valid a moment ago, so it is the
    // mode setter itself that has to correct both.
    EXPECT_FLOAT_EQ(Get("nearClipPlane"), 0.01f);
    EXPECT_FLOAT_EQ(Get("farClipPlane"), 0.02f);
}

TEST_F(ProjectorBindings, FieldOfViewAspectAndSizeStayAwayFromZeroWithTheirSign)
{
    // The three properties share one rule, so the same rows run for each of them.
    for (const char* property : {"fieldOfView", "aspectRatio", "orthographicSize"})
    {
        SCOPED_TRACE(property);
        struct Row
        {
            float value;
            float readBack;
        };
        // Sizes below 1e-8 are raised to 1e-8 with their sign kept: 5e-9 gives 1e-8 and -5e-9
        // gives -1e-8. Negative zero is not less than zero, so it takes the positive limit. Values
        // further out, negative ones included, pass unchanged.
        for (const Row& row : {Row{0.0f, 1e-8f}, Row{-0.0f, 1e-8f}, Row{5e-9f, 1e-8f}, Row{-5e-9f, -1e-8f},
                 Row{-2.0f, -2.0f}, Row{45.0f, 45.0f}})
        {
            Set(property, row.value);
            // Exact comparison works because the result is either the limit itself or the value as
            // given, with no arithmetic in between.
            EXPECT_EQ(Get(property), row.readBack) << row.value;
        }
    }
}

TEST_F(ProjectorBindings, LayersAreStoredAsGivenAndTheMaterialAsItsInstanceID)
{
    // A mask with its top bit set is negative as a signed integer. -2 is kept as the bits
    // 0xFFFFFFFE and must come back as -2, so no clamp may touch it.
    ProjectorCall<void(ObjectPtr, int32_t)>("set_ignoreLayers")(m_Self, -2);
    EXPECT_EQ(m_Projector->GetIgnoreLayers(), 0xFFFFFFFEu);
    EXPECT_EQ(ProjectorCall<int32_t(ObjectPtr)>("get_ignoreLayers")(m_Self), -2);

    // Created outside the GameObject, because the test destroys it itself while the projector
    // still refers to it.
    Material* material = static_cast<Material*>(CreateObjectOfType(Material::GetClassTypeRecord()));
    ASSERT_NE(material, nullptr);
    ObjectPtr wrapper = m_Runtime.WrapperOf(*material);
    // A new projector has no material, which reads as null and not as an error.
    EXPECT_EQ(ProjectorCall<ObjectPtr(ObjectPtr)>("get_material")(m_Self), nullptr);
    ProjectorCall<void(ObjectPtr, ObjectPtr)>("set_material")(m_Self, wrapper);
    EXPECT_EQ(m_Projector->GetMaterialID(), material->GetInstanceID());
    EXPECT_EQ(ProjectorCall<ObjectPtr(ObjectPtr)>("get_material")(m_Self), wrapper);
    ProjectorCall<void(ObjectPtr, ObjectPtr)>("set_material")(m_Self, nullptr);
    EXPECT_EQ(m_Projector->GetMaterialID(), 0);
    // Set once more after the clearing, so that the projector holds the ID at the moment the
    // material is destroyed.
    ProjectorCall<void(ObjectPtr, ObjectPtr)>("set_material")(m_Self, wrapper);
    DestroyObjectInstance(material);
    EXPECT_EQ(ProjectorCall<ObjectPtr(ObjectPtr)>("get_material")(m_Self), nullptr) << "a gone material reads null";
}

TEST_F(ProjectorBindings, ADestroyedProjectorRaisesAnEmptyNullReference)
{
    ObjectPtr gone = m_Runtime.DestroyedWrapper(m_Runtime.EngineClass("Projector"));
    // A null receiver and one whose native projector is gone must be indistinguishable to the
    // caller.
    for (ObjectPtr receiver : {ObjectPtr(nullptr), gone})
    {
        // The lookup runs inside the lambda together with the call, and the raised exception is
        // handed back as a value to inspect.
        std::optional<FakeManagedException> raised =
            CatchManaged([&] { ProjectorCall<void(ObjectPtr, float)>("set_fieldOfView")(receiver, 30.0f); });
        ASSERT_TRUE(raised.has_value());
        EXPECT_EQ(raised->className, "NullReferenceException");
        EXPECT_EQ(raised->message, "");
        EXPECT_TRUE(CatchManaged([&] { ProjectorCall<ObjectPtr(ObjectPtr)>("get_material")(receiver); }).has_value());
    }
}
