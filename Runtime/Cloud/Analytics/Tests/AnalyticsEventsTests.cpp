// The analytics service's events as the core renders them into lines, read back by an independent
// JSON reader, member order included.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Runtime/Cloud/Analytics/AnalyticsEvents.h"
#include "Runtime/Cloud/Analytics/CustomEvent.h"

namespace
{
// The event's line under the analytics prefix and version 1, as the core writes it.
std::string Line(CloudServiceEvent& event, uint64_t stamp = 1500000000000u)
{
    // The stamp becomes the "ts" member, so it is set before serializing. The fixed default lets a
    // test compare a whole line as text.
    event.SetTimeStamp(stamp);
    core::string out;
    // The prefix, the event's name and the version make up the type: "analytics", "custom" and 1
    // give "analytics.custom.v1".
    event.Serialize(out, 1, "analytics");
    return std::string(out.c_str(), out.size());
}

// Lists the members of "msg" in the order they were written. This needs ordered_json: the plain
// json type sorts its keys and would hide a wrong order.
std::vector<std::string> MessageKeys(const std::string& line)
{
    std::vector<std::string> keys;
    const nlohmann::ordered_json read = nlohmann::ordered_json::parse(line);
    for (const auto& member : read["msg"].items())
        keys.push_back(member.key());
    return keys;
}
} // namespace

TEST(CustomEvent, TheSceneLoadEventIsTheLineReceiversExpect)
{
    CustomEvent event("quelt.sceneLoad");
    EXPECT_TRUE(event.AddString("level_name", "Main"));
    EXPECT_TRUE(event.AddInt32("level_num", 0));
    EXPECT_TRUE(event.AddInt32("total_levels", 3));
    // The line is compared as raw text, so member order, number format and the absence of spaces
    // are all part of the check.
    EXPECT_EQ(Line(event), R"({"type":"analytics.custom.v1","msg":{"ts":1500000000000,"name":"quelt.sceneLoad",)"
                           R"("custom_params":{"level_name":"Main","level_num":0,"total_levels":3}}})");
    EXPECT_EQ(event.GetName(), "custom");
    // The flags differ by event: 0 here, 1 for a transaction and 2 for user information.
    EXPECT_EQ(event.GetDispatchFlags(), 0u);
}

TEST(CustomEvent, ParametersKeepTheirOrderKindsAndCountedSizes)
{
    CustomEvent event("e");
    // The closures capture the event by reference and run in the loop below, not while the table
    // is built, so each row starts from what the rows above it left.
    struct Add
    {
        std::function<bool()> m_Add;
        bool m_Result;
        uint64_t m_Count;
        // A running total. A 32-bit integer counts 4 bytes, a 64-bit integer or a double 8, a
        // boolean 1 and a text its length in bytes. "text" adds 4 for its name and 3 for its
        // value, whose accented letter takes two bytes in UTF-8: 42 + 4 + 3 = 49.
        uint64_t m_Size;
    };
    // Each add with the counts after it: the name's length plus the value's counted size.
    const Add adds[] = {
        {[&] { return event.AddInt32("b", -5); }, true, 1, 1 + 4},
        {[&] { return event.AddUInt32("a", 4000000000u); }, true, 2, 5 + 1 + 4},
        {[&] { return event.AddUInt64("c", static_cast<uint64_t>(int64_t(-1))); }, true, 3, 10 + 1 + 8},
        {[&] { return event.AddDouble("dbl", 0.5); }, true, 4, 19 + 3 + 8},
        {[&] { return event.AddBool("flag", true); }, true, 5, 30 + 4 + 1},
        {[&] { return event.AddBool("off", false); }, true, 6, 35 + 3 + 1},
        {[&] { return event.AddString("key", ""); }, true, 7, 39 + 3 + 0},
        {[&] { return event.AddString("text", core::string("h\xC3\xA9")); }, true, 8, 42 + 4 + 3},
        // A name given again keeps its first value and changes no count.
        {[&] { return event.AddInt32("b", 9); }, false, 8, 49},
        {[&] { return event.AddString("a", "again"); }, false, 8, 49},
    };
    // The return value is checked before the counts because the call in that first check is what
    // performs the add.
    for (size_t i = 0; i < std::size(adds); ++i)
    {
        EXPECT_EQ(adds[i].m_Add(), adds[i].m_Result) << i;
        EXPECT_EQ(event.GetItemCount(), adds[i].m_Count) << i;
        EXPECT_EQ(event.GetTotalSize(), adds[i].m_Size) << i;
    }
    EXPECT_EQ(event.GetItemCount(), 8u);
    EXPECT_EQ(event.GetTotalSize(), 49u);
    EXPECT_TRUE(event.HasParam("dbl"));
    // "d" is the beginning of "dbl", so this shows that names are matched whole.
    EXPECT_FALSE(event.HasParam("d"));

    const std::string line = Line(event);
    // Copied by value on purpose of lifetime: the parsed document is a temporary that ends with
    // this statement, and a reference into it would dangle.
    const nlohmann::ordered_json params = nlohmann::ordered_json::parse(line)["msg"]["custom_params"];
    std::vector<std::string> order;
    for (const auto& member : params.items())
        order.push_back(member.key());
    EXPECT_EQ(order, (std::vector<std::string>{"b", "a", "c", "dbl", "flag", "off", "key", "text"}));
    EXPECT_EQ(params["b"], -5);
    EXPECT_EQ(params["a"], 4000000000u);
    // The value went in as -1 cast to unsigned, so it must come back as the largest 64-bit number
    // and not as a negative one.
    EXPECT_EQ(params["c"].get<uint64_t>(), UINT64_MAX);
    EXPECT_EQ(params["dbl"], 0.5);
    EXPECT_TRUE(params["flag"].is_boolean());
    EXPECT_EQ(params["flag"], true);
    EXPECT_EQ(params["off"], false);
    EXPECT_EQ(params["key"], "");
    EXPECT_EQ(params["text"], "h\xC3\xA9");
    // The raw text shows booleans as words, never digits.
    EXPECT_NE(line.find(R"("flag":true,"off":false)"), std::string::npos) << line;
}

