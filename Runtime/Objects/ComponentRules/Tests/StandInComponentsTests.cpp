#include <gtest/gtest.h>

#include "Runtime/Objects/ComponentRules/Tests/StandInComponents.h"
#include "Runtime/Objects/GameObject/Tests/GameObjectTestSupport.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

class StandInComponentsTest : public GameObjectTest
{
};

TEST_F(StandInComponentsTest, ScopedFactoriesMakeObjectsOfTheRecordAndAreRestored)
{
    const TypeRecord& body = *FindTypeByName("Rigidbody");
    const TypeRecord& source = *FindTypeByName("AudioSource");
    const ObjectFactory bodyFactory = body.factory;
    {
        StandInComponentScope standIns({"Rigidbody", "AudioSource"});
        // One class outside Behaviour and one below it, so both branches of CreateStandInObject
        // run.
        Object* made[] = {CreateObjectOfType(&body), CreateObjectOfType(&source)};
        ASSERT_NE(made[0], nullptr);
        ASSERT_NE(made[1], nullptr);
        EXPECT_EQ(made[0]->GetTypeRecord(), &body);
        EXPECT_EQ(made[1]->GetTypeRecord(), &source);
        EXPECT_TRUE(made[0]->IsDerivedFrom(*Component::GetClassTypeRecord()));
        EXPECT_FALSE(made[0]->IsDerivedFrom(*Behaviour::GetClassTypeRecord()));
        EXPECT_TRUE(made[1]->IsDerivedFrom(*FindTypeByName("AudioBehaviour")));
        EXPECT_NE(dynamic_cast<Behaviour*>(made[1]), nullptr);
        EXPECT_NE(GetStandInHooks(made[0]), nullptr);
        EXPECT_NE(GetStandInHooks(made[1]), nullptr);
        EXPECT_EQ(ResolveInstanceID(made[0]->GetInstanceID()), made[0]);
        for (Object* object : made)
            DestroyObjectInstance(object);
    }
    EXPECT_EQ(body.factory, bodyFactory);
    EXPECT_EQ(CreateObjectOfType(&body), nullptr);
}

TEST_F(StandInComponentsTest, AFailingFactoryStopsCreationOfABuiltClassUntilRestored)
{
    const TypeRecord& transform = *Transform::GetClassTypeRecord();
    {
        StandInComponentScope standIns;
        standIns.InstallFailing(transform);
        EXPECT_EQ(CreateObjectOfType(&transform), nullptr);
    }
    Object* made = CreateObjectOfType(&transform);
    ASSERT_NE(made, nullptr);
    DestroyObjectInstance(made);
}

TEST_F(StandInComponentsTest, CallsAreJournaledAndHooked)
{
    StandInComponentScope standIns({"Rigidbody"});
    GameObject* gameObject = MakeGameObject("Node");
    Component* body = static_cast<Component*>(MakeObject(FindTypeByName("Rigidbody")));
    // Starts at -1 because the expected mode is 0: a hook that never ran would otherwise pass.
    int32_t hookedMode = -1;
    GetStandInHooks(body)->onApplyLoadedState = [&hookedMode](Component&, int32_t mode) { hookedMode = mode; };
    // Drops whatever creation recorded, since the comparison below covers the whole journal.
    GetTestJournal().clear();
    gameObject->AppendComponent(*body);
    const int32_t id = body->GetInstanceID();
    // Appending must cause exactly one recorded call, with mode 0; an extra Reset entry, for
    // example, would fail here.
    EXPECT_EQ(GetTestJournal(), (std::vector<JournalEntry>{{id, "ApplyLoadedState", 0}}));
    EXPECT_EQ(hookedMode, 0);
    gameObject->RemoveComponentAtIndex(0);
}
