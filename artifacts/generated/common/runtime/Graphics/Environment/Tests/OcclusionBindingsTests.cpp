// The occlusion component families' native side on the fake runtime over a real OcclusionArea and
// OcclusionPortal: the names in order, an area's size and centre stored apart, a portal's state
// pushed into the loaded occlusion data only while bound (open while its GameObject is inactive),
// and destroyed components.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Occlusion/OcclusionArea.h"
#include "Runtime/Rendering/Occlusion/OcclusionPortal.h"

namespace
{
// Shared lookup for both occlusion classes. The registrar decides which set of bindings is
// searched, and the full name must include the class. An unknown name records a failure and still
// yields null, so callers rely on the name being right.
template<class Function>
Function* OcclusionCall(void (*registrar)(), const std::string& fullName)
{
    Function* function = FindRegisteredBindingAs<Function>(registrar, fullName);
    EXPECT_NE(function, nullptr) << fullName;
    return function;
}

// Narrows the lookup to the area's registrar and prefix, so tests give just the member and its
// signature.
template<class Function>
Function* AreaCall(const std::string& member)
{
    return OcclusionCall<Function>(&RegisterOcclusionAreaBindings, "QueltEngine.OcclusionArea::" + member);
}

// The portal's counterpart; searching its own registrar means that a portal name registered under
// the area's registrar would not be found.
template<class Function>
Function* PortalCall(const std::string& member)
{
    return OcclusionCall<Function>(&RegisterOcclusionPortalBindings, "QueltEngine.OcclusionPortal::" + member);
}

using ObjectPtr = ScriptingObjectPtr;

/// The occlusion back end's portal switch, recorded.
class RecordingPortalBackEnd final : public OcclusionCullingInterface
{
public:
    // Constructing the object installs it as the process-wide back end, so it must exist before
    // the portal whose pushes are to be recorded.
    RecordingPortalBackEnd() { SetOcclusionCullingInterface(this); }
    // Clears the interface instead of putting an earlier one back, so no pointer to this object
    // remains after its scope ends.
    ~RecordingPortalBackEnd() override { SetOcclusionCullingInterface(nullptr); }
    // A copy would clear the interface in its destructor while the original was still meant to
    // receive calls, hence no copying.
    RecordingPortalBackEnd(const RecordingPortalBackEnd&) = delete;
    RecordingPortalBackEnd& operator=(const RecordingPortalBackEnd&) = delete;

    bool IsModulePresent() const override { return true; }
    // Keeps the index and the state in call order and ignores the two pointers, so the tests can
    // compare exact sequences, repeated values included.
    void SetPortalOpen(const void*, void*, int32_t portalIndex, bool open) override { changes.emplace_back(portalIndex, open); }

    std::vector<std::pair<int32_t, bool>> changes;
};

// Lists what a registrar registers, in order and with duplicates kept, for comparison against a
// literal list.
std::vector<std::string> RegisteredNames(void (*registrar)())
{
    std::vector<std::string> names;
    for (const CapturedRegistration& registration : CaptureRegistrations(registrar))
        names.push_back(registration.name);
    return names;
}
} // namespace

TEST(OcclusionBindingNames, EachClassRegistersItsNamesOnceInOrder)
{
    // Here both getters come before both setters, unlike the paired order of the lens flare names;
    // the order is compared too.
    const std::vector<std::string> area = {"QueltEngine.OcclusionArea::INTERNAL_get_center",
        "QueltEngine.OcclusionArea::INTERNAL_get_size", "QueltEngine.OcclusionArea::INTERNAL_set_center",
        "QueltEngine.OcclusionArea::INTERNAL_set_size"};
    const std::vector<std::string> portal = {"QueltEngine.OcclusionPortal::get_open", "QueltEngine.OcclusionPortal::set_open"};
    EXPECT_TRUE(RegistersExactlyOnce(&RegisterOcclusionAreaBindings, area));
    EXPECT_TRUE(RegistersExactlyOnce(&RegisterOcclusionPortalBindings, portal));
    EXPECT_EQ(RegisteredNames(&RegisterOcclusionAreaBindings), area);
    EXPECT_EQ(RegisteredNames(&RegisterOcclusionPortalBindings), portal);
}

