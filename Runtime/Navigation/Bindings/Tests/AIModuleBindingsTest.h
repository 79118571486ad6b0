#pragma once
// The AI module's calls on the scripting layer's test runtime: a navigation fixture with the
// module's calls registered, and members of the AI classes called as a script calls them.
#include <gtest/gtest.h>

#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClassMaps.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/ManagedMemberCall.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"
#include "Runtime/Navigation/Bindings/AIModuleBindings.h"
#include "Runtime/Navigation/Bindings/AIScriptingClasses.h"
#include "Runtime/Navigation/Components/Tests/NavComponentTest.h"

class AIModuleBindingsTest : public NavComponentTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureTestManagedRuntime());
        // The player registers the module's calls when the runtime starts; the test runtime
        // starts without the module, so they join it once here.
        static const bool registered = [] {
            RegisterAIModuleBindings();
            return true;
        }();
        ASSERT_TRUE(registered);
        // The core library's classes (strings, integers) the bindings make arrays of, as the
        // player's assembly load looks them up.
        if (GetCommonScriptingClasses().string == nullptr)
            FillCommonScriptingClassTable();
        NavComponentTest::SetUp();
        // The engine classes' managed classes, as the scripting layer maps them once it runs.
        RebuildScriptingClassMaps();
    }

    static ScriptingClassPtr AIClass(const char* name)
    {
        ScriptingClassPtr klass = FindScriptingClass(kAIModuleAssembly, kAIModuleNamespace, name);
        EXPECT_NE(klass, nullptr) << name;
        return klass;
    }

    // Calls the member of the AI class on the target (null for a static member) with the
    // arguments the filler adds.
    template<class Fill>
    static ManagedAnswer Call(const char* className, const char* member, ScriptingObjectPtr target, Fill fill)
    {
        return CallManagedMember(kAIModuleAssembly, kAIModuleNamespace, className, member, target, fill);
    }
    static ManagedAnswer Call(const char* className, const char* member, ScriptingObjectPtr target)
    {
        return Call(className, member, target, [](ManagedMethodCall&) {});
    }
    // A new script path; the test disposes it, so that no finalizer frees "AI" memory after the
    // fixture has counted it.
    static ScriptingObjectPtr NewPath()
    {
        ScriptingObjectPtr exception = nullptr;
        ScriptingObjectPtr path = NewScriptingObjectConstructed(AIClass("NavMeshPath"), &exception);
        EXPECT_EQ(exception, nullptr);
        return path;
    }
    static void DisposePath(ScriptingObjectPtr path) { Call("NavMeshPath", "DestroyNavMeshPath", path); }

    static float FloatOf(const ManagedAnswer& answer) { return *static_cast<float*>(UnboxScriptingObject(answer.result)); }
    // An int or an enum of int.
    static int32_t IntOf(const ManagedAnswer& answer) { return *static_cast<int32_t*>(UnboxScriptingObject(answer.result)); }
    static bool BoolOf(const ManagedAnswer& answer) { return UnboxScriptingBoolean(answer.result); }
};
