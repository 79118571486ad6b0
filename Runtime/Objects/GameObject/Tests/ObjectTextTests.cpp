/*
 * Checks the texts made for an object: its name followed by its class in brackets, and the
 * slash-separated path of names from the root down, alone or inside a message. A script component
 * gets its class name from a process-wide services object, which the test installs and the fixture
 * removes.
 */
#include <string>

#include <gtest/gtest.h>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/ComponentRules/Tests/ComponentRulesTestSupport.h"
#include "Runtime/Objects/GameObject/ObjectText.h"
#include "Runtime/Objects/Scripting/ScriptComponentServices.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
class ObjectTextTest : public ComponentRulesTest
{
protected:
    void TearDown() override
    {
        // The services object is a local of the test body, which has ended by now, so it is
        // withdrawn before the base tear-down runs.
        SetScriptComponentServices(nullptr);
        ComponentRulesTest::TearDown();
    }

    static std::string Text(const core::string& text) { return std::string(text.c_str()); }
};

TEST_F(ObjectTextTest, AnObjectReadsAsItsNameAndClass)
{
    GameObject* crate = MakeWith("Crate", {"BoxCollider"});
    EXPECT_EQ(Text(ObjectToString(&crate->GetComponentAtIndex(0))), "Crate (QueltEngine.BoxCollider)");
    EXPECT_EQ(Text(ObjectToString(crate)), "Crate (QueltEngine.GameObject)");
    EXPECT_EQ(Text(ObjectToString(nullptr)), "null");
}

TEST_F(ObjectTextTest, AScriptComponentReadsAsItsScriptsFullClassName)
{
    ScriptComponentServices scripts;
    // The name appears in the text exactly as given here, without the engine prefix that built-in
    // classes get.
    scripts.getBehaviourFullClassName = [](const Component&, core::string& name) { name = "Game.PlayerController"; };
    SetScriptComponentServices(&scripts);
    GameObject* player = MakeWith("Player", {"MonoBehaviour"});
    EXPECT_EQ(Text(ObjectToString(&player->GetComponentAtIndex(0))), "Player (Game.PlayerController)");
}

TEST_F(ObjectTextTest, TheHierarchyPathRunsFromTheRootDown)
{
    GameObject* level = MakeNode("Level");
    GameObject* props = MakeNode("Props", level);
    GameObject* crate = MakeNode("Crate", props);
    GameObject* unnamed = MakeNode("", props);
    GameObject* belowUnnamed = MakeNode("Box", unnamed);
    GameObject* bare = MakeWith("Bare", {"BoxCollider"});
    struct Case
    {
        const Object* object;
        const char* path;
        const char* message;
    };
    // An empty name adds nothing at the end of a path, so the unnamed node reads as "Level/Props",
    // but further up it leaves an empty segment, as in "Level/Props//Box". Where there is no path
    // the message is empty as well, not a prefix with empty quotes.
    const Case cases[] = {
        {level, "Level", "Scene hierarchy path \"Level\""},
        {crate, "Level/Props/Crate", "Scene hierarchy path \"Level/Props/Crate\""},
        {crate->GetTransform(), "Level/Props/Crate", "Scene hierarchy path \"Level/Props/Crate\""},
        {unnamed, "Level/Props", "Scene hierarchy path \"Level/Props\""},
        {belowUnnamed, "Level/Props//Box", "Scene hierarchy path \"Level/Props//Box\""},
        {bare, "", ""},
        {&bare->GetComponentAtIndex(0), "", ""},
        {MakeObject(&Type("TagManager")), "", ""},
        {nullptr, "", ""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Text(GetHierarchyPath(c.object)), c.path);
        EXPECT_EQ(Text(GetHierarchyPathMessage(c.object)), c.message);
    }
}
}
