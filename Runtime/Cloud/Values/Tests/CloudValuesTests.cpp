#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Runtime/Cloud/Values/CommonHeader.h"
#include "Runtime/Cloud/Values/ServiceValues.h"
#include "Runtime/FileSystem/Tests/TestFileSystem.h"
#include "Runtime/Memory/Containers/String.h"

namespace
{
std::string Text(const core::string& text)
{
    return std::string(text.c_str(), text.size());
}

std::string ValuesText(ServiceValues& values)
{
    core::string text;
    ValuesToJsonText(values, text);
    return Text(text);
}

AnalyticsValues FilledValues()
{
    AnalyticsValues values;
    values.m_ConfigETag = "etag";
    values.m_EngineVersion = "1.2";
    values.m_AppVersion = "3.4";
    values.m_AppInfoHash = 77;
    values.m_AppInstalled = true;
    values.m_CustomEventTime = 18446744073709551615u;
    values.m_CustomEventCount = 9;
    return values;
}

// A legacy values file under a base folder, in the first or the second folder.
void WriteLegacyFile(const std::string& base, const char* project, bool first, const std::string& content)
{
    const std::string folder = base + "/Quelt/" + project + (first ? "/Analytics" : "/Cloud/Analytics");
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/values", std::ios::binary) << content;
}

// A scratch folder for legacy files, and the file system the reads go through.
class CloudLegacyValues : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_FileSystem.Make();
        char folder[] = "/tmp/quelt-cloud-values-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_Folder = folder;
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
        m_FileSystem.Release();
    }

    std::string m_Folder;
    TestFileSystem m_FileSystem;
};
} // namespace

TEST(CloudValues, AFreshRecordWritesEveryMemberInItsOrder)
{
    AnalyticsValues values;
    EXPECT_EQ(ValuesText(values), "{\"config_etag\":\"\",\"app_info_hash\":0,\"app_installed\":false,\"engine_ver\":\"\",\"app_ver\":\"\","
                                  "\"custom_event_time\":0,\"custom_event_count\":0}");
    ServiceValues base;
    EXPECT_EQ(ValuesText(base), "{\"config_etag\":\"\",\"app_info_hash\":0,\"app_installed\":false,\"engine_ver\":\"\",\"app_ver\":\"\"}");

    AnalyticsValues filled = FilledValues();
    const std::string text = ValuesText(filled);
    const nlohmann::json json = nlohmann::json::parse(text);
    EXPECT_EQ(json["custom_event_time"].get<uint64_t>(), 18446744073709551615u);
    AnalyticsValues read;
    EXPECT_TRUE(ValuesFromJsonText(read, core::string(text.c_str())));
    EXPECT_EQ(ValuesText(read), text);
}

TEST(CloudValues, ReadingIsLenientAndKeepsWhatTheTextLacks)
{
    struct Case
    {
        const char* json;
        const char* expected;
    };
    // Each read starts from the filled record.
    const Case cases[] = {
        {R"({"app_installed":"True"})", R"("app_installed":true)"},
        {R"({"app_installed":"yes"})", R"("app_installed":false)"},
        {R"({"app_installed":0})", R"("app_installed":false)"},
        {R"({"app_installed":null})", R"("app_installed":false)"},
        {R"({"app_info_hash":"12"})", R"("app_info_hash":12)"},
        {R"({"app_info_hash":-1})", R"("app_info_hash":4294967295)"},
        {R"({"app_info_hash":7.9})", R"("app_info_hash":7)"},
        {R"({"app_info_hash":1e300})", R"("app_info_hash":4294967295)"},
        {R"({"app_info_hash":true})", R"("app_info_hash":0)"},
        {R"({"config_etag":12})", R"("config_etag":"12")"},
        {R"({"config_etag":true})", R"("config_etag":"true")"},
        {R"({"config_etag":[1]})", R"("config_etag":"")"},
        {R"({"custom_event_time":5})", R"("custom_event_time":5)"},
        {R"({"custom_event_time":"5"})", R"("custom_event_time":18446744073709551615)"},
        {R"({"custom_event_count":3})", R"("custom_event_count":3})"},
        // Without the count the count stays; text that does not parse reads nothing.
        {R"({"custom_event_time":1})", R"("custom_event_count":9)"},
        {R"({"config_etag":"x",)", R"("config_etag":"etag")"},
        {R"([1,2])", R"("config_etag":"etag")"},
    };
    for (const Case& c : cases)
    {
        AnalyticsValues values = FilledValues();
        EXPECT_TRUE(ValuesFromJsonText(values, core::string(c.json)));
        EXPECT_NE(ValuesText(values).find(c.expected), std::string::npos) << c.json << " gave " << ValuesText(values);
    }
    AnalyticsValues values = FilledValues();
    EXPECT_FALSE(ValuesFromJsonText(values, core::string()));
}

