#pragma once
// Test helper: a member of an engine class called on the test runtime as a script calls it, with
// the exception it raised read by class and by its text ("NullReferenceException" for an empty
// message, "NullReferenceException: (null)" for a null one). The log stays for the member's own
// reports.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"

/// What a managed call answered: its result object and the exception it raised.
struct ManagedAnswer
{
    ScriptingObjectPtr result = nullptr;
    std::string exceptionClass;
    std::string exceptionMessage;
};

/// "`nameSpace`.`className`.`member`" of the assembly on `target` (null for a static member),
/// with the arguments `fill` adds.
template<class Fill>
ManagedAnswer CallManagedMember(const char* assembly, const char* nameSpace, const char* className, const char* member,
    ScriptingObjectPtr target, Fill fill)
{
    ManagedAnswer answer;
    ScriptingMethodPtr method = FindScriptingClassMethod(assembly, nameSpace, className, member);
    EXPECT_NE(method, nullptr) << className << "." << member;
    if (method == nullptr)
        return answer;
    ManagedMethodCall call;
    if (target != nullptr)
        call.InitForTarget(target, method);
    else
        call.InitForMethod(method);
    call.SetLogExceptions(false);
    fill(call);
    ScriptingObjectPtr exception = nullptr;
    answer.result = call.Invoke(&exception);
    if (exception != nullptr)
    {
        answer.exceptionClass = GetScriptingClassName(GetManagedObjectClass(exception));
        ManagedExceptionText text;
        GetManagedExceptionText(exception, text);
        answer.exceptionMessage = text.message.c_str();
    }
    return answer;
}

/// The same without arguments.
inline ManagedAnswer CallManagedMember(const char* assembly, const char* nameSpace, const char* className, const char* member,
    ScriptingObjectPtr target)
{
    return CallManagedMember(assembly, nameSpace, className, member, target, [](ManagedMethodCall&) {});
}
