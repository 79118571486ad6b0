#pragma once
// The cloth and terrain physics modules' calls on the test runtime: joined to it once (the player
// registers them when its runtime starts; the test runtime starts without them), the members of
// the modules' classes called as a script calls them, and their answers unboxed.
#include <gtest/gtest.h>

#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/ManagedMemberCall.h"
#include "Runtime/Physics/Bindings/ClothBindings.h"
#include "Runtime/Physics/Bindings/TerrainColliderBindings.h"

inline void RegisterPhysicsModuleAssemblyCalls()
{
    static const bool registered = [] {
        RegisterClothBindings();
        RegisterTerrainPhysicsBindings();
        return true;
    }();
    (void)registered;
}

/// An array as the object argument of a call.
inline ScriptingObjectPtr ArrayArgument(ScriptingArrayPtr array)
{
    return reinterpret_cast<ScriptingObjectPtr>(array);
}

inline float FloatOf(const ManagedAnswer& answer)
{
    return *static_cast<float*>(UnboxScriptingObject(answer.result));
}
inline bool BoolOf(const ManagedAnswer& answer)
{
    return UnboxScriptingBoolean(answer.result);
}
inline ScriptingArrayPtr ArrayOf(const ManagedAnswer& answer)
{
    return reinterpret_cast<ScriptingArrayPtr>(answer.result);
}
