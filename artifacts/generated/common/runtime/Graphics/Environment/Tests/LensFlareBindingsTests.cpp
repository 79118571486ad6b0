// The lens flare family's native side on the fake runtime over a real LensFlare: the names in
// order, each setter stored and pushed to the flare manager's slot while the component holds one,
// a disabled component's changes reaching the slot when it is enabled again, the flare as an
// instance ID, and a destroyed component.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Lighting/Flare.h"
#include "Runtime/Rendering/Lighting/FlareManager.h"
#include "Runtime/Rendering/Lighting/LensFlare.h"

namespace
{
// Unprefixed member names in the order the registrar is expected to produce. The names test
// compares the whole sequence, so a binding added, dropped or moved in the registrar needs the
// same change here.
const std::vector<std::string> kLensFlareCallOrder = {"get_brightness", "set_brightness", "get_fadeSpeed",
    "set_fadeSpeed", "INTERNAL_get_color", "INTERNAL_set_color", "get_flare", "set_flare"};

// Finds a lens flare binding by its member name. Function is the caller's statement of the native
// signature, so it has to match the binding's real parameters. A missing name is recorded with
// EXPECT, because ASSERT needs a function returning void; the null pointer is still returned and
// must not be called.
template<class Function>
Function* FlareCall(const std::string& member)
{
    Function* function = FindRegisteredBindingAs<Function>(&RegisterLensFlareBindings, "QueltEngine.LensFlare::" + member);
    EXPECT_NE(function, nullptr) << member;
    return function;
}

using ObjectPtr = ScriptingObjectPtr;

// Gives each test an enabled flare that already holds a slot in a new flare manager, plus the
// managed wrapper that the bindings take as their receiver.
class LensFlareBindings : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        // Dropping the manager first means the flare made below takes its slot from a new one, not
        // from one that still carries slots of earlier tests.
        FlareManager::Destroy();
        m_GameObject = &CreateGameObject("Lens Flare Binding", {"Transform", "LensFlare"});
        m_LensFlare = static_cast<LensFlare*>(FindComponentOfType(*m_GameObject, *LensFlare::GetClassTypeRecord()));
        ASSERT_NE(m_LensFlare, nullptr);
        m_LensFlare->SetEnabled(true);
        // Slot() turns the handle into an index. A handle of -1 would become a huge size_t, so the
        // fixture stops here if no slot was given.
        ASSERT_NE(m_LensFlare->GetFlareHandle(), -1) << "an enabled flare on an active GameObject holds a slot";
        m_Self = m_Runtime.WrapperOf(*m_LensFlare);
    }
    void TearDown() override
    {
        // The GameObject goes before the manager, so the flare that may still hold a slot is
        // destroyed while the manager with that slot exists.
        DestroyObject(m_GameObject);
        FlareManager::Destroy();
    }

    // Reads the handle anew on each call, because disabling and enabling the flare can change it.
    // Call it only while the handle is not -1.
    const FlareEntry& Slot() { return FlareManager::Get().GetFlares()[size_t(m_LensFlare->GetFlareHandle())]; }

    // As a member the fake runtime exists before SetUp wraps the component and lasts until after
    // TearDown has destroyed it.
    FakeScriptingRuntime m_Runtime;
    GameObject* m_GameObject = nullptr;
    LensFlare* m_LensFlare = nullptr;
    ObjectPtr m_Self = nullptr;
};
} // namespace

TEST(LensFlareBindingNames, RegistersItsEightNamesOnceInOrder)
{
    std::vector<std::string> fullNames;
    for (const std::string& name : kLensFlareCallOrder)
        fullNames.push_back("QueltEngine.LensFlare::" + name);
    // Checks the names and their number of registrations; the comparison of captured names below
    // adds the order.
    EXPECT_TRUE(RegistersExactlyOnce(&RegisterLensFlareBindings, fullNames));
    // Captured names are kept with duplicates and in call order, so an extra, missing or swapped
    // registration makes the two vectors differ.
    std::vector<std::string> registered;
    for (const CapturedRegistration& registration : CaptureRegistrations(&RegisterLensFlareBindings))
        registered.push_back(registration.name);
    EXPECT_EQ(registered, fullNames);
}

