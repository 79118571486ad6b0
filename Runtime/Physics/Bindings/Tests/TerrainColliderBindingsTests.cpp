// The terrain collider's two calls on the scripting layer's test runtime, through the terrain
// physics module's own managed property: the data handed out as its wrapper (null for none), taken
// as the instance ID behind a wrapper, and a destroyed collider raising.
#include <gtest/gtest.h>

#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingClassMaps.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Physics/Bindings/Tests/PhysicsModuleAssemblyCalls.h"
#include "Runtime/Physics/Manager/Tests/PhysicsModuleTest.h"
#include "Runtime/Physics/Terrain/TerrainCollider.h"

namespace
{
class TerrainColliderBindingsTest : public PhysicsModuleTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureTestManagedRuntime());
        RegisterPhysicsModuleAssemblyCalls();
        PhysicsModuleTest::SetUp();
        RebuildScriptingClassMaps();
    }

    template<class Fill>
    static ManagedAnswer Call(const char* member, ScriptingObjectPtr collider, Fill fill)
    {
        return CallManagedMember(kTerrainPhysicsModuleAssemblyName, "QueltEngine", "TerrainCollider", member, collider, fill);
    }
    static ManagedAnswer Call(const char* member, ScriptingObjectPtr collider)
    {
        return CallManagedMember(kTerrainPhysicsModuleAssemblyName, "QueltEngine", "TerrainCollider", member, collider);
    }
};

TEST_F(TerrainColliderBindingsTest, TheDataGoesOutAsItsWrapperAndComesInByTheIDBehindOne)
{
    // Without a terrain module any object stands for the data: the collider stays without a shape.
    GameObject& data = MakeGameObject("terrain data", {});
    TerrainCollider& collider = *Get<TerrainCollider>(MakeGameObject("terrain", {"TerrainCollider"}));
    const ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(&collider);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(Call("get_terrainData", wrapper).result, nullptr) << "no data: null";

    const ManagedAnswer set =
        Call("set_terrainData", wrapper, [&](ManagedMethodCall& call) { call.AddObject(GetOrCreateManagedWrapper(&data)); });
    EXPECT_TRUE(set.exceptionClass.empty()) << set.exceptionMessage;
    EXPECT_EQ(collider.GetTerrainDataID(), data.GetInstanceID());
    EXPECT_EQ(Call("get_terrainData", wrapper).result, GetOrCreateManagedWrapper(&data));
    Call("set_terrainData", wrapper, [](ManagedMethodCall& call) { call.AddObject(nullptr); });
    EXPECT_EQ(collider.GetTerrainDataID(), 0);

    DestroyObject(&collider);
    for (const char* member : {"get_terrainData", "set_terrainData"})
    {
        const ManagedAnswer raised = Call(member, wrapper, [&](ManagedMethodCall& call) {
            if (member[0] == 's')
                call.AddObject(nullptr);
        });
        EXPECT_EQ(raised.exceptionClass, "NullReferenceException") << member;
        EXPECT_EQ(raised.exceptionMessage, "NullReferenceException") << member;
    }
}
} // namespace
