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

TEST_F(ApplicationInfoTest, OnlyTheVersionVariesOnThisPlatform)
{
    ApplicationInfo* info = GetApplicationInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->GetInstallMode(), 0);
    EXPECT_EQ(info->GetSandboxType(), 0);
    const core::string identifier = info->GetIdentifier();
    const core::string installer = info->GetInstallerName();
    EXPECT_TRUE(identifier.empty());
    EXPECT_TRUE(installer.empty());
    EXPECT_EQ(identifier.GetMemoryLabel(), kMemString);
}

TEST_F(ApplicationInfoTest, VersionIsTheStoredBundleVersionAlsoWhenEmpty)
{
    const char* versions[] = {"1.4.2b", ""};
    for (const char* version : versions)
    {
        SCOPED_TRACE(version);
        s_InfoTestBundleVersion = version;
        const core::string result = GetApplicationInfo()->GetVersion();
        EXPECT_STREQ(result.c_str(), version);
        EXPECT_EQ(result.GetMemoryLabel(), kMemManager); // the settings text's own label
    }
}
