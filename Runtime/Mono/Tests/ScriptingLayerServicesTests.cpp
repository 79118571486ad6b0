// The services the lower layers reach the scripting layer through, once the runtime runs.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/Application/ScriptingDelegateServices.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Hashing/PropertyNameId.h"
#include "Runtime/Memory/Text/ScriptingStringServices.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"

// Checks the two tables of function pointers through which lower layers use managed delegates and
// strings. Each test brings the runtime up before fetching its table and stops if there is none.
// The delegate test holds a recorder by a strong handle, invokes it through the table and reads
// back what it received; a null result from the call means that nothing was thrown.
TEST(ScriptingLayerServices, DelegatesAreHeldCalledWithTwoTextsAndAFlagAndReportWhatTheyThrow)
{
    ASSERT_TRUE(EnsureTestManagedRuntime());
    const ScriptingDelegateServices* services = GetScriptingDelegateServices();
    ASSERT_NE(services, nullptr);

    ScriptingObjectPtr recorder = CallTestScript("DelegateTargets", "Recorder", nullptr);
    ASSERT_NE(recorder, nullptr);
    const ScriptingGCHandle handle = services->m_AcquireStrongHandle(recorder);
    EXPECT_EQ(services->m_ResolveHandle(handle), recorder);
    EXPECT_EQ(services->m_InvokeTextFlagText(recorder, core::string("log"), true, core::string("trace")), nullptr);
    // The flag reaches managed code as a Boolean, whose text is "True" with a capital.
    EXPECT_EQ(ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(CallTestScript("DelegateTargets", "Last", nullptr))),
        core::string("log|True|trace"));
    services->m_ReleaseHandle(handle);
    // Null and the empty handle map to each other, so an unset delegate can be stored and resolved
    // like a set one.
    EXPECT_EQ(services->m_ResolveHandle(kEmptyScriptingGCHandle), nullptr);
    EXPECT_EQ(services->m_AcquireStrongHandle(nullptr), kEmptyScriptingGCHandle);

    ScriptingObjectPtr thrower = CallTestScript("DelegateTargets", "Thrower", nullptr);
    EXPECT_NE(services->m_InvokeTextFlagText(thrower, core::string("a"), false, core::string("b")), nullptr);
}

TEST(ScriptingLayerServices, ManagedStringsReachTheTextFunctionsBelow)
{
    ASSERT_TRUE(EnsureTestManagedRuntime());
    const ScriptingStringServices* services = GetScriptingStringServices();
    ASSERT_NE(services, nullptr);
    ScriptingStringPtr text = services->m_StringFromUTF8("position");
    EXPECT_EQ(services->m_GetStringLength(text), 8);
    EXPECT_EQ(services->m_GetStringChars(text)[0], u'p');
    // The id of a managed string equals the CRC of the same native text, so both sides get one id
    // for a property.
    EXPECT_EQ(PropertyNameIdFromString(ScriptingStringFromUTF8("_MainTex")), Crc32OfText("_MainTex"));
}
