/*
 * Checks that GetApplicationInfo()->GetVersion() returns the text and memory label supplied by the
 * bundle version service. The fixture installs a copy of the current services with that one entry
 * replaced and puts the earlier table back afterwards. The replacement reads a file-level pointer,
 * which the test sets before each query.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Application/ApplicationInfo.h"
#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"

namespace
{
const char* s_InfoTestBundleVersion = "";

core::string InfoTestBundleVersion()
{
    return core::string(s_InfoTestBundleVersion, kMemManager);
}

class ApplicationInfoTest : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
        m_Previous = &GetApplicationServices();
        m_Services = *m_Previous;
        m_Services.m_GetBundleVersion = &InfoTestBundleVersion;
        SetApplicationServices(&m_Services);
    }
    void TearDown() override { SetApplicationServices(m_Previous); }

    const ApplicationServices* m_Previous = nullptr;
    ApplicationServices m_Services;
};
} // namespace

TEST_F(ApplicationInfoTest, VersionIsTheStoredBundleVersionAlsoWhenEmpty)
{
    const char* versions[] = {"1.4.2b", ""};
    for (const char* version : versions)
    {
        SCOPED_TRACE(version);
        // The callback reads this pointer when it is called, so the second round fails if
        // GetVersion returns an answer kept from the first.
        s_InfoTestBundleVersion = version;
        const core::string result = GetApplicationInfo()->GetVersion();
        EXPECT_STREQ(result.c_str(), version);
        EXPECT_EQ(result.GetMemoryLabel(), kMemManager); // the settings text's own label
    }
}
