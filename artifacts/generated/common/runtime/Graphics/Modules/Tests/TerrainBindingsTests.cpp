// The Terrain calls through recording terrain operations, called the way the runtime calls them:
// the terrain module's entry registers the two names last and no core row does; a missing receiver raises the generated style's exception before any
// operation runs; the flag reaches and comes from the receiver's terrain.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Graphics/Modules/TerrainBindings.h"
#include "artifacts/generated/common/runtime/Graphics/Modules/TerrainScriptOperations.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"

namespace
{
// The order counts: the fixture takes entry 0 as the getter and entry 1 as the setter, and the
// registration test compares the pair, in this order, with the tail of the module's registrations.
const std::vector<std::string> kTerrainNames = {"QueltEngine.Terrain::get_freeUnusedRenderingResources",
    "QueltEngine.Terrain::set_freeUnusedRenderingResources"};

TEST(TerrainRegistration, TheModulesEntryRegistersBothNamesLastAndNoCoreRowBindsThem)
{
    std::vector<std::string> names;
    for (const CapturedRegistration& registration : CaptureRegistrations(&RegisterTerrainInternalCalls))
    {
        names.push_back(registration.name);
        EXPECT_NE(registration.function, nullptr);
    }
    ASSERT_GE(names.size(), kTerrainNames.size());
    // Stepping back two from the end is valid because the size check above has already stopped the
    // test on a shorter list. The 2 must equal the number of names in kTerrainNames.
    EXPECT_EQ(std::vector<std::string>(names.end() - 2, names.end()), kTerrainNames);
    const CoreBindingRow* rows = GetCoreBindingRows();
    // A reverse search from position 0 can match at the very start alone, so a result of 0 means
    // the name has the Terrain prefix and anything else means it has not.
    for (size_t i = 0; i < kCoreBindingRegistrarCount; ++i)
        for (const CapturedRegistration& registration : CaptureRegistrations(rows[i].registrar))
            EXPECT_NE(registration.name.rfind("QueltEngine.Terrain::", 0), 0u) << "a core row binds " << registration.name;
}

// One flag per terrain object, and every call the bindings made.
class RecordingTerrainOperations final : public TerrainScriptOperations
{
public:
    bool GetFreeUnusedRenderingResources(const Object& terrain) override
    {
        calls.push_back("get");
        return &terrain == flagged;
    }
    void SetFreeUnusedRenderingResources(Object& terrain, bool value) override
    {
        calls.push_back(value ? "set true" : "set false");
        // One pointer holds the state, so at most one terrain is flagged at a time, and a set to
        // false clears it whichever terrain is passed.
        flagged = value ? &terrain : nullptr;
    }

    const Object* flagged = nullptr;
    std::vector<std::string> calls;
};

using TerrainGetter = bool(ScriptingObjectPtr);
using TerrainSetter = void(ScriptingObjectPtr, uint8_t);

class TerrainBindings : public testing::Test
{
protected:
    void SetUp() override
    {
        // The operations pointer is shared by the whole process, so the previous one is kept here
        // and put back in TearDown, even after a test has replaced it with null.
        m_Saved = GetTerrainScriptOperations();
        SetTerrainScriptOperations(&m_Operations);
    }
    void TearDown() override { SetTerrainScriptOperations(m_Saved); }

    ScriptingObjectPtr TerrainWrapper(void* native) { return m_Runtime.NewWrapper(m_Runtime.EngineClass("Terrain"), native); }

    FakeScriptingRuntime m_Runtime;
    RecordingTerrainOperations m_Operations;
    TerrainScriptOperations* m_Saved = nullptr;
    // These lookups run while the fixture is being constructed, before SetUp installs the
    // recorder.
    TerrainGetter* m_Get = FindRegisteredBindingAs<TerrainGetter>(&RegisterTerrainInternalCalls, kTerrainNames[0]);
    TerrainSetter* m_Set = FindRegisteredBindingAs<TerrainSetter>(&RegisterTerrainInternalCalls, kTerrainNames[1]);
    // Plain storage takes the place of real terrains: the recorder compares addresses and never
    // reads through them, so nothing here needs to be a constructed object.
    alignas(16) char m_Terrain[64] = {};
    alignas(16) char m_OtherTerrain[64] = {};
};

TEST_F(TerrainBindings, AMissingReceiverRaisesForSelfBeforeAnyOperation)
{
    ASSERT_NE(m_Get, nullptr);
    ASSERT_NE(m_Set, nullptr);
    ScriptingObjectPtr destroyed = m_Runtime.DestroyedWrapper(m_Runtime.EngineClass("Terrain"));
    // Both calls are tried with a null wrapper and with a destroyed one, and the four must raise
    // the same exception.
    const std::function<void()> calls[] = {
        [&] { m_Get(nullptr); },
        [&] { m_Get(destroyed); },
        [&] { m_Set(nullptr, 1); },
        [&] { m_Set(destroyed, 0); },
    };
    for (const std::function<void()>& call : calls)
    {
        const auto raised = CatchManaged(call);
        ASSERT_TRUE(raised.has_value());
        EXPECT_EQ(raised->nameSpace, "System");
        EXPECT_EQ(raised->className, "ArgumentNullException");
        EXPECT_EQ(raised->parameter, "_quelt_self");
    }
    EXPECT_TRUE(m_Operations.calls.empty());
}

TEST_F(TerrainBindings, TheFlagIsStoredOnAndReadFromTheReceiversTerrain)
{
    ASSERT_NE(m_Get, nullptr);
    ASSERT_NE(m_Set, nullptr);
    ScriptingObjectPtr terrain = TerrainWrapper(m_Terrain);
    ScriptingObjectPtr other = TerrainWrapper(m_OtherTerrain);
    EXPECT_FALSE(m_Get(terrain));
    // Any non-zero byte is true.
    m_Set(terrain, 2);
    EXPECT_EQ(m_Operations.flagged, reinterpret_cast<Object*>(m_Terrain));
    EXPECT_TRUE(m_Get(terrain));
    EXPECT_FALSE(m_Get(other));
    m_Set(terrain, 0);
    EXPECT_FALSE(m_Get(terrain));
    // Six calls in order: a get before any set, the set of 2 recorded as true, gets on both
    // terrains, the set of 0 recorded as false, and a last get.
    EXPECT_EQ(m_Operations.calls, (std::vector<std::string>{"get", "set true", "get", "get", "set false", "get"}));
}

TEST_F(TerrainBindings, WithoutTerrainOperationsTheFlagReadsFalseAndASetStoresNothing)
{
    // The recorder stays alive but is no longer installed, so its empty call list shows that
    // neither binding reached it.
    SetTerrainScriptOperations(nullptr);
    ScriptingObjectPtr terrain = TerrainWrapper(m_Terrain);
    m_Set(terrain, 1);
    EXPECT_FALSE(m_Get(terrain));
    EXPECT_TRUE(m_Operations.calls.empty());
}
} // namespace
