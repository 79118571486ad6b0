#pragma once
// Test helper: script assets of the test scripts' classes, made as scripts make them, their
// instance IDs kept for the test to destroy.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptableObject.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"

/// A new asset of the test class (namespace QueltTests); its instance ID, also appended to `made`.
inline int32_t MakeTestScriptAsset(const char* className, std::vector<int32_t>& made)
{
    const ScriptingObjectPtr managed =
        CreateScriptableObjectFromType(GetScriptingTypeObject(TestScriptClass(className)), true);
    EXPECT_NE(managed, nullptr) << className;
    const int32_t id = GetInstanceIDOfWrapper(managed);
    made.push_back(id);
    return id;
}
