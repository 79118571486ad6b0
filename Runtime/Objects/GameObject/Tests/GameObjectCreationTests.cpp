/*
 * Creates GameObjects from lists of component class names and checks their names, flags, activity
 * and component order. GameObjects returned by the creation functions go through Keep, so that the
 * fixture destroys them. What the components were told is read from the shared test journal, which
 * JournalOfObject narrows to one instance ID so that calls on other objects do not disturb the
 * comparison.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/ComponentRules/Tests/ComponentRulesTestSupport.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
class GameObjectCreationTest : public ComponentRulesTest
{
protected:
    // The test's own objects are destroyed when it ends; the components its adds made, too.
    GameObject& Keep(GameObject& gameObject)
    {
        m_Objects.push_back(&gameObject);
        return gameObject;
    }

    static std::vector<JournalEntry> JournalOfObject(int32_t instanceID)
    {
        std::vector<JournalEntry> entries;
        for (const JournalEntry& entry : GetTestJournal())
        {
            if (entry.instanceID == instanceID)
                entries.push_back(entry);
        }
        return entries;
    }
};

TEST_F(GameObjectCreationTest, ACreatedGameObjectIsNamedActiveAndRegisteredWithItsComponentsInOrder)
{
    GameObject& hero = Keep(CreateGameObject("Hero", {"Transform", "BoxCollider", "MeshRenderer"}));
    EXPECT_STREQ(hero.GetName(), "Hero");
    EXPECT_TRUE(hero.IsSelfActive());
    EXPECT_TRUE(hero.IsActiveInHierarchy());
    EXPECT_EQ(ResolveInstanceID(hero.GetInstanceID()), &hero);
    EXPECT_EQ(ComponentClassNames(hero), (std::vector<std::string>{"Transform", "BoxCollider", "MeshRenderer"}));
    // Attached to a GameObject that is already active.
    const std::vector<JournalEntry> collider = JournalOfObject(hero.GetComponentAtIndex(1).GetInstanceID());
    ASSERT_FALSE(collider.empty());
    // Looks for the entry anywhere among the collider's calls, since attaching may record others
    // around it.
    EXPECT_NE(std::find(collider.begin(), collider.end(),
                  JournalEntry{collider.front().instanceID, "ApplyLoadedState", 8}),
        collider.end());
}

// An unknown name costs only its own entry: the names after it are still added. The message is
// logged once and with instance ID 0, so it is not tied to the GameObject.
TEST_F(GameObjectCreationTest, AClassThatDoesNotExistIsLoggedAndSkipped)
{
    LogCapture capture;
    GameObject& hero = Keep(CreateGameObject("Hero", {"Transform", "NoSuchClass", "BoxCollider"}));
    EXPECT_EQ(ComponentClassNames(hero), (std::vector<std::string>{"Transform", "BoxCollider"}));
    EXPECT_EQ(capture.CountContaining("Can't add component because class 'NoSuchClass' doesn't exist!"), 1u);
    for (const CapturedLogEntry& entry : capture.Entries())
        EXPECT_EQ(entry.instanceID, 0);
}

TEST_F(GameObjectCreationTest, WithoutNamesTheGameObjectHasNoComponents)
{
    GameObject& empty = Keep(CreateGameObject("Empty"));
    EXPECT_EQ(empty.GetComponentCount(), 0);
    EXPECT_TRUE(empty.IsSelfActive());
}

TEST_F(GameObjectCreationTest, HideFlagsReachTheComponentsAndActivationIsOptional)
{
    // Differs from the value 1 used for the second GameObject, so flags that were fixed and not
    // passed through would show.
    const uint32_t flags = 61;
    GameObject& hidden = Keep(CreateGameObjectWithHideFlags("Probe", false, flags, {"Transform", "Camera"}));
    EXPECT_FALSE(hidden.IsSelfActive());
    EXPECT_EQ(hidden.GetHideFlags(), flags);
    ASSERT_EQ(hidden.GetComponentCount(), 2);
    for (int32_t index = 0; index < hidden.GetComponentCount(); ++index)
        EXPECT_EQ(hidden.GetComponentAtIndex(index).GetHideFlags(), flags);

    GameObject& shown = Keep(CreateGameObjectWithHideFlags("Shown", true, 1, {"Transform"}));
    EXPECT_TRUE(shown.IsActiveInHierarchy());
    EXPECT_EQ(shown.GetTransform()->GetHideFlags(), 1u);
}

// The first list ends at index 0 and adds nothing. The second ends at index 1, so the Transform is
// added and BoxCollider is not reached.
TEST_F(GameObjectCreationTest, ANullNameEndsTheList)
{
    GameObject* gameObject = MakeGameObject("Lists");
    gameObject->AddComponentsByNames({nullptr, "Transform"});
    EXPECT_EQ(gameObject->GetComponentCount(), 0);
    gameObject->AddComponentsByNames({"Transform", nullptr, "BoxCollider"});
    EXPECT_EQ(ComponentClassNames(*gameObject), (std::vector<std::string>{"Transform"}));
}

TEST_F(GameObjectCreationTest, ResetAndApplyRunsResetPostResetAndModeZero)
{
    Object* collider = MakeObject(&Type("BoxCollider"));
    // Creating the object may record calls of its own. They are dropped so that the exact sequence
    // of three can be compared.
    GetTestJournal().clear();
    ResetAndApplyObject(*collider);
    const int32_t id = collider->GetInstanceID();
    EXPECT_EQ(JournalOfObject(id),
        (std::vector<JournalEntry>{{id, "Reset", 0}, {id, "PostReset", 0}, {id, "ApplyLoadedState", 0}}));
}
}
