/*
 * Checks the motion base class through the animation clip that derives from it: its place in the
 * type registry and its links to the objects that use it. Messages sent to users are collected as
 * text, a verb followed by the instance ID, and the tests compare that record.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Clips/Motion.h"
#include "Runtime/Animation/Clips/Tests/AnimationClipTestSupport.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/TypeRecord.h"

namespace
{
using MotionTest = AnimationClipTest;

// Gives the part after the colon in a heard message, so the expected text names one particular
// user.
std::string Id(const Object& object)
{
    return std::to_string(object.GetInstanceID());
}
} // namespace

TEST_F(MotionTest, IsTheAbstractCatalogueClassTheClipDerivesFrom)
{
    const TypeRecord* record = Motion::GetClassTypeRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->persistentTypeID, 207);
    EXPECT_STREQ(record->className, "Motion");
    EXPECT_EQ(record->base, NamedObject::GetClassTypeRecord());
    EXPECT_FALSE(IsCreatableType(record));
    EXPECT_EQ(CreateObjectOfType(record), nullptr) << "no motion is made by its class";
    EXPECT_EQ(AnimationClip::GetClassTypeRecord()->base, record);
}

TEST_F(MotionTest, UsersLinkedFromEitherSideHearItAndLoseTheirLinksWhenItGoes)
{
    AnimationClip* clip = MakeClip();
    Motion& motion = *clip;
    motion.NotifyUsers(g_OnDidModifyMotionMessage);
    EXPECT_TRUE(ClipTestHeard().empty()) << "no users, nothing sent";

    TestMotionUser* first = MakeUserOf(*clip);
    TestMotionUser* second = static_cast<TestMotionUser*>(CreateObjectOfType(TestMotionUser::GetClassTypeRecord()));
    m_Objects.push_back(second);
    motion.AddUserLink(second->m_Uses);
    ASSERT_EQ(motion.GetUsers().GetLinkCount(), 2u);
    motion.NotifyUsers(g_OnDidModifyMotionMessage);
    // The user linked last hears the message first, so the order here is second, then first.
    EXPECT_EQ(ClipTestHeard(), (std::vector<std::string>{"modify:" + Id(*second), "modify:" + Id(*first)}));

    // Destroyed while linked: the users' ends go first, so nothing is left pointing at the motion.
    ClipTestHeard().clear();
    // The clip leaves the fixture's object list before it is destroyed, so the list keeps no
    // pointer to a dead object.
    std::erase(m_Objects, static_cast<Object*>(clip));
    DestroyObjectInstance(clip);
    EXPECT_EQ(first->m_Uses.GetLinkCount(), 0u);
    EXPECT_EQ(second->m_Uses.GetLinkCount(), 0u);
    EXPECT_EQ(std::count_if(ClipTestHeard().begin(), ClipTestHeard().end(),
                  [](const std::string& heard) { return heard.rfind("delete:", 0) == 0; }),
        2)
        << "each user heard the deletion once";
}
