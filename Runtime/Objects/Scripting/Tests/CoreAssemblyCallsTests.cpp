// The object model's three calls into the managed core assembly, through the scripting seam: what
// they answer without a scripting layer, and that an installed one is asked with what the callers
// pass and answers them unchanged.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/BaseLevels/Tests/BaseLevelTestClasses.h"
#include "Runtime/Objects/Scripting/ScriptComponentServices.h"

namespace
{
// Managed classes are opaque to the object model: the addresses of these stand for three.
int s_ClassStorage[3];
ScriptingClassPtr const kScript = reinterpret_cast<ScriptingClassPtr>(&s_ClassStorage[0]);
ScriptingClassPtr const kBase = reinterpret_cast<ScriptingClassPtr>(&s_ClassStorage[1]);
ScriptingClassPtr const kRequired = reinterpret_cast<ScriptingClassPtr>(&s_ClassStorage[2]);

// The services are plain function pointers, so their lambdas can capture nothing; what they are
// asked is recorded in this file-level object instead.
struct Asked
{
    // Both class queries append to this one list, so a test can check the order of calls across
    // them.
    std::vector<ScriptingClassPtr> classes;
    std::vector<const Object*> reapplied;
};
Asked s_Asked;

// Static because the seam keeps the pointer while the set is installed. Members not assigned here
// stay null and keep their neutral answers.
const ScriptComponentServices s_CoreAssembly = []
{
    ScriptComponentServices services;
    services.getParentTypeDisallowingMultipleInclusion = [](ScriptingClassPtr scriptClass)
    {
        s_Asked.classes.push_back(scriptClass);
        return scriptClass == kScript ? kBase : nullptr;
    };
    services.getRequiredComponents = [](ScriptingClassPtr scriptClass, dynamic_array<ScriptingClassPtr>& required)
    {
        s_Asked.classes.push_back(scriptClass);
        if (scriptClass != kScript)
            return false;
        // The managed array keeps its null elements; the callers skip them.
        required.push_back(kRequired);
        required.push_back(nullptr);
        required.push_back(kBase);
        return true;
    };
    services.sendReapplyDrivenProperties = [](Object& rectTransform) { s_Asked.reapplied.push_back(&rectTransform); };
    // Gives every component the class kScript, so a plain TestComponent can stand in for a script
    // component.
    services.getBehaviourClass = [](const Component&) { return kScript; };
    return services;
}();

class CoreAssemblyCallsTest : public ObjectTestFixture
{
protected:
    void SetUp() override
    {
        ObjectTestFixture::SetUp();
        // The record outlives each test, so calls left from an earlier one would break the exact
        // list comparisons.
        s_Asked = {};
    }
    void TearDown() override
    {
        // Uninstalled before the base fixture tears down, so the fake services are out of reach
        // from then on and the next test starts with neutral answers.
        SetScriptComponentServices(nullptr);
        ObjectTestFixture::TearDown();
    }
};
} // namespace

TEST_F(CoreAssemblyCallsTest, WithoutAScriptingLayerTheCallsAnswerNothing)
{
    TestComponent* component = Make<TestComponent>();
    dynamic_array<ScriptingClassPtr> required;
    // One element is put in beforehand: a size still 1 after both failed calls shows that they
    // neither append nor clear.
    required.push_back(kBase);
    EXPECT_EQ(GetParentTypeDisallowingMultipleInclusion(kScript), nullptr);
    EXPECT_FALSE(GetRequiredComponentsForClass(kScript, required));
    EXPECT_FALSE(GetBehaviourRequiredComponents(*component, required));
    EXPECT_EQ(required.size(), 1u);
    LogCapture capture;
    SendReapplyDrivenPropertiesToScripts(*component);
    EXPECT_TRUE(capture.Empty());
}

TEST_F(CoreAssemblyCallsTest, AnInstalledScriptingLayerIsAskedAndItsAnswersPassThrough)
{
    SetScriptComponentServices(&s_CoreAssembly);
    TestComponent* component = Make<TestComponent>();

    EXPECT_EQ(GetParentTypeDisallowingMultipleInclusion(kScript), kBase);
    // Here the null comes from the installed service, which was asked about kRequired, as the
    // recorded list below confirms.
    EXPECT_EQ(GetParentTypeDisallowingMultipleInclusion(kRequired), nullptr);

    dynamic_array<ScriptingClassPtr> required;
    ASSERT_TRUE(GetRequiredComponentsForClass(kScript, required));
    ASSERT_EQ(required.size(), 3u);
    EXPECT_EQ(required[0], kRequired);
    EXPECT_EQ(required[1], nullptr);
    EXPECT_EQ(required[2], kBase);
    dynamic_array<ScriptingClassPtr> none;
    EXPECT_FALSE(GetRequiredComponentsForClass(kRequired, none));
    EXPECT_TRUE(none.empty());
    // A script component asks for the class of its script.
    dynamic_array<ScriptingClassPtr> ofBehaviour;
    EXPECT_TRUE(GetBehaviourRequiredComponents(*component, ofBehaviour));
    EXPECT_EQ(ofBehaviour.size(), 3u);

    // The first kScript and kRequired come from the two parent queries, the next pair from the two
    // requirement queries, and the last kScript from the behaviour query, which got it through
    // getBehaviourClass.
    EXPECT_EQ(s_Asked.classes, (std::vector<ScriptingClassPtr>{kScript, kRequired, kScript, kRequired, kScript}));

    SendReapplyDrivenPropertiesToScripts(*component);
    EXPECT_EQ(s_Asked.reapplied, (std::vector<const Object*>{component}));
}

TEST_F(CoreAssemblyCallsTest, NoClassIsNeverPassedOn)
{
    SetScriptComponentServices(&s_CoreAssembly);
    dynamic_array<ScriptingClassPtr> required;
    EXPECT_EQ(GetParentTypeDisallowingMultipleInclusion(nullptr), nullptr);
    EXPECT_FALSE(GetRequiredComponentsForClass(nullptr, required));
    // The fakes would also answer null and false for a null class, so only the empty record proves
    // that the calls stop before the service.
    EXPECT_TRUE(s_Asked.classes.empty());
}
