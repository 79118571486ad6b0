// The WindZone calls on the fake runtime over a real zone: the twelve names in order, reached
// through the wind module's entry and bound once by the whole registration; every setting read
// and written as stored (no validation, a NaN stored too); a mode of 2 seen by the force query as
// spherical but only by direction queries for mode 2; a missing receiver raising the empty
// NullReferenceException.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Graphics/Modules/WindZoneBindings.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Terrain/Wind/WindManager.h"
#include "Runtime/Terrain/Wind/WindModule.h"
#include "Runtime/Terrain/Wind/WindZone.h"

namespace
{
// Bare member names, each getter followed by its setter. The order counts, because the naming test
// compares this list with the order of registration.
const std::vector<std::string> kWindZoneMembers = {"get_mode", "set_mode", "get_radius", "set_radius", "get_windMain",
    "set_windMain", "get_windTurbulence", "set_windTurbulence", "get_windPulseMagnitude", "set_windPulseMagnitude",
    "get_windPulseFrequency", "set_windPulseFrequency"};

using ObjectPtr = ScriptingObjectPtr;

// Function is a plain function type with the receiver first, such as float(ObjectPtr). EXPECT is
// used because gtest's ASSERT macros cannot stand in a function that returns a value.
template<class Function>
Function* WindZoneCall(const std::string& member)
{
    Function* function =
        FindRegisteredBindingAs<Function>(&RegisterWindZoneBindings, "QueltEngine.WindZone::" + member);
    EXPECT_NE(function, nullptr) << member;
    return function;
}

class WindZoneBindings : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        m_GameObject = &CreateGameObject("Wind Zone Binding", {"Transform", "WindZone"});
        m_Zone = static_cast<WindZone*>(FindComponentOfType(*m_GameObject, *WindZone::GetClassTypeRecord()));
        // The lines below dereference the zone, so a null one must end SetUp here. gtest then
        // skips the test body but still runs TearDown.
        ASSERT_NE(m_Zone, nullptr);
        m_Zone->SetEnabled(true);
        m_Self = m_Runtime.WrapperOf(*m_Zone);
    }
    // Runs before the fixture's members are destroyed, so m_Runtime still exists while the object
    // goes. The wind queries take no zone argument, so a zone left alive could also add to a later
    // test's result.
    void TearDown() override { DestroyObject(m_GameObject); }

    FakeScriptingRuntime m_Runtime;
    GameObject* m_GameObject = nullptr;
    WindZone* m_Zone = nullptr;
    ObjectPtr m_Self = nullptr;
};

// One float property: name is the part after get_ or set_, and read reaches the zone's own getter,
// so a written value can be checked without going through the binding under test.
struct FloatSetting
{
    const char* name;
    float defaultValue;
    float (WindZone::*read)() const;
};

const FloatSetting kFloatSettings[] = {
    {"radius", 20.0f, &WindZone::GetRadius},
    {"windMain", 1.0f, &WindZone::GetWindMain},
    {"windTurbulence", 1.0f, &WindZone::GetWindTurbulence},
    {"windPulseMagnitude", 0.5f, &WindZone::GetWindPulseMagnitude},
    {"windPulseFrequency", 0.01f, &WindZone::GetWindPulseFrequency},
};
} // namespace

TEST(WindZoneBindingNames, TheWindModulesEntryRegistersTheTwelveNamesInOrderAndThePlayerBindsThemOnce)
{
    EXPECT_TRUE(RegistersExactlyOnceInOrder(&RegisterWindZoneBindings, "QueltEngine.WindZone", kWindZoneMembers));
    // The hook has to be set already when the test starts; nothing here installs it. The next
    // check depends on it, since it expects the module's entry to yield the same twelve names.
    EXPECT_EQ(GetWindScriptBindingsHook(), &RegisterWindZoneBindings) << "installed before start-up";
    EXPECT_TRUE(RegistersExactlyOnceInOrder(&RegisterWindScriptBindings, "QueltEngine.WindZone", kWindZoneMembers));
    std::vector<std::string> all;
    // Runs the whole registration and counts full names: 0 would mean the module's entry was never
    // reached, 2 that the zone's calls were bound by two routes.
    for (const CapturedRegistration& registration : CaptureRegistrations(&RegisterAllInternalCalls))
        all.push_back(registration.name);
    for (const std::string& member : kWindZoneMembers)
        EXPECT_EQ(std::count(all.begin(), all.end(), "QueltEngine.WindZone::" + member), 1) << member;
}

