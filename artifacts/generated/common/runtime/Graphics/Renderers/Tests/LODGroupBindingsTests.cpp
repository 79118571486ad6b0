// The LOD group family's native side on the fake runtime over a real LODGroup on a GameObject:
// the names in order, levels in and out (renderers as instance IDs and back, a gone renderer as
// null), the level-count warning and the order error reported before the group is looked at, the
// clamps, and the static duration's refusal.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Culling/LODGroup.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"

namespace
{
// The bare member names in registration order. The names test compares this list position by
// position with what the registrar adds, so both must change together.
const std::vector<std::string> kLODGroupCallOrder = {"INTERNAL_get_localReferencePoint",
    "INTERNAL_set_localReferencePoint", "get_size", "set_size", "get_lodCount", "get_fadeMode", "set_fadeMode",
    "get_animateCrossFading", "set_animateCrossFading", "get_enabled", "set_enabled", "RecalculateBounds", "GetLODs",
    "SetLODs", "ForceLOD", "get_crossFadeAnimationDuration", "set_crossFadeAnimationDuration"};

// Finds a binding by full name and returns it with the signature given by the caller, which must
// match the registered function. A miss is recorded as a failure with the member's name, and null
// is returned.
template<class Function>
Function* LODGroupCall(const char* member)
{
    Function* function =
        FindRegisteredBindingAs<Function>(&RegisterLODGroupBindings, std::string("QueltEngine.LODGroup::") + member);
    EXPECT_NE(function, nullptr) << member;
    return function;
}

/// A managed LOD as the bindings read and write it.
struct LODGroupBindingLevel
{
    // The fields' order and sizes are the contract here: whole elements are copied as raw bytes in
    // both directions, so a field added or moved on one side only would shift the values after it.
    float height;
    float fadeWidth;
    // An array of renderer references. Null is accepted when setting levels and stands for a level
    // without renderers.
    ScriptingArrayPtr renderers;
};

using LODGroupSetLODsCall = void(ScriptingObjectPtr, ScriptingArrayPtr);
using LODGroupGetLODsCall = ScriptingArrayPtr(ScriptingObjectPtr);

// Compared as a whole string with the logged error, so its wording and spelling must stay
// identical to what the binding reports.
constexpr const char* kLODGroupBindingOrderError =
    "SetLODs: Attempting to set LOD where the screen relative size is greater then or equal to a higher detail LOD "
    "level.";

// The group and the renderer are real components of one GameObject, so tests can set through the
// binding and check the native group directly. Errors are collected by the runtime and handed out
// by TakeLoggedErrors.
class LODGroupBindings : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        m_GameObject = &CreateGameObject("LOD Binding", {"Transform", "LODGroup", "MeshRenderer"});
        m_Group = static_cast<LODGroup*>(FindComponentOfType(*m_GameObject, *LODGroup::GetClassTypeRecord()));
        m_Renderer = FindComponentOfType(*m_GameObject, *MeshRenderer::GetClassTypeRecord());
        ASSERT_NE(m_Group, nullptr);
        ASSERT_NE(m_Renderer, nullptr);
        m_Self = m_Runtime.WrapperOf(*m_Group);
        // Drops anything logged while the objects were created, because several tests compare the
        // complete list of errors.
        m_Runtime.TakeLoggedErrors();
    }
    // Destroying the GameObject takes its components with it, so m_Group and m_Renderer are not
    // destroyed separately.
    void TearDown() override { DestroyObject(m_GameObject); }

    /// A managed LOD array of (height, fade width) levels; level 0 lists `renderers`.
    ScriptingArrayPtr Levels(const std::vector<std::pair<float, float>>& levels, std::vector<ScriptingObjectPtr> renderers = {})
    {
        ScriptingArrayPtr array =
            m_Runtime.NewArray(m_Runtime.EngineClass("LOD"), sizeof(LODGroupBindingLevel), int32_t(levels.size()));
        for (size_t i = 0; i < levels.size(); ++i)
        {
            // The renderer array stays null unless this is level 0 and renderers were given.
            // Entries in that list may themselves be null or belong to destroyed objects.
            LODGroupBindingLevel level{levels[i].first, levels[i].second, nullptr};
            if (i == 0 && !renderers.empty())
            {
                level.renderers =
                    m_Runtime.NewArray(m_Runtime.EngineClass("Renderer"), sizeof(void*), int32_t(renderers.size()));
                for (size_t r = 0; r < renderers.size(); ++r)
                    SetScriptingArrayElementObject(level.renderers, int(r), renderers[r]);
            }
            std::memcpy(GetScriptingArrayElementPtr(array, int(i), sizeof(level)), &level, sizeof(level));
        }
        return array;
    }

    static LODGroupBindingLevel LevelAt(ScriptingArrayPtr array, int index)
    {
        LODGroupBindingLevel level;
        // Copies the element out by value, so the caller can read it without holding a pointer
        // into the managed array.
        std::memcpy(&level, GetScriptingArrayElementPtr(array, index, sizeof(level)), sizeof(level));
        return level;
    }

    FakeScriptingRuntime m_Runtime;
    GameObject* m_GameObject = nullptr;
    LODGroup* m_Group = nullptr;
    Object* m_Renderer = nullptr;
    ScriptingObjectPtr m_Self = nullptr;
};
} // namespace

