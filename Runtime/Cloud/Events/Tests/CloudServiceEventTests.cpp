#include <cstdio>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Runtime/Cloud/Events/CloudEventWriter.h"
#include "Runtime/Cloud/Events/CloudServiceEvent.h"
#include "Runtime/Cloud/Events/SessionDeleteFailedEvent.h"
#include "Runtime/Json/Transfer/JsonWriteTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Tests/TestPaths.h"

namespace
{
std::string EventText(const core::string& text)
{
    return std::string(text.c_str(), text.size());
}

// A kind with a member of its own after "ts", as the kinds of the services add theirs.
class NoteEvent final : public CloudServiceEvent
{
public:
    explicit NoteEvent(const char* note) : CloudServiceEvent("custom", 0), m_Note(note) {}
    void ToJson(CloudEventWriter& writer) override
    {
        CloudServiceEvent::ToJson(writer);
        writer.Write("note", m_Note);
    }
    core::string m_Note;
};

// The standard output of a helper program run with the arguments.
std::string RunProgram(const std::string& arguments)
{
    const std::string command = TestProgramPath("QueltCloudEventPrint") + " " + arguments;
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    if (pipe == nullptr)
        return output;
    char buffer[512];
    size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof(buffer), pipe)) != 0)
        output.append(buffer, read);
    EXPECT_EQ(pclose(pipe), 0) << command;
    return output;
}
}

TEST(CloudServiceEvent, SerializesInTheEnvelopeOfItsVersionAndPrefix)
{
    struct Case
    {
        const char* m_Kind;
        uint32_t m_Version;
        const char* m_Prefix;
        uint64_t m_Stamp;
        const char* m_Expected;
    };
    const Case cases[] = {
        {"appStart", 1, "analytics", 1700000000123u, R"({"type":"analytics.appStart.v1","msg":{"ts":1700000000123}})"},
        {"appStop", 3, nullptr, 5, R"({"type":"appStop.v3","msg":{"ts":5}})"},
        // An empty prefix still brings its full stop.
        {"appStart", 1, "", 0, R"({"type":".appStart.v1","msg":{"ts":0}})"},
        // Version 0 is the flat form and ignores the prefix.
        {"appStart", 0, "analytics", 9, R"({"type":"appStart","ts":9})"},
        {"customLimitReached", 2, "analytics", 0, R"({"type":"analytics.customLimitReached.v2","msg":{"ts":0}})"},
        {"appRunning", 1, "analytics", 18446744073709551615u,
            R"({"type":"analytics.appRunning.v1","msg":{"ts":18446744073709551615}})"},
    };
    for (const Case& c : cases)
    {
        CloudServiceEvent event(c.m_Kind, GetCloudEventKindFlags(c.m_Kind));
        event.SetTimeStamp(c.m_Stamp);
        core::string out("text held before is replaced");
        event.Serialize(out, c.m_Version, c.m_Prefix);
        EXPECT_EQ(EventText(out), c.m_Expected) << c.m_Kind << " v" << c.m_Version;
    }
    // A type too long for the short form is written whole.
    const std::string prefix(300, 'p');
    CloudServiceEvent event("appStart", 1);
    core::string out;
    event.Serialize(out, 2, prefix.c_str());
    EXPECT_EQ(EventText(out), R"({"type":")" + prefix + R"(.appStart.v2","msg":{"ts":0}})");
}

TEST(CloudServiceEvent, KindsCarryTheirDispatchFlags)
{
    const std::pair<const char*, uint32_t> kinds[] = {
        {"appRunning", 0}, {"appStart", 1}, {"appStop", 1}, {"appInstall", 1}, {"appUpdate", 1},
        {"deviceInfo", 2}, {"deviceStatus", 0}, {"xrDeviceInfo", 2}, {"error", 1},
        {"customLimitReached", 0}, {"customLimitResumed", 0}, {"custom", 0}, {"transaction", 1},
        {"userInfo", 2}, {"sceneLoadingTime", 0}, {"startupTime", 1}, {"renderingInfo", 0},
        {"unknownKind", 0}, {"appstart", 0},
    };
    for (const auto& [kind, flags] : kinds)
        EXPECT_EQ(GetCloudEventKindFlags(kind), flags) << kind;
}