TEST_F(WindZoneBindings, EverySettingReadsTheDefaultAndKeepsWhatIsWrittenUnchecked)
{
    EXPECT_EQ(WindZoneCall<int32_t(ObjectPtr)>("get_mode")(m_Self), 0);
    WindZoneCall<void(ObjectPtr, int32_t)>("set_mode")(m_Self, 1);
    // Read from the zone as well as through the binding, so a getter and setter that agree with
    // each other but use the wrong field still fail.
    EXPECT_EQ(m_Zone->GetMode(), 1);
    EXPECT_EQ(WindZoneCall<int32_t(ObjectPtr)>("get_mode")(m_Self), 1);

    for (const FloatSetting& setting : kFloatSettings)
    {
        SCOPED_TRACE(setting.name);
        auto* get = WindZoneCall<float(ObjectPtr)>(std::string("get_") + setting.name);
        auto* set = WindZoneCall<void(ObjectPtr, float)>(std::string("set_") + setting.name);
        EXPECT_EQ(get(m_Self), setting.defaultValue);
        // A clamp at zero would change -3.5. All three values are exact in binary, so plain
        // equality is enough.
        for (float value : {-3.5f, 0.0f, 7.25f})
        {
            set(m_Self, value);
            EXPECT_EQ((m_Zone->*setting.read)(), value);
            EXPECT_EQ(get(m_Self), value);
        }
        set(m_Self, std::numeric_limits<float>::quiet_NaN());
        // NaN is unequal to itself, so EXPECT_EQ would fail even when the NaN was stored
        // correctly.
        EXPECT_TRUE(std::isnan((m_Zone->*setting.read)()));
        set(m_Self, 2.0f);
        EXPECT_EQ(get(m_Self), 2.0f) << "a NaN is left for any other value";
    }
}

// Any mode but 0 makes a spherical zone; direction queries filter by the exact mode.
TEST_F(WindZoneBindings, AModeOfTwoIsSphericalForTheForceButSeenOnlyByDirectionQueriesForTwo)
{
    WindZoneCall<void(ObjectPtr, int32_t)>("set_mode")(m_Self, 2);
    // Takes the pulse out of the force, which would otherwise have the default magnitude of 0.5.
    WindZoneCall<void(ObjectPtr, float)>("set_windPulseMagnitude")(m_Self, 0.0f);
    // Centre and half extents: the box spans x from 2.5 to 3.5, well within the default radius of
    // 20, and is centred on z = 0, so an outward force has no z part.
    const AABB bounds(Vector3f(3.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f));
    const Vector4f force = GetWindManager().ComputeWindForce(bounds);
    EXPECT_GT(force.x, 0.0f) << "blowing outwards from the zone along +x";
    EXPECT_EQ(force.z, 0.0f);
    const Vector3f spherical = GetWindManager().ComputeWindDirection(bounds, 1);
    EXPECT_EQ(spherical.x, 0.0f);
    EXPECT_GT(GetWindManager().ComputeWindDirection(bounds, 2).x, 0.0f);
}

TEST_F(WindZoneBindings, AMissingReceiverRaisesAnEmptyNullReference)
{
    // A wrapper that is itself not null but whose native object is gone; it must raise just as a
    // null receiver does.
    const ObjectPtr gone = m_Runtime.DestroyedWrapper(m_Runtime.EngineClass("WindZone"));
    for (ObjectPtr receiver : {ObjectPtr(nullptr), gone})
    {
        std::optional<FakeManagedException> raised =
            CatchManaged([&] { WindZoneCall<void(ObjectPtr, float)>("set_radius")(receiver, 2.0f); });
        // The optional is empty when nothing was raised, so this has to stop the test before the
        // reads below.
        ASSERT_TRUE(raised.has_value());
        EXPECT_EQ(raised->className, "NullReferenceException");
        EXPECT_EQ(raised->message, "");
        EXPECT_TRUE(CatchManaged([&] { WindZoneCall<int32_t(ObjectPtr)>("get_mode")(receiver); }).has_value());
    }
    // The refused writes of 2.0 must not have landed on the fixture's live zone, which still has
    // its default.
    EXPECT_EQ(m_Zone->GetRadius(), 20.0f);
}