TEST(LODGroupBindingNames, RegistersItsSeventeenNamesOnceInOrder)
{
    std::vector<std::string> fullNames;
    for (const std::string& name : kLODGroupCallOrder)
        fullNames.push_back("QueltEngine.LODGroup::" + name);
    EXPECT_TRUE(RegistersExactlyOnce(&RegisterLODGroupBindings, fullNames));
    std::vector<std::string> registered;
    for (const CapturedRegistration& registration : CaptureRegistrations(&RegisterLODGroupBindings))
        registered.push_back(registration.name);
    EXPECT_EQ(registered, fullNames);
}

TEST_F(LODGroupBindings, TenLevelsKeepTheFirstEightWithTheWarning)
{
    std::vector<std::pair<float, float>> levels;
    // Heights fall from 0.9 in steps of 0.08 down to 0.18, strictly descending, so the order check
    // has nothing to report and the level count is the sole complaint.
    for (int i = 0; i < 10; ++i)
        levels.push_back({0.9f - 0.08f * float(i), 0.0f});
    LODGroupCall<LODGroupSetLODsCall>("SetLODs")(m_Self, Levels(levels));
    EXPECT_EQ(m_Runtime.TakeLoggedErrors(),
        std::vector<std::string>{"SetLODs: Attempting to set more then the maximum number of LODS (8) clamping"});
    EXPECT_EQ(LODGroupCall<int32_t(ScriptingObjectPtr)>("get_lodCount")(m_Self), 8);
    // Level 7 has height 0.9 - 0.56 = 0.34, which shows that the first eight levels were kept and
    // the last two dropped.
    EXPECT_FLOAT_EQ(m_Group->GetLOD(7).screenRelativeHeight, 0.9f - 0.08f * 7.0f);
}

