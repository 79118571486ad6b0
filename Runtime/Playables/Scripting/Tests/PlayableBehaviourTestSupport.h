#pragma once
// Test helper: behaviours of the test scripts (QueltTests, PlayableBehaviourScripts.cs) on the
// scripting layer's test runtime, and the journal their callbacks write.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"

/// A new behaviour of the test script class, made without running its constructor.
inline ScriptingObjectPtr NewTestBehaviour(const char* className)
{
    const ScriptingClassPtr klass = TestScriptClass(className);
    EXPECT_NE(klass, nullptr) << className;
    return klass != nullptr ? NewScriptingObject(klass) : nullptr;
}

/// A behaviour of one of the generic instantiations the journal's Make names.
inline ScriptingObjectPtr MakeTestBehaviour(const char* name)
{
    void* arguments[] = {ScriptingStringFromUTF8(name)};
    return CallTestScript("PlayableJournal", "Make", arguments);
}

/// The journal's lines since the last take.
inline std::vector<std::string> TakePlayableJournal()
{
    const ScriptingObjectPtr text = CallTestScript("PlayableJournal", "Take", nullptr);
    const core::string joined = ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(text));
    std::vector<std::string> lines;
    std::string current;
    for (const char c : std::string(joined.c_str(), joined.size()))
    {
        if (c == '\n')
        {
            lines.push_back(current);
            current.clear();
        }
        else
            current.push_back(c);
    }
    if (!current.empty())
        lines.push_back(current);
    return lines;
}
