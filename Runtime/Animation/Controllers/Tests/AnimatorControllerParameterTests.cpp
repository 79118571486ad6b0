/*
 * Checks the typed defaults of an animator controller parameter, the messages its accessors log
 * when the type does not fit, and the notification a real change sends. The fixture builds a
 * controller with one linked user and binds a parameter to that controller, so a change travels
 * from the parameter through the controller to the user and ends as one entry in
 * ControllerUsersHeard. Tests that need no notification make a loose parameter of their own.
 * Notification counts run on from check to check within a test, so the order of the calls matters
 * there.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Controllers/AnimatorControllerParameter.h"
#include "Runtime/Animation/Controllers/Tests/TestAnimatorController.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"

namespace
{
class AnimatorControllerParameterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetUpControllerObjectModel();
        m_Controller = static_cast<TestAnimatorController*>(CreateObjectOfType(TestAnimatorController::GetClassTypeRecord()));
        m_User = static_cast<TestControllerUser*>(CreateObjectOfType(TestControllerUser::GetClassTypeRecord()));
        // The link is what lets the user hear the controller. Without it Notifications() would
        // stay 0, and the test that expects no notification would pass for the wrong reason.
        m_User->m_ControllerLink.LinkTo(m_Controller->GetUsers());
        m_Parameter.SetController(m_Controller);
    }
    void TearDown() override
    {
        // Both objects are destroyed while the object model still stands; the model they were
        // created from goes last.
        std::vector<Object*> objects{m_Controller, m_User};
        DestroyObjectsMadeForTest(objects);
        TearDownObjectModelForTest();
    }
    size_t Notifications() const { return ControllerUsersHeard().size(); }

    TestAnimatorController* m_Controller = nullptr;
    TestControllerUser* m_User = nullptr;
    AnimatorControllerParameter m_Parameter;
};

TEST_F(AnimatorControllerParameterTest, ANewParameterIsAFloatOfDefaultZero)
{
    AnimatorControllerParameter parameter;
    EXPECT_EQ(parameter.GetType(), kAnimatorControllerParameterTypeFloat);
    EXPECT_STREQ(parameter.GetName(), "");
    // A float getter on a float parameter is the matching case, so the capture must stay empty;
    // asking for the absent controller must log nothing either.
    LogCapture capture;
    EXPECT_EQ(parameter.GetDefaultFloat(), 0.0f);
    EXPECT_EQ(parameter.GetController(), nullptr);
    EXPECT_TRUE(capture.Messages().empty());
}

TEST_F(AnimatorControllerParameterTest, DefaultsOfAnotherTypeAreRefusedWithTheirMessage)
{
    const std::string floatGet = "Can't get DefaultFloat for a Parameter that is not of type AnimatorControllerParameterTypeFloat";
    const std::string floatSet = "Can't set DefaultFloat for a Parameter that is not of type AnimatorControllerParameterTypeFloat";
    const std::string intGet = "Can't get DefaultInt for a Parameter that is not of type AnimatorControllerParameterTypeInt";
    const std::string intSet = "Can't set DefaultInt for a Parameter that is not of type AnimatorControllerParameterTypeInt";
    const std::string boolGet = "Can't get DefaultBool for a Parameter that is not of type "
                                "AnimatorControllerParameterTypeBool or AnimatorControllerParameterTypeTrigger";
    const std::string boolSet = "Can't set DefaultBool for a Parameter that is not of type "
                                "AnimatorControllerParameterTypeBool or AnimatorControllerParameterTypeTrigger";
    struct Case
    {
        AnimatorControllerParameterType type;
        // The messages of the six accessors in the order get/set float, int, bool; empty: allowed.
        std::vector<std::string> expected;
    };
    for (const Case& c : std::initializer_list<Case>{
             {kAnimatorControllerParameterTypeFloat, {"", "", intGet, intSet, boolGet, boolSet}},
             {kAnimatorControllerParameterTypeInt, {floatGet, floatSet, "", "", boolGet, boolSet}},
             {kAnimatorControllerParameterTypeBool, {floatGet, floatSet, intGet, intSet, "", ""}},
             {kAnimatorControllerParameterTypeTrigger, {floatGet, floatSet, intGet, intSet, "", ""}}})
    {
        AnimatorControllerParameter parameter;
        parameter.SetType(c.type);
        std::vector<std::string> heard;
        // Each accessor runs under a capture of its own, so heard gains one entry per call, the
        // first message or an empty string, and lines up with the six expected entries.
        auto run = [&](auto accessor) {
            LogCapture capture;
            accessor();
            const std::vector<CapturedLogEntry> entries = capture.Entries();
            heard.push_back(entries.empty() ? "" : entries[0].message);
            if (!entries.empty())
            {
                EXPECT_EQ(entries[0].instanceID, 0) << "the message names no object";
            }
        };
        // These start values differ from the neutral answers 0, 0 and false, so the checks below
        // see what the getters returned. Each getter runs before its setter, so an allowed getter
        // reads the fresh default, which is neutral too.
        float gotFloat = -1.0f;
        int32_t gotInt = -1;
        bool gotBool = true;
        run([&] { gotFloat = parameter.GetDefaultFloat(); });
        run([&] { parameter.SetDefaultFloat(2.5f); });
        run([&] { gotInt = parameter.GetDefaultInt(); });
        run([&] { parameter.SetDefaultInt(7); });
        run([&] { gotBool = parameter.GetDefaultBool(); });
        run([&] { parameter.SetDefaultBool(true); });
        EXPECT_EQ(heard, c.expected) << "type " << c.type;
        // A refused getter gives 0; a refused setter leaves the value as it was.
        EXPECT_EQ(gotFloat, 0.0f);
        EXPECT_EQ(gotInt, 0);
        EXPECT_FALSE(gotBool);
        // A getter answers only for its own type, so the type is switched to read each default in
        // turn. The int case gives 0.0, then 7, then false: the stored 7 outlives the switch to
        // float and back.
        parameter.SetType(kAnimatorControllerParameterTypeFloat);
        EXPECT_EQ(parameter.GetDefaultFloat(), c.type == kAnimatorControllerParameterTypeFloat ? 2.5f : 0.0f);
        parameter.SetType(kAnimatorControllerParameterTypeInt);
        EXPECT_EQ(parameter.GetDefaultInt(), c.type == kAnimatorControllerParameterTypeInt ? 7 : 0);
        parameter.SetType(kAnimatorControllerParameterTypeBool);
        // Entry 5 is the set-bool message; when it is empty the setter was allowed and true was
        // stored.
        EXPECT_EQ(parameter.GetDefaultBool(), c.expected[5].empty());
    }
}

TEST_F(AnimatorControllerParameterTest, EachChangeNotifiesTheControllerOnce)
{
    m_Parameter.SetName("Speed");
    m_Parameter.SetName("Speed");
    EXPECT_EQ(Notifications(), 1u) << "the same name twice";
    m_Parameter.SetDefaultFloat(0.0f);
    EXPECT_EQ(Notifications(), 1u) << "an unchanged default";
    m_Parameter.SetDefaultFloat(1.5f);
    EXPECT_EQ(Notifications(), 2u);
    // A change is found by comparing the old value with the new one, so two NaN writes raise the
    // count from 2 to 4, while 0.0 over 0.0 above raised nothing.
    m_Parameter.SetDefaultFloat(std::nanf(""));
    m_Parameter.SetDefaultFloat(std::nanf(""));
    EXPECT_EQ(Notifications(), 4u) << "NaN equals nothing, itself included";
    m_Parameter.SetType(kAnimatorControllerParameterTypeTrigger);
    m_Parameter.SetType(kAnimatorControllerParameterTypeTrigger);
    EXPECT_EQ(Notifications(), 5u);
    m_Parameter.SetDefaultBool(true);
    EXPECT_TRUE(m_Parameter.GetDefaultBool()) << "a trigger takes a bool default";
    EXPECT_EQ(Notifications(), 6u);
    // The parameter is a trigger by now, so the int setter is refused, and a refusal leaves the
    // count at 6.
    m_Parameter.SetDefaultInt(3);
    EXPECT_EQ(Notifications(), 6u) << "a refused setter";
    EXPECT_EQ(ControllerUsersHeard()[0], "OnDidModifyAnimatorController:" + std::to_string(m_User->GetInstanceID()));
    EXPECT_EQ(m_Parameter.GetController(), m_Controller);
}

TEST_F(AnimatorControllerParameterTest, WithoutAControllerNobodyIsNotified)
{
    AnimatorControllerParameter loose;
    loose.SetName("Jump");
    loose.SetDefaultFloat(1.0f);
    EXPECT_EQ(Notifications(), 0u);

    // An ID that is not a controller's does not make one.
    AnimatorControllerParameter wrong;
    wrong.SetController(nullptr);
    EXPECT_EQ(wrong.GetControllerInstanceID(), 0);
    m_Parameter.SetController(nullptr);
    // The name differs from the one held before, so this would notify if the controller were still
    // bound.
    m_Parameter.SetName("Other");
    EXPECT_EQ(Notifications(), 0u);
}
} // namespace