TEST_F(LODGroupBindings, HeightsOutOfOrderAreRefusedAndKeepTheOldLevelsEvenWithoutAGroup)
{
    auto setLODs = LODGroupCall<LODGroupSetLODsCall>("SetLODs");
    setLODs(m_Self, Levels({{0.5f, 0.0f}, {0.1f, 0.0f}}));
    m_Runtime.TakeLoggedErrors();
    // The second and third heights are equal, which already counts as out of order. The call must
    // refuse all three levels, leaving the earlier pair 0.5 and 0.1 in place.
    setLODs(m_Self, Levels({{0.6f, 0.0f}, {0.3f, 0.0f}, {0.3f, 0.0f}}));
    EXPECT_EQ(m_Runtime.TakeLoggedErrors(), std::vector<std::string>{kLODGroupBindingOrderError});
    ASSERT_EQ(m_Group->GetLODCount(), 2);
    EXPECT_FLOAT_EQ(m_Group->GetLOD(1).screenRelativeHeight, 0.1f);

    // The script's mistake is reported before the group is looked at: an error, no exception.
    ScriptingObjectPtr destroyed = m_Runtime.DestroyedWrapper(m_Runtime.EngineClass("LODGroup"));
    // Heights 0.2 then 0.4 are out of order, so the error is logged and the call returns before it
    // needs the destroyed group. The same wrapper with valid heights 0.4 and 0.2 gets past the
    // check and raises.
    EXPECT_FALSE(CatchManaged([&] { setLODs(destroyed, Levels({{0.2f, 0.0f}, {0.4f, 0.0f}})); }).has_value());
    EXPECT_EQ(m_Runtime.TakeLoggedErrors(), std::vector<std::string>{kLODGroupBindingOrderError});
    const std::optional<FakeManagedException> raised =
        CatchManaged([&] { setLODs(destroyed, Levels({{0.4f, 0.0f}, {0.2f, 0.0f}})); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "NullReferenceException");
}

TEST_F(LODGroupBindings, LevelsRoundTripClampedWithTheirRenderersAndAGoneOneAsNull)
{
    ScriptingObjectPtr renderer = m_Runtime.WrapperOf(*m_Renderer);
    ScriptingObjectPtr gone = m_Runtime.DestroyedWrapper(m_Runtime.EngineClass("MeshRenderer"));
    // Covers the clamp at both ends: height 1.5 and fade width 2 become 1, and fade width -1
    // becomes 0. The renderer list has a live, a destroyed and a null entry.
    LODGroupCall<LODGroupSetLODsCall>("SetLODs")(m_Self, Levels({{1.5f, 2.0f}, {0.5f, -1.0f}}, {renderer, gone, nullptr}));
    EXPECT_TRUE(m_Runtime.TakeLoggedErrors().empty());
    ASSERT_EQ(m_Group->GetLODCount(), 2);
    const dynamic_array<int32_t>& ids = m_Group->GetLOD(0).renderers;
    // The missing renderers keep their places as ID 0 instead of being removed, so later entries
    // do not change index.
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids[0], m_Renderer->GetInstanceID());
    EXPECT_EQ(ids[1], 0);
    EXPECT_EQ(ids[2], 0);

    ScriptingArrayPtr lods = LODGroupCall<LODGroupGetLODsCall>("GetLODs")(m_Self);
    ASSERT_EQ(GetScriptingArrayLength(lods), 2);
    const LODGroupBindingLevel first = LevelAt(lods, 0);
    const LODGroupBindingLevel second = LevelAt(lods, 1);
    // Exact comparison is fine here, since 0, 0.5 and 1 are represented exactly as floats.
    EXPECT_EQ(first.height, 1.0f);
    EXPECT_EQ(first.fadeWidth, 1.0f);
    EXPECT_EQ(second.height, 0.5f);
    EXPECT_EQ(second.fadeWidth, 0.0f);
    ASSERT_EQ(GetScriptingArrayLength(first.renderers), 3);
    EXPECT_EQ(GetScriptingArrayElementObject(first.renderers, 0), renderer);
    EXPECT_EQ(GetScriptingArrayElementObject(first.renderers, 1), nullptr);
    // Level 1 was set with a null renderer array and reads back with a length of 0.
    EXPECT_EQ(GetScriptingArrayLength(second.renderers), 0);
}

TEST_F(LODGroupBindings, AnEmptyOrNullArrayLeavesNoLevels)
{
    auto setLODs = LODGroupCall<LODGroupSetLODsCall>("SetLODs");
    for (bool null : {false, true})
    {
        // One level is set first in each round, so a count of 0 afterwards proves that the old
        // level was removed.
        setLODs(m_Self, Levels({{0.5f, 0.0f}}));
        setLODs(m_Self, null ? nullptr : Levels({}));
        EXPECT_EQ(m_Group->GetLODCount(), 0) << (null ? "null" : "empty");
        EXPECT_EQ(GetScriptingArrayLength(LODGroupCall<LODGroupGetLODsCall>("GetLODs")(m_Self)), 0);
    }
    EXPECT_TRUE(m_Runtime.TakeLoggedErrors().empty());
}

TEST_F(LODGroupBindings, ANonPositiveDurationIsRefusedWithoutAGroup)
{
    auto setDuration = LODGroupCall<void(float)>("set_crossFadeAnimationDuration");
    // NaN compares false with everything, so a test written as "seconds <= 0" would let it
    // through; it has to be refused like 0 and -1. The call takes no wrapper, so no group is
    // involved.
    for (float seconds : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        const std::optional<FakeManagedException> raised = CatchManaged([&] { setDuration(seconds); });
        ASSERT_TRUE(raised.has_value()) << seconds;
        EXPECT_EQ(raised->className, "ArgumentException");
        EXPECT_EQ(raised->message, "Duration must be positive.");
    }
    EXPECT_FALSE(CatchManaged([&] { setDuration(0.25f); }).has_value());
}

TEST_F(LODGroupBindings, AMissingGroupRaisesTheEmptyNullReference)
{
    ScriptingObjectPtr destroyed = m_Runtime.DestroyedWrapper(m_Runtime.EngineClass("LODGroup"));
    const std::optional<FakeManagedException> raised =
        CatchManaged([&] { LODGroupCall<float(ScriptingObjectPtr)>("get_size")(destroyed); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "NullReferenceException");
    // This family raises the exception with an empty message, and the class name alone identifies
    // the failure.
    EXPECT_EQ(raised->message, "");
}