TEST(CloudServiceEvent, AKindsOwnMembersFollowTsAndStayOnOneLine)
{
    NoteEvent event("two\nlines \"quoted\" \x01 / \xC3\xA9");
    core::string out;
    event.Serialize(out, 1, "analytics");
    EXPECT_EQ(EventText(out), "{\"type\":\"analytics.custom.v1\",\"msg\":{\"ts\":0,\"note\":\"two\\nlines \\\"quoted\\\" "
                         "\\u0001 / \xC3\xA9\"}}");
    EXPECT_EQ(EventText(out).find('\n'), std::string::npos);
}

TEST(SessionDeleteFailedEvent, SerializesFlatWithItsTwoFileEntries)
{
    SessionDeleteFailedEvent fresh;
    EXPECT_EQ(fresh.GetName(), "error");
    EXPECT_EQ(fresh.GetDispatchFlags(), 1u);
    core::string out;
    fresh.Serialize(out, 0, nullptr);
    EXPECT_EQ(EventText(out), R"({"type":"error","ts":0,"name":"delete_failed","custom_params":{"path":"","folder":"",)"
                         R"("files":[{"name":"","result":0,"locked":0},{"name":"","result":0,"locked":0}]}})");

    SessionDeleteFailedEvent filled;
    filled.m_Path = "/data/Analytics/ArchivedEvents";
    filled.m_Folder = "170000000000001.0a1b2c3d";
    filled.m_Files[0] = {core::string("e"), 1, 1};
    filled.m_Files[1] = {core::string("s"), -2, 0};
    filled.Serialize(out, 0, nullptr);
    const nlohmann::ordered_json read = nlohmann::ordered_json::parse(EventText(out));
    EXPECT_EQ(read["custom_params"]["path"], "/data/Analytics/ArchivedEvents");
    EXPECT_EQ(read["custom_params"]["folder"], "170000000000001.0a1b2c3d");
    ASSERT_EQ(read["custom_params"]["files"].size(), 2u);
    EXPECT_TRUE(read["custom_params"]["files"][0]["locked"].is_number_integer());
    EXPECT_EQ(read["custom_params"]["files"][0]["locked"], 1);
    EXPECT_EQ(read["custom_params"]["files"][1]["result"], -2);
}

TEST(CloudEventPrint, PrintsEventsThatAnIndependentReaderReadsToTheirMembers)
{
    const std::string start = RunProgram("appStart 1700000000456");
    ASSERT_FALSE(start.empty());
    EXPECT_EQ(start.back(), '\n');
    const nlohmann::ordered_json startRead = nlohmann::ordered_json::parse(start);
    EXPECT_EQ(startRead, nlohmann::ordered_json::parse(R"({"type":"analytics.appStart.v1","msg":{"ts":1700000000456}})"));
    EXPECT_EQ(startRead.begin().key(), "type");

    const std::string report = RunProgram("delete_failed /archive 12.0000abcd e 0 1 s 1 0");
    const nlohmann::ordered_json reportRead = nlohmann::ordered_json::parse(report);
    EXPECT_EQ(reportRead, nlohmann::ordered_json::parse(
        R"({"type":"error","ts":0,"name":"delete_failed","custom_params":{"path":"/archive","folder":"12.0000abcd",)"
        R"("files":[{"name":"e","result":0,"locked":1},{"name":"s","result":1,"locked":0}]}})"));
    std::vector<std::string> order;
    for (const auto& member : reportRead.items())
        order.push_back(member.key());
    EXPECT_EQ(order, (std::vector<std::string>{"type", "ts", "name", "custom_params"}));
}