TEST(OcclusionAreaBindings, SizeAndCentreAreStoredApart)
{
    EnsureAllClassesRegistered();
    FakeScriptingRuntime runtime;
    GameObject& gameObject = CreateGameObject("Occlusion Area Binding", {"Transform", "OcclusionArea"});
    OcclusionArea* area = static_cast<OcclusionArea*>(FindComponentOfType(gameObject, *OcclusionArea::GetClassTypeRecord()));
    ASSERT_NE(area, nullptr);
    ObjectPtr self = runtime.WrapperOf(*area);
    // Centre and size share no component value, so storing one in place of the other would be
    // noticed.
    const Vector3f center(1.0f, -2.0f, 3.0f);
    AreaCall<void(ObjectPtr, const Vector3f*)>("INTERNAL_set_center")(self, &center);
    // A zero and a negative extent are deliberate inputs: the read below expects (8, 0, -4) back,
    // so the setter neither clamps nor takes absolute values.
    const Vector3f size(8.0f, 0.0f, -4.0f);
    AreaCall<void(ObjectPtr, const Vector3f*)>("INTERNAL_set_size")(self, &size);
    // One variable serves both reads. The centre is read after the size was set, which is what
    // shows that the second setter left it alone.
    Vector3f read;
    AreaCall<void(ObjectPtr, Vector3f*)>("INTERNAL_get_center")(self, &read);
    EXPECT_EQ(read, center) << "a new size keeps the centre";
    AreaCall<void(ObjectPtr, Vector3f*)>("INTERNAL_get_size")(self, &read);
    EXPECT_EQ(read, size) << "stored as given";
    // Setting the centre and the size must not switch off the view volume flag.
    EXPECT_TRUE(area->IsViewVolume());

    // The wrapper stands for an area whose native object is gone; the setter has to raise before
    // it uses the size it was given.
    ObjectPtr gone = runtime.DestroyedWrapper(runtime.EngineClass("OcclusionArea"));
    std::optional<FakeManagedException> raised =
        CatchManaged([&] { AreaCall<void(ObjectPtr, const Vector3f*)>("INTERNAL_set_size")(gone, &size); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "NullReferenceException");
    EXPECT_EQ(raised->message, "");
    DestroyObject(&gameObject);
}

TEST(OcclusionPortalBindings, TheStateReachesTheOcclusionDataOnlyWhileBound)
{
    EnsureAllClassesRegistered();
    // Ends the test before anything is created if there is no renderer registry.
    ASSERT_TRUE(HasRendererRegistry());
    FakeScriptingRuntime runtime;
    // Declared before the GameObject is made and destroyed after it at the end of the test, so the
    // portal never meets a back end that has already gone out of scope.
    RecordingPortalBackEnd backEnd;
    GameObject& gameObject = CreateGameObject("Occlusion Portal Binding", {"Transform", "OcclusionPortal"});
    OcclusionPortal* portal = static_cast<OcclusionPortal*>(FindComponentOfType(gameObject, *OcclusionPortal::GetClassTypeRecord()));
    ASSERT_NE(portal, nullptr);
    ObjectPtr self = runtime.WrapperOf(*portal);
    // The setter takes its flag as a byte and the getter returns bool; the signatures given here
    // have to match that difference.
    auto setOpen = PortalCall<void(ObjectPtr, uint8_t)>("set_open");
    auto getOpen = PortalCall<bool(ObjectPtr)>("get_open");

    // No index has been given yet, so the closed state is kept in the component and the back end
    // hears nothing.
    setOpen(self, 0);
    EXPECT_FALSE(getOpen(self));
    EXPECT_TRUE(backEnd.changes.empty()) << "an unbound portal only stores";

    // An index binds the portal. The record is cleared afterwards so that the next comparison
    // holds just the setter's own pushes, not what binding may have reported.
    portal->SetPortalIndex(3);
    backEnd.changes.clear();
    // The portal is already closed from the earlier call, yet {3, false} is expected again: the
    // setter pushes every time and does not skip an equal value.
    setOpen(self, 0);
    setOpen(self, 1);
    EXPECT_EQ(backEnd.changes, (std::vector<std::pair<int32_t, bool>>{{3, false}, {3, true}}));

    // Deactivating may push a state of its own, so the record is cleared before the setter is
    // tried.
    gameObject.SetActive(false);
    backEnd.changes.clear();
    // Closing an inactive portal stores false but sends {3, true}: what reaches the occlusion data
    // combines the stored state with the GameObject's activity.
    setOpen(self, 0);
    EXPECT_FALSE(getOpen(self)) << "the stored state, not the effective one";
    EXPECT_EQ(backEnd.changes, (std::vector<std::pair<int32_t, bool>>{{3, true}})) << "inactive: open";

    // -1 unbinds the portal again, so it holds no index when its GameObject is destroyed below.
    portal->SetPortalIndex(-1);
    ObjectPtr gone = runtime.DestroyedWrapper(runtime.EngineClass("OcclusionPortal"));
    std::optional<FakeManagedException> raised = CatchManaged([&] { getOpen(gone); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "NullReferenceException");
    DestroyObject(&gameObject);
}
