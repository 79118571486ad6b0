#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Runtime/Cloud/Archive/ArchivedSession.h"

namespace
{
std::string BodyText(const core::string& text)
{
    return std::string(text.c_str(), text.size());
}

void PostLine(ArchivedSession& session, const std::string& text, uint32_t flags)
{
    EventLine* line = EventLine::Create(text.c_str(), text.size(), flags);
    session.m_Events.AppendShared(*line);
    line->Release();
}
}

TEST(ArchivedSessionBodies, BothLayoutsCopyTheHeaderAndTheValidLinesByteForByte)
{
    ArchivedSession session;
    session.m_HeaderText = R"({"appid":"a","platform":"Linux"})";
    const std::vector<std::string> texts = {R"({"type":"analytics.appStart.v1","msg":{"ts":1}})", "(x){}",
        R"({"type":"analytics.custom.v1","msg":{"ts":2,"name":"q\"uote"}})", R"({"type":"error","ts":0})"};
    PostLine(session, texts[0], 1);
    PostLine(session, texts[1], 0);
    PostLine(session, texts[2], 0);
    PostLine(session, texts[3], 1);
    const core::string common("common");
    const core::string header("header");
    const core::string events("events");

    core::string body;
    size_t flagged = 9;
    size_t skipped = 9;
    EXPECT_EQ(session.BuildLineBody(3, common, body, flagged, skipped), 2u);
    EXPECT_EQ(BodyText(body), "{\"common\":" + BodyText(session.m_HeaderText) + "}\n" + texts[0] + "\n" + texts[2] + "\n");
    EXPECT_EQ(flagged, 1u);
    EXPECT_EQ(skipped, 1u);

    EXPECT_EQ(session.BuildObjectBody(10, header, events, body, flagged, skipped), 3u);
    const std::string object = "{\"header\":" + BodyText(session.m_HeaderText) + ",\"events\":[" + texts[0] + "," + texts[2] +
        "," + texts[3] + "]}";
    EXPECT_EQ(BodyText(body), object);
    EXPECT_EQ(flagged, 2u);
    EXPECT_EQ(nlohmann::json::parse(BodyText(body))["events"].size(), 3u);

    // Nothing placed leaves the body as it was.
    core::string kept("kept");
    EXPECT_EQ(session.BuildLineBody(0, common, kept, flagged, skipped), 0u);
    EXPECT_EQ(session.BuildObjectBody(0, header, events, kept, flagged, skipped), 0u);
    ArchivedSession invalid;
    PostLine(invalid, "bad", 1);
    EXPECT_EQ(invalid.BuildLineBody(5, common, kept, flagged, skipped), 0u);
    EXPECT_EQ(invalid.BuildObjectBody(5, header, events, kept, flagged, skipped), 0u);
    EXPECT_EQ(BodyText(kept), "kept");
    EXPECT_EQ(skipped, 1u);
    EXPECT_EQ(flagged, 0u);
}

TEST(ArchivedSessionBodies, ComposedMembersAppearOnlyWithTheirTexts)
{
    struct Case
    {
        const char* m_Header;
        const char* m_Value;
        const char* m_Line;
        const char* m_Object;
    };
    const Case cases[] = {
        {"", "", "", "{}"},
        {"", "[1]", "[1]", "{\"b\":[1]}"},
        {"{\"h\":1}", "", "{\"a\":{\"h\":1}}\n", "{\"a\":{\"h\":1}}"},
        {"{\"h\":1}", "[1]", "{\"a\":{\"h\":1}}\n[1]", "{\"a\":{\"h\":1},\"b\":[1]}"},
        // Nothing is escaped on the way.
        {"{\"q\":\"\"\n}", "x\"y", "{\"a\":{\"q\":\"\"\n}}\nx\"y", "{\"a\":{\"q\":\"\"\n},\"b\":x\"y}"},
    };
    for (const Case& c : cases)
    {
        ArchivedSession session;
        session.m_HeaderText = c.m_Header;
        core::string line("old");
        core::string object("old");
        ComposeLineBody(session, core::string("a"), core::string(c.m_Value), line);
        ComposeObjectBody(session, core::string("a"), core::string("b"), core::string(c.m_Value), object);
        EXPECT_EQ(BodyText(line), c.m_Line) << c.m_Header << " / " << c.m_Value;
        EXPECT_EQ(BodyText(object), c.m_Object) << c.m_Header << " / " << c.m_Value;
    }
}

TEST(ArchivedSessionBodies, BodiesAcrossBlockEdgesAreWhole)
{
    // "{"a":" + header + "}" around a header of n bytes: n + 6 bytes, so 506 fills one block.
    for (size_t length : {size_t(505), size_t(506), size_t(507), size_t(1030), size_t(3000)})
    {
        ArchivedSession session;
        std::string header = "{\"p\":\"" + std::string(length - 8, 'w') + "\"}";
        session.m_HeaderText = header.c_str();
        core::string object;
        ComposeObjectBody(session, core::string("a"), core::string("b"), core::string(), object);
        EXPECT_EQ(BodyText(object), "{\"a\":" + header + "}") << length;
    }
}

TEST(ArchivedSessionBodies, DeleteReportsCarryTheFolderAndItsDiagnostics)
{
    ArchivedSession session;
    session.m_RootFolder = "/data/ArchivedEvents";
    session.m_FolderName = "170000000000003.89abcdef";
    session.m_HeaderText = "{\"appid\":\"a\"}";
    session.m_EventsFileDeleted = 1;
    session.m_HeaderFileLocked = 1;
    const std::string event = R"({"type":"error","ts":0,"name":"delete_failed","custom_params":{"path":"/data/ArchivedEvents",)"
                              R"("folder":"170000000000003.89abcdef","files":[{"name":"e","result":1,"locked":0},)"
                              R"({"name":"s","result":0,"locked":1}]}})";
    core::string text;
    session.BuildDeleteFailedEvent(text);
    EXPECT_EQ(BodyText(text), event);
    core::string body;
    EXPECT_TRUE(session.BuildLineDeleteReport(core::string("common"), body));
    EXPECT_EQ(BodyText(body), "{\"common\":{\"appid\":\"a\"}}\n" + event);
    EXPECT_TRUE(session.BuildObjectDeleteReport(core::string("header"), core::string("events"), body));
    EXPECT_EQ(BodyText(body), "{\"header\":{\"appid\":\"a\"},\"events\":[" + event + "]}");
}
