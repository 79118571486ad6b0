// The engine's C# API as game scripts use it, checked by the test scripts against values written
// down from the definitions: the value types' arithmetic, Mathf, the class libraries a script
// reaches, and engine objects that compare equal to null once their native object is gone.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"

namespace
{
class ScriptApiTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_Scene.Start()); }

    static std::string Text(ScriptingObjectPtr string)
    {
        const core::string text = ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(string));
        return std::string(text.c_str(), text.size());
    }

    BehaviourTestScene m_Scene;
};
} // namespace

TEST_F(ScriptApiTest, EveryGroupOfTheValueTypesMathfAndTheClassLibrariesHoldsItsWrittenDownValues)
{
    // Each group answers its failed checks, one a line.
    const char* const groups[] = {"Vector3Group", "Vector2And4Group", "QuaternionGroup", "ColorGroup", "Matrix4x4Group",
        "RectAndBoundsGroup", "MathfGroup", "ClassLibrariesGroup"};
    for (const char* group : groups)
    {
        SCOPED_TRACE(group);
        EXPECT_EQ(Text(CallTestScript("ScriptApiChecks", group, nullptr)), "");
    }
}

TEST_F(ScriptApiTest, AnObjectEqualsNullOnceDestroyedAtTheFramesEndOrAtOnceAndAWrapperNeverLinkedAlways)
{
    m_Scene.AddScript(m_Scene.MakeGameObject("Probe"), "NullCheckProbe");
    m_Scene.RunFrame();
    EXPECT_EQ(TakeBehaviourLog(), "Start ok");
    m_Scene.RunFrame();
    EXPECT_EQ(TakeBehaviourLog(), "Update gone ok");
}
