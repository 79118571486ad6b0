// A running controller's parameters: get and set by ID with each status, bools and triggers
// crossing over, curve-driven parameters refusing setters, the four warnings named by hash or by
// name, and the parameter list with the constant's defaults.
#include <string>

#include <gtest/gtest.h>

#include "Runtime/Animation/AnimationPlayables/AnimationPlayableAllocator.h"
#include "Runtime/Animation/Controllers/ControllerPlayableParameters.h"
#include "Runtime/Animation/Values/ValueArray.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"

namespace
{
// Gives a name's ID from its characters without the terminating null. Case counts: "Jump" and
// "jump" are looked up as two different parameters below.
uint32_t IdOf(const char* name)
{
    return ControllerParameterID(name, std::char_traits<char>::length(name));
}

// Holds a four-parameter layout with two value arrays made from it, one for the defaults and one
// for the current values. The tests read and write m_Values directly to see what went through the
// parameters object.
class ControllerPlayableParametersTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The order here is the parameter's index in the layout, in the curve list and in
        // GetParameters. Storage is counted per kind, and bools and triggers share one array:
        // "Grounded" is m_Bools[0] and "Jump" is m_Bools[1], while "Speed" and "Count" are each
        // entry 0 of their own array.
        const uint32_t types[] = {kValueTypeFloat, kValueTypeInt, kValueTypeBool, kValueTypeTrigger};
        m_Layout = CreateValueArrayConstantFromTypes(types, 4, m_Blobs);
        const char* names[] = {"Speed", "Count", "Grounded", "Jump"};
        // The names run parallel to the types, so a new parameter needs an entry in both lists and
        // a higher count.
        for (uint32_t i = 0; i < 4; ++i)
            m_Layout->m_ValueArray[i].m_ID = IdOf(names[i]);
        m_Defaults = CreateValueArray(*m_Layout, m_Blobs);
        // Defaults differ from the current values on purpose, so that a test can tell which array
        // was read.
        m_Defaults->m_Floats[0] = 1.5f;
        m_Defaults->m_Ints[0] = 7;
        m_Defaults->m_Bools[0] = 1;
        m_Values = CreateValueArray(*m_Layout, m_Blobs);
    }
    void TearDown() override
    {
        // Both value arrays go back before the layout they were created from, all to the allocator
        // that made them.
        BlobFree(m_Values, m_Blobs);
        BlobFree(m_Defaults, m_Blobs);
        DestroyValueArrayConstant(m_Layout, m_Blobs);
    }
    // Makes a new object over the same fixture storage, so a write through one is seen by the
    // next. A null curve list means that no parameter is driven, and the last null means that
    // there is no controller to give names.
    ControllerPlayableParameters Parameters(const int32_t* curves = nullptr)
    {
        return ControllerPlayableParameters(m_Layout, m_Defaults, m_Values, curves, nullptr);
    }

    LabelBlobAllocator m_Blobs{kMemAnimation};
    ValueArrayConstant* m_Layout = nullptr;
    ValueArray* m_Defaults = nullptr;
    ValueArray* m_Values = nullptr;
};