TEST(CustomEvent, WithoutParametersOnlyTsAndName)
{
    CustomEvent event("plain");
    // With no parameters the "custom_params" member is left out entirely, not written as an empty
    // object.
    EXPECT_EQ(Line(event, 5), R"({"type":"analytics.custom.v1","msg":{"ts":5,"name":"plain"}})");
    EXPECT_EQ(event.GetTotalSize(), 0u);
}

TEST(AnalyticsEvents, EachWritesItsMembersInOrderAndOnlyThoseItHolds)
{
    const core::string none;
    struct Case
    {
        const char* m_What;
        std::function<std::string()> m_Line;
        std::vector<std::string> m_Keys;
    };
    // Each row builds its event inside its closure, because Line takes a modifiable event and
    // stamps it. The key lists are compared in order, so both a missing and an extra member fail.
    const Case cases[] = {
        {"a transaction without a receipt",
            [&] {
                // Both receipt parts are empty, which leaves "receipt" out. The store flag is
                // false and is still written, so a false value does not count as absent.
                TransactionEvent event(core::string("gem"), core::string("EUR"), none, none, 7, 0.99, false);
                return Line(event);
            },
            {"ts", "productid", "amount", "currency", "transactionid", "iap_service"}},
        {"a transaction with both receipt parts",
            [&] {
                TransactionEvent event(core::string("gem"), core::string("EUR"), core::string("d"), core::string("s"), 7, 1.0, true);
                return Line(event);
            },
            {"ts", "productid", "amount", "currency", "transactionid", "iap_service", "receipt"}},
        {"user information with only the sex",
            [] {
                UserInfoEvent event;
                event.m_Sex = "U";
                return Line(event);
            },
            {"ts", "sex"}},
        {"user information with every field",
            [] {
                UserInfoEvent event;
                event.m_CustomUserId = "u1";
                event.m_Sex = "F";
                event.m_BirthYear = 1990;
                return Line(event);
            },
            {"ts", "custom_userid", "sex", "birth_year"}},
        {"the limit reached",
            [] {
                CustomLimitReachedEvent event(100, 1000, 2599000);
                return Line(event);
            },
            {"ts", "limit", "time_remaining_in_msec", "limit_reached_in_msec"}},
        {"the limit resumed",
            [] {
                CustomLimitResumedEvent event(12);
                return Line(event);
            },
            {"ts", "dropped_events"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MessageKeys(c.m_Line()), c.m_Keys) << c.m_What;
}

TEST(AnalyticsEvents, ValuesFlagsAndTypesAreTheOnesReceiversRead)
{
    // The receipt is empty and the signature is not. The id is 2 to the 64th minus 1, which
    // neither a signed 64-bit integer nor a double can hold exactly.
    TransactionEvent transaction(core::string("gem"), core::string("EUR"), core::string(), core::string("sig"),
        18446744073709551615u, 0.99, true);
    EXPECT_EQ(transaction.GetName(), "transaction");
    EXPECT_EQ(transaction.GetDispatchFlags(), 1u);
    const nlohmann::ordered_json sale = nlohmann::ordered_json::parse(Line(transaction))["msg"];
    EXPECT_EQ(sale["amount"], 0.99);
    EXPECT_EQ(sale["transactionid"].get<uint64_t>(), 18446744073709551615u);
    EXPECT_EQ(sale["iap_service"], true);
    // Only a signature: the receipt holds it alone.
    EXPECT_EQ(sale["receipt"], nlohmann::ordered_json::parse(R"({"signature":"sig"})"));

    UserInfoEvent user;
    EXPECT_EQ(user.GetDispatchFlags(), 2u);
    // A user event with no field set is still a valid line that holds just the stamp.
    EXPECT_EQ(Line(user, 3), R"({"type":"analytics.userInfo.v1","msg":{"ts":3}})");
    // A birth year of -1 is not zero, so it is written, as the unsigned 32-bit value 4294967296 -
    // 1 = 4294967295.
    user.m_BirthYear = -1;
    EXPECT_EQ(nlohmann::ordered_json::parse(Line(user))["msg"]["birth_year"], 4294967295u);

    // The elapsed time goes under "time_remaining_in_msec", the time left under the other name.
    CustomLimitReachedEvent reached(100, 1000, 2599000);
    EXPECT_EQ(reached.GetName(), "customLimitReached");
    // The two times add up to 2600000 and not to an hour: the event writes the numbers it is given
    // and checks no relation between them.
    EXPECT_EQ(Line(reached, 9), R"({"type":"analytics.customLimitReached.v1","msg":{"ts":9,"limit":100,)"
                                R"("time_remaining_in_msec":1000,"limit_reached_in_msec":2599000}})");
    // The dropped count is written as unsigned too, so -1 comes out as 4294967295.
    CustomLimitResumedEvent resumed(-1);
    EXPECT_EQ(Line(resumed, 9), R"({"type":"analytics.customLimitResumed.v1","msg":{"ts":9,"dropped_events":4294967295}})");
}