TEST_F(LensFlareBindings, EverySetterIsStoredAndPushedToTheHeldSlot)
{
    // Each value is checked twice: through the getter, which shows the component stored it, and in
    // the slot, which shows it was pushed without another step.
    FlareCall<void(ObjectPtr, float)>("set_brightness")(m_Self, 0.5f);
    EXPECT_EQ(FlareCall<float(ObjectPtr)>("get_brightness")(m_Self), 0.5f);
    EXPECT_EQ(Slot().brightness, 0.5f);
    FlareCall<void(ObjectPtr, float)>("set_fadeSpeed")(m_Self, 7.0f);
    EXPECT_EQ(FlareCall<float(ObjectPtr)>("get_fadeSpeed")(m_Self), 7.0f);
    EXPECT_EQ(Slot().fadeSpeed, 7.0f);
    // The channels all differ, so a mix-up of channels would show in the green value read through
    // the getter or the blue value read from the slot.
    const ColorRGBAf color(0.25f, 0.5f, 0.75f, 1.0f);
    FlareCall<void(ObjectPtr, const ColorRGBAf*)>("INTERNAL_set_color")(m_Self, &color);
    ColorRGBAf read;
    FlareCall<void(ObjectPtr, ColorRGBAf*)>("INTERNAL_get_color")(m_Self, &read);
    EXPECT_EQ(read.g, 0.5f);
    EXPECT_EQ(Slot().color.b, 0.75f);
    EXPECT_EQ(Slot().brightness, 0.5f) << "the slot gets the whole state each time";

    // The flare asset belongs to no GameObject, so TearDown does not reach it and the test
    // destroys it itself at the end.
    Flare* flare = static_cast<Flare*>(CreateObjectOfType(Flare::GetClassTypeRecord()));
    ASSERT_NE(flare, nullptr);
    ObjectPtr flareWrapper = m_Runtime.WrapperOf(*flare);
    FlareCall<void(ObjectPtr, ObjectPtr)>("set_flare")(m_Self, flareWrapper);
    EXPECT_EQ(m_LensFlare->GetFlare(), flare->GetInstanceID());
    EXPECT_EQ(Slot().flare, flare->GetInstanceID());
    EXPECT_EQ(FlareCall<ObjectPtr(ObjectPtr)>("get_flare")(m_Self), flareWrapper);
    // A null wrapper clears the reference: the component and the slot both hold instance ID 0, and
    // the getter turns that back into null.
    FlareCall<void(ObjectPtr, ObjectPtr)>("set_flare")(m_Self, nullptr);
    EXPECT_EQ(m_LensFlare->GetFlare(), 0);
    EXPECT_EQ(Slot().flare, 0);
    EXPECT_EQ(FlareCall<ObjectPtr(ObjectPtr)>("get_flare")(m_Self), nullptr);
    DestroyObjectInstance(flare);
}

TEST_F(LensFlareBindings, ADisabledFlareOnlyStoresAndItsSlotGetsTheValuesWhenEnabled)
{
    // The handle is saved first because disabling sets the component's own to -1; the saved index
    // is the way to look at the slot it gave up.
    const int32_t held = m_LensFlare->GetFlareHandle();
    m_LensFlare->SetEnabled(false);
    ASSERT_EQ(m_LensFlare->GetFlareHandle(), -1);
    FlareCall<void(ObjectPtr, float)>("set_brightness")(m_Self, 0.125f);
    const ColorRGBAf color(1.0f, 0.0f, 0.5f, 1.0f);
    FlareCall<void(ObjectPtr, const ColorRGBAf*)>("INTERNAL_set_color")(m_Self, &color);
    // The released slot stays in the manager's list, marked unused, so the saved index is still
    // valid here.
    EXPECT_FALSE(FlareManager::Get().GetFlares()[size_t(held)].used);
    // 0.125 was set after the slot was given up. Finding it here would mean that the setter wrote
    // through an old handle.
    EXPECT_NE(FlareManager::Get().GetFlares()[size_t(held)].brightness, 0.125f);
    EXPECT_EQ(FlareCall<float(ObjectPtr)>("get_brightness")(m_Self), 0.125f);

    m_LensFlare->SetEnabled(true);
    ASSERT_NE(m_LensFlare->GetFlareHandle(), -1);
    // Slot() uses the handle handed out by this second enabling, which need not equal the saved
    // one.
    EXPECT_TRUE(Slot().used);
    EXPECT_EQ(Slot().brightness, 0.125f);
    EXPECT_EQ(Slot().color.b, 0.5f);
}

TEST_F(LensFlareBindings, ADestroyedFlareRaisesAnEmptyNullReference)
{
    ObjectPtr gone = m_Runtime.DestroyedWrapper(m_Runtime.EngineClass("LensFlare"));
    // Two receivers take the same path: no wrapper at all, and a wrapper whose native object is
    // gone.
    for (ObjectPtr receiver : {ObjectPtr(nullptr), gone})
    {
        std::optional<FakeManagedException> raised =
            CatchManaged([&] { FlareCall<void(ObjectPtr, float)>("set_brightness")(receiver, 2.0f); });
        ASSERT_TRUE(raised.has_value());
        EXPECT_EQ(raised->className, "NullReferenceException");
        EXPECT_EQ(raised->message, "");
        // The getter has to raise as well; returning null would make a destroyed component look
        // like one without a flare.
        EXPECT_TRUE(CatchManaged([&] { FlareCall<ObjectPtr(ObjectPtr)>("get_flare")(receiver); }).has_value());
    }
}