TEST_F(ControllerPlayableParametersTest, EachAccessAnswersOneStatus)
{
    ControllerPlayableParameters parameters = Parameters();
    EXPECT_EQ(parameters.SetFloat(IdOf("Speed"), 2.5f), kParameterDone);
    float f = 0.0f;
    EXPECT_EQ(parameters.GetFloat(IdOf("Speed"), f), kParameterDone);
    EXPECT_EQ(f, 2.5f);
    // "Count" exists but is an int, so the answer is a mismatch and not a missing parameter, and
    // no conversion takes place.
    EXPECT_EQ(parameters.SetFloat(IdOf("Count"), 1.0f), kParameterTypeMismatch);
    EXPECT_EQ(m_Values->m_Ints[0], 0) << "a refused setter writes nothing";
    // Starts at 5 so that the 0 below shows that the refused getter wrote to its output.
    int32_t i = 5;
    EXPECT_EQ(parameters.GetInteger(IdOf("Speed"), i), kParameterTypeMismatch);
    EXPECT_EQ(i, 0) << "a refused getter gives 0";
    EXPECT_EQ(parameters.SetInteger(IdOf("Missing"), 1), kParameterMissing);
    EXPECT_EQ(parameters.SetInteger(0, 1), kParameterMissing) << "0 is an ordinary ID";
    EXPECT_EQ(parameters.SetInteger(IdOf("Count"), -3), kParameterDone);
    EXPECT_EQ(parameters.GetInteger(IdOf("Count"), i), kParameterDone);
    EXPECT_EQ(i, -3);
    EXPECT_TRUE(parameters.HasParameter(IdOf("Jump")));
    EXPECT_FALSE(parameters.HasParameter(IdOf("jump")));

    // Null data stands for a controller that is not set up: each access reports that before it
    // looks for the ID.
    ControllerPlayableParameters invalid(nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(invalid.SetFloat(IdOf("Speed"), 1.0f), kParameterNotInitialized);
    EXPECT_EQ(invalid.GetFloat(IdOf("Speed"), f), kParameterNotInitialized);
    // f still held 2.5 from the first read, so this getter cleared it too.
    EXPECT_EQ(f, 0.0f);
    EXPECT_EQ(invalid.IsParameterControlledByCurve(IdOf("Speed")), kParameterNotInitialized);
    EXPECT_FALSE(invalid.HasParameter(IdOf("Speed")));
    EXPECT_TRUE(invalid.GetParameters().empty());
}

TEST_F(ControllerPlayableParametersTest, BoolsAndTriggersCrossOver)
{
    ControllerPlayableParameters parameters = Parameters();
    bool b = false;
    EXPECT_EQ(parameters.SetBool(IdOf("Jump"), true), kParameterDone) << "SetBool on a trigger sets it";
    EXPECT_EQ(parameters.GetBool(IdOf("Jump"), b), kParameterDone);
    EXPECT_TRUE(b);
    EXPECT_EQ(parameters.ResetTrigger(IdOf("Jump")), kParameterDone);
    // "Jump" is the second entry of the shared bool array, after "Grounded".
    EXPECT_EQ(m_Values->m_Bools[1], 0);
    EXPECT_EQ(parameters.SetTrigger(IdOf("Grounded")), kParameterDone) << "SetTrigger on a bool sets it true";
    EXPECT_EQ(m_Values->m_Bools[0], 1);
    EXPECT_EQ(parameters.SetTrigger(IdOf("Speed")), kParameterTypeMismatch);
}

TEST_F(ControllerPlayableParametersTest, ACurveDrivenParameterRefusesSettersAndStillReads)
{
    // One entry per parameter in layout order. -1 leaves a parameter free, while the 4 at index 1
    // marks "Count" as driven.
    const int32_t curves[] = {-1, 4, -1, -1};
    ControllerPlayableParameters parameters = Parameters(curves);
    // Written straight into the storage because the setters refuse. The 12 must survive both
    // refused calls and still be readable.
    m_Values->m_Ints[0] = 12;
    EXPECT_EQ(parameters.SetInteger(IdOf("Count"), 1), kParameterControlledByCurve);
    EXPECT_EQ(parameters.SetFloat(IdOf("Count"), 1.0f), kParameterControlledByCurve) << "the curve is checked before the type";
    int32_t i = 0;
    EXPECT_EQ(parameters.GetInteger(IdOf("Count"), i), kParameterDone);
    EXPECT_EQ(i, 12);
    EXPECT_EQ(parameters.IsParameterControlledByCurve(IdOf("Count")), kParameterControlledByCurve);
    EXPECT_EQ(parameters.IsParameterControlledByCurve(IdOf("Speed")), kParameterDone);
    EXPECT_EQ(parameters.IsParameterControlledByCurve(IdOf("Nope")), kParameterMissing);
    EXPECT_EQ(Parameters().IsParameterControlledByCurve(IdOf("Count")), kParameterDone)
        << "without curve bindings nothing is driven";
}

TEST_F(ControllerPlayableParametersTest, EachStatusBitIsOneWarningNamedByHashOrByName)
{
    ControllerPlayableParameters parameters = Parameters();
    const uint32_t id = IdOf("Count");
    struct Case
    {
        // Status values are bits and can be combined, so one status can lead to several messages.
        uint32_t status;
        bool byName;
        std::vector<std::string> messages;
    };
    // The message prints the ID as a signed number, so an ID with its top bit set shows as
    // negative: 0xFFFFFFFF would read "Hash -1".
    const std::string hash = "Hash " + std::to_string(int32_t(id));
    const Case cases[] = {
        {kParameterTypeMismatch, false, {"Parameter type '" + hash + "' does not match."}},
        {kParameterTypeMismatch, true, {"Parameter type 'Count' does not match."}},
        {kParameterMissing, true, {"Parameter 'Count' does not exist."}},
        {kParameterNotInitialized, false, {"Animator has not been initialized."}},
        {kParameterControlledByCurve, true, {"Parameter 'Count' is controlled by a curve."}},
        {kParameterDone, true, {}},
        {kParameterTypeMismatch | kParameterControlledByCurve, false,
            {"Parameter type '" + hash + "' does not match.", "Parameter '" + hash + "' is controlled by a curve."}},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case keeps the messages of the previous one out of the
        // comparison.
        LogCapture log;
        if (c.byName)
            parameters.ReportParameterError(c.status, "Count");
        else
            parameters.ReportParameterError(c.status, id);
        EXPECT_EQ(log.Messages(), c.messages) << c.status;
        for (const CapturedLogEntry& entry : log.Entries())
        {
            // The mode is a set of flags, so the warning bit is masked out and other bits may be
            // set beside it.
            EXPECT_EQ(entry.mode & kLogModeWarning, kLogModeWarning);
        }
    }
}

TEST_F(ControllerPlayableParametersTest, TheListHoldsEveryParameterWithTheConstantsDefaults)
{
    // With the current value at 99, a list built from the wrong array would show 99 and not 1.5.
    m_Values->m_Floats[0] = 99.0f;
    const dynamic_array<AnimatorControllerParameter> list = Parameters().GetParameters();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].GetType(), kAnimatorControllerParameterTypeFloat);
    EXPECT_EQ(list[0].GetDefaultFloat(), 1.5f) << "the default, not the current value";
    EXPECT_EQ(list[1].GetDefaultInt(), 7);
    EXPECT_TRUE(list[2].GetDefaultBool());
    EXPECT_EQ(list[3].GetType(), kAnimatorControllerParameterTypeTrigger);
    // Set-up gave "Jump" no default, so its entry in the defaults is expected to be false.
    EXPECT_FALSE(list[3].GetDefaultBool());
    EXPECT_STREQ(list[0].GetName(), "") << "no controller, no names";
}
} // namespace
