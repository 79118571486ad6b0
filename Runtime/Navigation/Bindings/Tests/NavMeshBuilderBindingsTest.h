#pragma once
// The build calls' fixture: navigation data made by a script (destroyed after the test), the test
// scripts' builds of it, and the place sampled on what was built.
#include <gtest/gtest.h>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"
#include "Runtime/Navigation/Bindings/Tests/AIModuleBindingsTest.h"
#include "Runtime/Navigation/Manager/NavMeshQueryResults.h"
#include "Runtime/Navigation/Query/NavQuery.h"

class NavMeshBuilderBindingsTest : public AIModuleBindingsTest
{
protected:
    // New data of the default agent type, as `new NavMeshData()` makes it.
    ScriptingObjectPtr NewScriptData()
    {
        ScriptingObjectPtr exception = nullptr;
        ScriptingObjectPtr wrapper = NewScriptingObjectConstructed(AIClass("NavMeshData"), &exception);
        EXPECT_EQ(exception, nullptr);
        if (auto* data = NativeData(wrapper))
            m_Data.push_back(data);
        return wrapper;
    }
    static NavMeshData* NativeData(ScriptingObjectPtr wrapper)
    {
        return static_cast<NavMeshData*>(static_cast<Object*>(GetWrapperNativePointer(wrapper)));
    }

    // Runs the build script on the data; the script's exception lands in `exception`.
    static ScriptingObjectPtr RunBuildScript(const char* method, ScriptingObjectPtr data, ScriptingObjectPtr* exception)
    {
        void* arguments[] = {data};
        return CallTestScript("NavigationBuildScripts", method, arguments, exception);
    }

    // What the build scripts' counted floor builds: the floor at the origin, none at x 100 where
    // the records past the list's count lie.
    void ExpectOnlyTheCountedFloor(NavMeshData& data)
    {
        EXPECT_FALSE(data.GetTiles().empty());
        const int32_t surface = Manager().AddNavMeshData(&data);
        ASSERT_NE(surface, 0);
        EXPECT_TRUE(MeshNear(Vector3f(0, 0, 0)));
        EXPECT_FALSE(MeshNear(Vector3f(100, 0, 0))) << "the floors behind the count were not built";
        Manager().RemoveNavMeshData(surface);
    }

    // Whether the loaded mesh has a point within 0.5 m of this one.
    bool MeshNear(const Vector3f& point) const
    {
        QueryHit hit;
        NavAreaFilter filter;
        filter.agentTypeID = -1;
        return Manager().SamplePosition(hit, point, filter, 0.5f);
    }
};
