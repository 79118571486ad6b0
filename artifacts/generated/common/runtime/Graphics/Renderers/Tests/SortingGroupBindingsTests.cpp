// The sorting group bindings on the fake runtime. No sorting group component exists yet, so the
// tests install recording operations over a stand-in object that keeps its layer and order as the
// component does (a 16-bit index and a signed 16-bit order): the names in order, what reaches the
// component unchanged, a null layer name as the empty name, and the receiver lookup.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Sprites/SortingGroupScriptOperations.h"

namespace
{
// Finds one binding among those that RegisterSortingGroupBindings registers, by its full name, and
// hands it back as a callable pointer. Function is the plain signature, such as
// int32_t(ScriptingObjectPtr), and the caller has to spell it as the binding declares it.
template<class Function>
Function* SortingGroupCall(const char* member)
{
    Function* function = FindRegisteredBindingAs<Function>(&RegisterSortingGroupBindings,
        std::string("QueltEngine.Rendering.SortingGroup::") + member);
    // An ASSERT cannot stand here because it needs a function returning void. A missing name is
    // therefore reported with its member, and the null pointer still goes back to the caller.
    EXPECT_NE(function, nullptr) << member;
    return function;
}

/// One stand-in group with two known layers ("Default" 0, "Front" 777), recording what it is told.
class RecordingSortingGroupOperations : public SortingGroupScriptOperations
{
public:
    // Identity with the one group decides, so a second object of the same type is refused. While
    // group is null, no object matches.
    bool IsSortingGroup(const Object& object) override { return &object == group; }
    core::string GetSortingLayerName(Object&) override { return layerID == 777 ? "Front" : "Default"; }
    int32_t GetSortingLayerID(Object&) override { return layerID; }
    // Records the name and leaves layerID alone, so a test that wants to read a layer back sets
    // layerID itself. The quotes keep an empty name visible in the record.
    void SetSortingLayerName(Object&, const core::string& name) override
    {
        calls.push_back("name '" + std::string(name.c_str()) + "'");
    }
    void SetSortingLayerID(Object&, int32_t uniqueID) override { calls.push_back("id " + std::to_string(uniqueID)); }
    int32_t GetSortingOrder(Object&) override { return order; }
    // The value is recorded at full width before it is narrowed, so calls shows what the binding
    // passed on and order shows what the group keeps.
    void SetSortingOrder(Object&, int32_t value) override
    {
        calls.push_back("order " + std::to_string(value));
        order = int16_t(value);
    }
    // These two answers are unsigned while the bindings are read as int32_t. Both values fit
    // (1048575 and 4095), so they must come through positive and unchanged.
    uint32_t GetSortingGroupID(Object&) override { return 0xFFFFFu; }
    uint32_t GetSortingGroupOrder(Object&) override { return 0xFFFu; }
    int32_t GetIndex(Object&) override { return 12; }

    // Not owned: the fixture creates this object and destroys it.
    const Object* group = nullptr;
    int32_t layerID = 0;
    int16_t order = 0;
    std::vector<std::string> calls;
};

// Installs the recording operations around each test, with m_Self as a receiver that passes the
// group check.
class SortingGroupBindings : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        // Any object type would do, since IsSortingGroup compares addresses and does not look at
        // the type.
        m_Group = CreateObjectOfType(TextAsset::GetClassTypeRecord());
        m_Operations.group = m_Group;
        SetSortingGroupScriptOperations(&m_Operations);
        m_Self = m_Runtime.NewWrapper(m_Runtime.Class("QueltEngine.Rendering", "SortingGroup"), m_Group);
    }
    // The operations are uninstalled first, so the bindings keep no pointer to m_Operations once
    // the fixture is gone.
    void TearDown() override
    {
        SetSortingGroupScriptOperations(nullptr);
        DestroyObjectInstance(m_Group);
    }

    FakeScriptingRuntime m_Runtime;
    RecordingSortingGroupOperations m_Operations;
    Object* m_Group = nullptr;
    ScriptingObjectPtr m_Self = nullptr;
};
} // namespace

// Needs no fixture, because the bindings are captured and not called. Comparing whole vectors
// makes a missing, extra or moved name fail alike.
TEST(SortingGroupBindingNames, RegistersTheLayerTheOrderAndTheComputedValuesInOrder)
{
    const std::vector<std::string> members = {"get_sortingLayerName", "set_sortingLayerName", "get_sortingLayerID",
        "set_sortingLayerID", "get_sortingOrder", "set_sortingOrder", "get_sortingGroupID", "get_sortingGroupOrder",
        "get_index"};
    std::vector<std::string> expected;
    for (const std::string& member : members)
        expected.push_back("QueltEngine.Rendering.SortingGroup::" + member);
    std::vector<std::string> registered;
    for (const CapturedRegistration& registration : CaptureRegistrations(&RegisterSortingGroupBindings))
    {
        EXPECT_NE(registration.function, nullptr) << registration.name;
        registered.push_back(registration.name);
    }
    EXPECT_EQ(registered, expected);
}