TEST(CloudValues, ResetKeepsTheVersions)
{
    AnalyticsValues values = FilledValues();
    values.Reset();
    EXPECT_EQ(ValuesText(values), "{\"config_etag\":\"\",\"app_info_hash\":0,\"app_installed\":false,\"engine_ver\":\"1.2\",\"app_ver\":\"3.4\","
                                  "\"custom_event_time\":0,\"custom_event_count\":0}");
    ServiceValues& base = values;
    values.m_CustomEventCount = 4;
    base.Reset();
    EXPECT_EQ(values.m_CustomEventCount, 0u);
}

TEST_F(CloudLegacyValues, TheUserIdComesFromTheFirstValuesFileFound)
{
    struct Case
    {
        const char* content;
        const char* expected;
    };
    const Case cases[] = {
        {R"({"userid":"abc"})", "abc"},
        {R"({"userid": "abc"})", ""},
        {R"({"userid":""})", ""},
        {R"({"userid":"abc)", ""},
        {R"({"userid":")", ""},
        {R"("userid")", ""},
        {"", ""},
        {R"({"a":1,"userid":"x\"y"})", "x\\"},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        const std::string base = m_Folder + "/case" + std::to_string(index++);
        WriteLegacyFile(base, "project", true, c.content);
        EXPECT_EQ(Text(ReadLegacyUserIdUnder(core::string(base.c_str()), core::string("project"))), c.expected) << c.content;
    }

    // The second folder when the first has no file; the first when both have one, with or
    // without the member.
    const std::string both = m_Folder + "/both";
    WriteLegacyFile(both, "p", false, R"({"userid":"second"})");
    EXPECT_EQ(Text(ReadLegacyUserIdUnder(core::string(both.c_str()), core::string("p"))), "second");
    WriteLegacyFile(both, "p", true, R"({"other":"first"})");
    EXPECT_EQ(Text(ReadLegacyUserIdUnder(core::string(both.c_str()), core::string("p"))), "");

    // A file beyond the read limit is not taken in.
    const std::string large = m_Folder + "/large";
    WriteLegacyFile(large, "p", true, R"({"userid":"big",")" + std::string(70000, ' ') + "\"}");
    EXPECT_EQ(Text(ReadLegacyUserIdUnder(core::string(large.c_str()), core::string("p"))), "");

    // No persistent data path: nothing is looked up (the folders would begin at the root).
    EXPECT_EQ(Text(ReadLegacyUserIdUnder(core::string(), core::string("p"))), "");
}

TEST(CloudCommonHeader, MembersComeInTheirOrderWithTheConditionalOnesLeftOutWhenEmpty)
{
    CommonHeader header;
    header.appid = "a";
    header.userid = "b";
    header.sessionid = 5;
    header.platform = "p";
    header.platformid = 13;
    core::string text;
    header.ToJsonText(text);
    EXPECT_EQ(Text(text), R"({"appid":"a","userid":"b","sessionid":5,"platform":"p","platformid":13,"sdk_ver":""})");

    header.debug_device = true;
    header.sdk_ver = "q1.0";
    header.sessionid = 18446744073709551615u;
    header.deviceid = "unknown";
    header.localprojectid = "l\"q";
    header.license_hash = "h";
    header.ToJsonText(text);
    EXPECT_EQ(Text(text), R"({"appid":"a","userid":"b","sessionid":18446744073709551615,"platform":"p","platformid":13,)"
                          R"("sdk_ver":"q1.0","debug_device":true,"localprojectid":"l\"q","deviceid":"unknown","license_hash":"h"})");
    EXPECT_EQ(nlohmann::json::parse(Text(text))["localprojectid"], "l\"q");

    core::string wrapped;
    header.ToWrappedJsonText("common", wrapped);
    EXPECT_EQ(Text(wrapped), "{\"common\":" + Text(text) + "}");
    header.ToWrappedJsonText("", wrapped);
    EXPECT_EQ(Text(wrapped), "{\"\":" + Text(text) + "}");
}
