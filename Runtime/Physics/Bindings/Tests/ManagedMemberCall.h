#pragma once
// A member of a module assembly's class called on the test runtime as a script calls it, with the
// exception it raised read by class and text ("NullReferenceException" for an empty message).
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Physics/Bindings/ClothBindings.h"
#include "Runtime/Physics/Bindings/TerrainColliderBindings.h"

struct ManagedCallResult
{
    ScriptingObjectPtr result = nullptr;
    std::string exceptionClass;
    std::string exceptionText;

    float Float() const { return *static_cast<float*>(UnboxScriptingObject(result)); }
    bool Bool() const { return UnboxScriptingBoolean(result); }
    ScriptingArrayPtr Array() const { return reinterpret_cast<ScriptingArrayPtr>(result); }
};

/// An array as the object argument of a call.
inline ScriptingObjectPtr ArrayArgument(ScriptingArrayPtr array)
{
    return reinterpret_cast<ScriptingObjectPtr>(array);
}

/// "QueltEngine.`className`.`member`" of the assembly on `target`, with the arguments `fill` adds.
template<class Fill>
ManagedCallResult CallManagedMember(const char* assembly, const char* className, const char* member, ScriptingObjectPtr target,
    Fill fill)
{
    ManagedCallResult answer;
    ScriptingMethodPtr method = FindScriptingClassMethod(assembly, "QueltEngine", className, member);
    EXPECT_NE(method, nullptr) << className << "." << member;
    if (method == nullptr)
        return answer;
    ManagedMethodCall call;
    call.InitForTarget(target, method);
    // The test reads the exception; the log stays for the calls' own reports.
    call.SetLogExceptions(false);
    fill(call);
    ScriptingObjectPtr exception = nullptr;
    answer.result = call.Invoke(&exception);
    if (exception != nullptr)
    {
        answer.exceptionClass = GetScriptingClassName(GetManagedObjectClass(exception));
        ManagedExceptionText text;
        GetManagedExceptionText(exception, text);
        answer.exceptionText = text.message.c_str();
    }
    return answer;
}

inline ManagedCallResult CallManagedMember(const char* assembly, const char* className, const char* member, ScriptingObjectPtr target)
{
    return CallManagedMember(assembly, className, member, target, [](ManagedMethodCall&) {});
}

/// The cloth and terrain physics modules' calls joined to the test runtime, which starts without
/// them (the player registers them when its runtime starts); once per run.
inline void RegisterPhysicsModuleAssemblyCalls()
{
    static const bool registered = [] {
        RegisterClothBindings();
        RegisterTerrainPhysicsBindings();
        return true;
    }();
    (void)registered;
}