// 40000 is above 32767, the largest signed 16-bit value. The setter must not clamp or cut it; the
// narrowing happens in the operations, and the getter then returns 40000 - 65536 = -25536.
TEST_F(SortingGroupBindings, AnOrderOf40000ReachesTheGroupWholeAndReadsBackIn16Bits)
{
    SortingGroupCall<void(ScriptingObjectPtr, int32_t)>("set_sortingOrder")(m_Self, 40000);
    EXPECT_EQ(m_Operations.calls, std::vector<std::string>{"order 40000"});
    EXPECT_EQ(SortingGroupCall<int32_t(ScriptingObjectPtr)>("get_sortingOrder")(m_Self), -25536);
}

TEST_F(SortingGroupBindings, LayersReachTheGroupByNameOrUniqueID)
{
    auto setName = SortingGroupCall<void(ScriptingObjectPtr, ScriptingStringPtr)>("set_sortingLayerName");
    auto getName = SortingGroupCall<ScriptingStringPtr(ScriptingObjectPtr)>("get_sortingLayerName");
    setName(m_Self, m_Runtime.NewString("Front"));
    setName(m_Self, nullptr);
    SortingGroupCall<void(ScriptingObjectPtr, int32_t)>("set_sortingLayerID")(m_Self, 3);
    EXPECT_EQ(m_Operations.calls, (std::vector<std::string>{"name 'Front'", "name ''", "id 3"}));
    // Set directly, because neither setter of the recording operations changes the layer. 777 is
    // the ID for which they answer "Front".
    m_Operations.layerID = 777;
    EXPECT_EQ(m_Runtime.StringText(getName(m_Self)), "Front");
    EXPECT_EQ(SortingGroupCall<int32_t(ScriptingObjectPtr)>("get_sortingLayerID")(m_Self), 777);
}

TEST_F(SortingGroupBindings, TheComputedFieldsReadAsTheSortingPassLeftThem)
{
    EXPECT_EQ(SortingGroupCall<int32_t(ScriptingObjectPtr)>("get_sortingGroupID")(m_Self), 0xFFFFF);
    EXPECT_EQ(SortingGroupCall<int32_t(ScriptingObjectPtr)>("get_sortingGroupOrder")(m_Self), 0xFFF);
    EXPECT_EQ(SortingGroupCall<int32_t(ScriptingObjectPtr)>("get_index")(m_Self), 12);
}

// Crosses three unusable receivers with four getters, then tries a setter, and finally a good
// receiver with no operations installed.
TEST_F(SortingGroupBindings, EveryCallWithoutAGroupRaisesAnEmptyNullReference)
{
    Object* other = CreateObjectOfType(TextAsset::GetClassTypeRecord());
    // The wrapper has the right managed class but holds another object, so the refusal has to come
    // from IsSortingGroup and not from the class.
    ScriptingObjectPtr notAGroup = m_Runtime.NewWrapper(m_Runtime.Class("QueltEngine.Rendering", "SortingGroup"), other);
    ScriptingObjectPtr destroyed = m_Runtime.DestroyedWrapper(m_Runtime.Class("QueltEngine.Rendering", "SortingGroup"));
    // The first element is spelled as ScriptingObjectPtr because a braced list in a range-for
    // needs one common element type, and a bare nullptr has its own.
    for (ScriptingObjectPtr receiver : {ScriptingObjectPtr(nullptr), destroyed, notAGroup})
        for (const char* member : {"get_sortingOrder", "get_sortingLayerID", "get_sortingGroupID", "get_index"})
        {
            const auto raised = CatchManaged([&] { SortingGroupCall<int32_t(ScriptingObjectPtr)>(member)(receiver); });
            // Has to be an ASSERT, since the next lines dereference the optional.
            ASSERT_TRUE(raised.has_value()) << member;
            EXPECT_EQ(raised->className, "NullReferenceException") << member;
            EXPECT_EQ(raised->message, "") << member;
        }
    const auto raised = CatchManaged([&] { SortingGroupCall<void(ScriptingObjectPtr, int32_t)>("set_sortingOrder")(notAGroup, 1); });
    EXPECT_TRUE(raised.has_value());
    // Even m_Self raises once no operations are installed. TearDown clears them again, which
    // changes nothing.
    SetSortingGroupScriptOperations(nullptr);
    EXPECT_TRUE(CatchManaged([&] { SortingGroupCall<ScriptingStringPtr(ScriptingObjectPtr)>("get_sortingLayerName")(m_Self); }).has_value());
    // Shows that the refused set_sortingOrder above raised before it reached the operations.
    EXPECT_TRUE(m_Operations.calls.empty());
    DestroyObjectInstance(other);
}
