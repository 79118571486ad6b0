/*
 * Feeds small JSON documents through the section registry and the connect listener, and through
 * the stored values' reader, then checks what landed in the fields. Most connect tests go through
 * one helper, which registers a listener, dispatches one document and returns the values the
 * listener holds afterwards. The section tests register a recording callback instead, which writes
 * to a vector reached through a file-wide pointer, so a test must set that pointer before it
 * dispatches and clear it before its vector goes away. Other tests cover the nesting limit, the
 * capacity of a listener list and the dispatch settings built from the values.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Cloud/Config/ConfigSectionHandlers.h"
#include "Runtime/Cloud/Config/ConfigValue.h"
#include "Runtime/Cloud/Config/ConnectConfigListener.h"
#include "Runtime/Cloud/Config/DispatchConfig.h"
#include "Runtime/Cloud/Config/LenientJsonReading.h"
#include "Runtime/Cloud/Values/ServiceValues.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Json/Transfer/JsonReadTransfer.h"

namespace
{
// Copies the engine's list into a standard vector, which the test macros can compare and print.
std::vector<int32_t> ListOf(const dynamic_array<int32_t>& list)
{
    return std::vector<int32_t>(list.begin(), list.end());
}

// Takes the length from size(), not from a terminator, so a stray zero byte inside the text would
// show up as a difference.
std::string ConfigText(const core::string& text)
{
    return std::string(text.c_str(), text.size());
}

// The values after dispatching one document to a registered listener.
ConfigValue ReadConnect(const std::string& connect, const ConfigValue* start = nullptr)
{
    // The registry starts with one reference, which the Release below gives back. The listener
    // leaves the registry before that, and its values outlive both steps.
    ConfigSectionHandlers* handlers = ConfigSectionHandlers::Create();
    ConnectConfigListener listener;
    // Starting values stand for the result of an earlier document: the dispatch then writes over
    // them, and a field the new document lacks should keep what was put here.
    if (start != nullptr)
        listener.GetValue() = *start;
    listener.Register(*handlers);
    // The argument is pasted in as raw JSON, so a caller passes an object, a null or any other
    // value as text, with its own quotes where it needs them.
    handlers->Dispatch(("{\"connect\":" + connect + "}").c_str());
    listener.Unregister(*handlers);
    handlers->Release();
    return listener.GetValue();
}

// Calls recorded by the section callbacks of one test.
std::vector<std::string>* s_Calls = nullptr;

// The pointer given at registration doubles as the label, so it must be a zero-terminated string.
// A call with tag "prefs" for section "prefs" holding 1 is recorded as "prefs:prefs=1"; a missing
// or non-integer member is recorded as "?".
void RecordSection(const void* tag, const char* section, JsonReadTransfer& reader)
{
    // The current node during a callback is the document's root object, so the section has to look
    // up its own member by name.
    JsonValue* member = JsonFindMember(reader, reader.GetCurrentNode(), section);
    std::string value = member != nullptr && member->IsInt() ? std::to_string(member->GetInt()) : "?";
    s_Calls->push_back(std::string(static_cast<const char*>(tag)) + ":" + section + "=" + value);
}
}

// One table for both readers of the cloud's documents: the "connect" values and the stored values.
TEST(CloudLenientReading, ScalarsConvertAlikeInTheConfigurationAndTheStoredValues)
{
    // One JSON value as it stands in the document, with the result expected from the integer, the
    // flag and the text rule.
    struct Case
    {
        const char* m_Json;
        int32_t m_Integer;
        bool m_Flag;
        const char* m_Text;
    };
    // A floating-point number's text is the JSON reader's "%f" form.
    const Case cases[] = {
        {"5", 5, true, "5"},
        {"5.9", 5, true, "5.900000"},
        {"-3.7", -3, true, "-3.700000"},
        {"\"5\"", 5, false, "5"},
        {"\"abc\"", 0, false, "abc"},
        {"true", 0, true, "true"},
        {"false", 0, false, "false"},
        {"\"TRUE\"", 0, true, "TRUE"},
        {"\"yes\"", 0, false, "yes"},
        {"0.0", 0, false, "0.000000"},
        {"null", 0, false, ""},
        {"{}", 0, false, ""},
        {"[1]", 0, false, ""},
    };
    for (const Case& c : cases)
    {
        // The same value goes into an integer, a flag and a text field at once. 5.9, for example,
        // must come out as 5, true and "5.900000" from a single document.
        const std::string json = c.m_Json;
        const ConfigValue value = ReadConnect("{\"enabled\":" + json + ",\"protocol_version\":" + json +
            ",\"events_end_point\":" + json + "}");
        EXPECT_EQ(value.m_ProtocolVersion, c.m_Integer) << json;
        EXPECT_EQ(value.m_Enabled, c.m_Flag) << json;
        EXPECT_EQ(ConfigText(value.m_EventsEndPoint), c.m_Text) << json;

        ServiceValues stored;
        // No case expects 99, so a reader that left the field alone instead of storing 0 would
        // fail here.
        stored.m_AppInfoHash = 99;
        ASSERT_TRUE(ValuesFromJsonText(stored, core::string(("{\"app_info_hash\":" + json + ",\"app_installed\":" + json +
            ",\"config_etag\":" + json + "}").c_str())));
        // The stored field is unsigned: -3.7 is truncated to -3 and kept as its 32 bits,
        // 4294967293, which is why the expected number is cast.
        EXPECT_EQ(stored.m_AppInfoHash, static_cast<uint32_t>(c.m_Integer)) << json;
        EXPECT_EQ(stored.m_AppInstalled, c.m_Flag) << json;
        EXPECT_EQ(ConfigText(stored.m_ConfigETag), c.m_Text) << json;
    }
}

TEST(CloudConnectConfig, AnEmptyDocumentKeepsTheDefaults)
{
    // The ways a document can carry nothing: no section, an empty one, a null one, text that is
    // not JSON, and a root that is an array. The last holds "enabled": false inside the array, so
    // the flag staying true below shows that it was not searched.
    for (const char* text : {"{}", "{\"connect\":{}}", "{\"connect\":null}", "not json", "[{\"connect\":{\"enabled\":false}}]"})
    {
        ConfigSectionHandlers* handlers = ConfigSectionHandlers::Create();
        ConnectConfigListener listener;
        listener.Register(*handlers);
        handlers->Dispatch(text);
        listener.Unregister(*handlers);
        handlers->Release();
        const ConfigValue& value = listener.GetValue();
        EXPECT_TRUE(value.m_Enabled) << text;
        EXPECT_EQ(value.m_ProtocolVersion, -1) << text;
        EXPECT_EQ(ListOf(value.m_AppRunningTimeoutInSeconds), (std::vector<int32_t>{60, 120, 120, 300, 600, 900})) << text;
        EXPECT_EQ(value.m_Session.m_ResumeTimeoutInSeconds, 1800) << text;
        EXPECT_EQ(ListOf(value.m_Session.m_DispatchRetryInSeconds), (std::vector<int32_t>{1, 2, 30, 60, 120, 300})) << text;
        const GroupingConfig& grouping = value.m_Session.m_Grouping;
        EXPECT_EQ((std::vector<int32_t>{grouping.m_MaxNumInQueue, grouping.m_MaxNumInGroup, grouping.m_MinWaitNumInGroup,
                      grouping.m_MaxTimeoutInSeconds, grouping.m_ArchivedSessionExpiryInSeconds,
                      grouping.m_MaxContinuousRequest, grouping.m_MaxContinuousRequestTimeoutInSeconds}),
            (std::vector<int32_t>{300, 30, 1, 300, 2592000, 20, 60}))
            << text;
        // The two addresses are only required to be present, so their defaults can change without
        // touching this test.
        EXPECT_FALSE(value.m_EventsEndPoint.empty());
        EXPECT_FALSE(value.m_ConfigEndPoint.empty());
    }
}

TEST(CloudConnectConfig, ListsKeepTheirNonZeroEntriesOrTheOldList)
{
    // Builds the array 1 to 25, five entries past the limit, and next to it the 1 to 20 that
    // should survive.
    std::string twentyFive = "[";
    std::vector<int32_t> firstTwenty;
    for (int index = 1; index <= 25; ++index)
    {
        twentyFive += (index == 1 ? "" : ",") + std::to_string(index);
        if (index <= 20)
            firstTwenty.push_back(index);
    }
    twentyFive += "]";
    const std::vector<int32_t> defaults{1, 2, 30, 60, 120, 300};
    struct Case
    {
        std::string m_List;
        std::vector<int32_t> m_Expected;
        bool m_Logged;
    };
    // In the mixed list, "4" is parsed to 4, 2.5 is truncated to 2, and true reads as 0 and is
    // dropped, which leaves {4, 2}.
    const Case cases[] = {
        {"[0,0]", defaults, false},
        {"[]", defaults, false},
        {"[0,5,0,7]", {5, 7}, false},
        {"[\"4\",2.5,true]", {4, 2}, false},
        {twentyFive, firstTwenty, false},
        // Zeros count among the twenty looked at.
        {"[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,9]", defaults, false},
        {"null", defaults, false},
        {"5", defaults, true},
        {"{\"a\":1}", defaults, true},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case, made before the read, keeps one case's message from being
        // counted in the next.
        LogCapture capture;
        const ConfigValue value = ReadConnect("{\"session\":{\"dispatch_retry_in_sec\":" + c.m_List + "}}");
        EXPECT_EQ(ListOf(value.m_Session.m_DispatchRetryInSeconds), c.m_Expected) << c.m_List;
        // A null and a wrong kind both keep the old list, but only the wrong kind is logged.
        EXPECT_EQ(capture.Contains("Unexpected node type."), c.m_Logged) << c.m_List;
    }
    // The app running schedule follows the same rule, and a later document without the key keeps it.
    ConfigValue start;
    // The leading zero is skipped and the two other entries replace the six defaults. This result
    // then serves as the starting values for the document without the key.
    start = ReadConnect("{\"app_running_timeout_in_sec\":[0,10,20]}");
    EXPECT_EQ(ListOf(start.m_AppRunningTimeoutInSeconds), (std::vector<int32_t>{10, 20}));
    EXPECT_EQ(ListOf(ReadConnect("{\"enabled\":false}", &start).m_AppRunningTimeoutInSeconds), (std::vector<int32_t>{10, 20}));
}

TEST(CloudConnectConfig, NestedValuesFollowTheirRules)
{
    // Each member exercises one conversion: "250" is parsed to 250, true becomes 0, 12.9 becomes
    // 12, -3.7 becomes -3, and 1e12 saturates at 2147483647. The minimum wait count is left out
    // and keeps its default of 1.
    const ConfigValue value = ReadConnect(R"({"session":{"resume_timeout_in_sec":"abc","grouping":{"max_num_in_queue":"250",)"
                                          R"("max_num_in_group":true,"max_timeout_in_sec":12.9,"max_continuous_request":-3.7,)"
                                          R"("archived_session_expiry_time_in_sec":1e12}}})");
    // "abc" reads as 0, and a 0 does not replace the resume timeout. The group size below has no
    // such guard and does take its 0.
    EXPECT_EQ(value.m_Session.m_ResumeTimeoutInSeconds, 1800);
    const GroupingConfig& grouping = value.m_Session.m_Grouping;
    EXPECT_EQ(grouping.m_MaxNumInQueue, 250);
    EXPECT_EQ(grouping.m_MaxNumInGroup, 0);
    EXPECT_EQ(grouping.m_MaxTimeoutInSeconds, 12);
    EXPECT_EQ(grouping.m_MaxContinuousRequest, -3);
    EXPECT_EQ(grouping.m_ArchivedSessionExpiryInSeconds, 2147483647);
    EXPECT_EQ(grouping.m_MinWaitNumInGroup, 1);
    // A literal 0 is turned down like the unreadable text above, while 90 is stored.
    EXPECT_EQ(ReadConnect(R"({"session":{"resume_timeout_in_sec":0}})").m_Session.m_ResumeTimeoutInSeconds, 1800);
    EXPECT_EQ(ReadConnect(R"({"session":{"resume_timeout_in_sec":90}})").m_Session.m_ResumeTimeoutInSeconds, 90);
    // Names are matched exactly, case included.
    EXPECT_TRUE(ReadConnect(R"({"Enabled":false})").m_Enabled);
    EXPECT_EQ(ConfigText(ReadConnect(R"({"events_end_point":5})").m_EventsEndPoint), "5");
    // A null that is present empties the text; only a missing member keeps the default address.
    EXPECT_EQ(ConfigText(ReadConnect(R"({"events_end_point":null})").m_EventsEndPoint), "");
}

TEST(CloudConfigSections, SectionsAreCalledInAscendingNameOrderOncePerDocument)
{
    std::vector<std::string> calls;
    // The vector is local to the test, so the pointer is reset at the end; a callback after that
    // would write through a dangling pointer.
    s_Calls = &calls;
    ConfigSectionHandlers* handlers = ConfigSectionHandlers::Create();
    // Named arrays give each registration a pointer that the later Unregister can repeat, since an
    // entry is identified by its function and its pointer together.
    static const char kPrefs[] = "prefs";
    static const char kConnect[] = "connect";
    static const char kAnalytics[] = "analytics";
    handlers->GetListeners("prefs").Register(&RecordSection, kPrefs);
    handlers->GetListeners("connect").Register(&RecordSection, kConnect);
    handlers->GetListeners("analytics").Register(&RecordSection, kAnalytics);
    // A section the text lacks is skipped; one the registry lacks is ignored; a doubled one is
    // called once and sees its first member.
    handlers->Dispatch(R"({"prefs":1,"other":2,"connect":3,"prefs":4})");
    // Registration order was prefs, connect, analytics, yet connect comes first. The value 1 for
    // prefs shows that the first of the doubled members was read, not the 4.
    EXPECT_EQ(calls, (std::vector<std::string>{"connect:connect=3", "prefs:prefs=1"}));

    calls.clear();
    handlers->GetListeners("prefs").Unregister(&RecordSection, kConnect);  // not there: unchanged
    handlers->GetListeners("prefs").Unregister(&RecordSection, kPrefs);
    handlers->Dispatch(R"({"prefs":1,"connect":3,"analytics":7})");
    // Analytics was registered last and is called first, and prefs is gone now that its own
    // pointer was used to remove it.
    EXPECT_EQ(calls, (std::vector<std::string>{"analytics:analytics=7", "connect:connect=3"}));

    // Shared: the last reference frees the sections with their entries.
    handlers->Retain();
    // This undoes only the Retain above. The reference from Create is still held, so the dispatch
    // below must reach its listener; the next Release is the last one.
    handlers->Release();
    calls.clear();
    handlers->Dispatch(R"({"connect":1})");
    EXPECT_EQ(calls.size(), 1u);
    handlers->Release();
    s_Calls = nullptr;
}

TEST(CloudConfigSections, ADocumentNestedPastTheLimitIsReadByNoSectionAndNoValues)
{
    std::vector<std::string> calls;
    s_Calls = &calls;
    ConfigSectionHandlers* handlers = ConfigSectionHandlers::Create();
    static const char kConnect[] = "connect";
    handlers->GetListeners("connect").Register(&RecordSection, kConnect);
    // The outer object is one level and the arrays add depth - 1, so the result nests exactly
    // `depth` levels: 64 means one object and 63 arrays.
    auto nested = [](int depth, const std::string& inner) {
        return std::string(R"({"connect":)") + std::string(size_t(depth - 1), '[') + inner + std::string(size_t(depth - 1), ']') + "}";
    };
    // At the limit the document is read; brackets inside strings do not count.
    handlers->Dispatch(nested(kMaxCloudJsonDepth, R"("[[[[{{{{")").c_str());
    EXPECT_EQ(calls.size(), 1u);
    // One level more, and a document deep enough to exhaust any thread's stack, read nothing.
    calls.clear();
    // One object and 64 arrays make 65 levels, the smallest document that must be refused.
    handlers->Dispatch(nested(kMaxCloudJsonDepth + 1, "1").c_str());
    handlers->Dispatch(nested(1000000, "1").c_str());
    EXPECT_TRUE(calls.empty());
    handlers->Release();
    s_Calls = nullptr;

    ServiceValues values;
    values.m_AppVersion = "kept";
    // The new version stands before the deep part, so a reader that stored members as it went
    // would already have replaced "kept" by the time it met the nesting.
    const std::string deep = R"({"app_ver":"new","x":)" + std::string(1000000, '[') + std::string(1000000, ']') + "}";
    // A refused document still returns true; only the untouched field tells that nothing was read.
    EXPECT_TRUE(ValuesFromJsonText(values, core::string(deep.c_str())));
    EXPECT_EQ(values.m_AppVersion, "kept");
    // Four levels deep, with closing brackets inside a string. A count that included those would
    // lose track of the real depth.
    EXPECT_TRUE(ValuesFromJsonText(values, core::string(R"({"app_ver":"new","x":[[{"y":"]]]]"}]]})")));
    EXPECT_EQ(values.m_AppVersion, "new");
}

TEST(CloudConfigSections, ListenerRegistersOnceAndAFullListRefusesTheSixtySixth)
{
    ConfigSectionHandlers* handlers = ConfigSectionHandlers::Create();
    ConnectConfigListener listener;
    listener.Register(*handlers);
    // Registering the same listener again must not add a second entry, or one document would be
    // read into it twice.
    listener.Register(*handlers);
    EXPECT_EQ(handlers->GetListeners("connect").GetCount(), 1);
    listener.Unregister(*handlers);
    // A repeated removal has to be harmless as well.
    listener.Unregister(*handlers);
    EXPECT_EQ(handlers->GetListeners("connect").GetCount(), 0);

    // All 66 listeners exist before the first one registers, so none changes its address while the
    // registry refers to it.
    std::vector<ConnectConfigListener> listeners(66);
    LogCapture capture;
    for (ConnectConfigListener& each : listeners)
        each.Register(*handlers);
    // 66 attempts leave 65 entries and one logged message. The dispatch then gives the listener at
    // index 64 the value 4, while the one at index 65, which was refused, keeps its default of -1.
    EXPECT_EQ(handlers->GetListeners("connect").GetCount(), 65);
    EXPECT_EQ(capture.CountContaining("Callback registration failed. Increase kMaxCallback."), 1u);
    EXPECT_TRUE(listeners.back().IsRegistered());
    handlers->Dispatch(R"({"connect":{"protocol_version":4}})");
    EXPECT_EQ(listeners[64].GetValue().m_ProtocolVersion, 4);
    EXPECT_EQ(listeners[65].GetValue().m_ProtocolVersion, -1);
    handlers->Release();
}

TEST(CloudDispatchConfig, TakesTheGroupingValuesAndTheOverridesFirst)
{
    const ConfigValue value = ReadConnect(R"({"events_end_point":"https://a/v1/events","events_new_end_point":"https://b/v1/events",)"
                                          R"("session":{"dispatch_retry_in_sec":[3,4],"grouping":{"max_num_in_group":7,)"
                                          R"("archived_session_expiry_time_in_sec":8,"max_continuous_request":9,)"
                                          R"("max_continuous_request_timeout_in_sec":10}}})");
    DispatchConfig config;
    EXPECT_EQ(config.m_EventFormat, 1);
    EXPECT_EQ(config.m_GroupSize, 1);
    EXPECT_TRUE(config.m_DispatchRetryInSeconds.empty());
    // The first override is empty, so the configured events address is used; the second is given
    // and wins over the configured "events_new_end_point".
    BuildDispatchConfig(value, 0, core::string(), core::string("https://override"), config);
    EXPECT_EQ(config.m_EventFormat, 1);
    EXPECT_EQ((std::vector<int32_t>{config.m_GroupSize, config.m_ArchivedSessionExpiryInSeconds, config.m_ContinuousRequestLimit,
                  config.m_ContinuousRequestPauseInSeconds}),
        (std::vector<int32_t>{7, 8, 9, 10}));
    EXPECT_EQ(ConfigText(config.m_EventsUrl), "https://a/v1/events");
    EXPECT_EQ(ConfigText(config.m_NewEventsUrl), "https://override");
    EXPECT_EQ(ListOf(config.m_DispatchRetryInSeconds), (std::vector<int32_t>{3, 4}));
    // Joining the three names checks them all in one comparison.
    EXPECT_EQ(ConfigText(config.m_HeaderMemberName) + ConfigText(config.m_CommonMemberName) + ConfigText(config.m_EventsMemberName),
        "headercommonevents");
    // Building again into the same object replaces the format: a second argument of 0 gave 1, and
    // 1 gives 2.
    BuildDispatchConfig(value, 1, core::string(), core::string(), config);
    EXPECT_EQ(config.m_EventFormat, 2);
}
