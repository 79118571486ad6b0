// The custom events' bounds read from configuration documents as the section registry dispatches
// them.
#include <cstdint>

#include <gtest/gtest.h>

#include "Runtime/Cloud/Analytics/AnalyticsEventsConfig.h"
#include "Runtime/Cloud/Config/ConfigSectionHandlers.h"

namespace
{
// One snapshot of the switch and the four limits. The field order is also the order of the brace
// lists below: enabled, name size, events per hour, item count, total size.
struct Bounds
{
    bool m_Enabled;
    uint32_t m_Name;
    uint32_t m_PerHour;
    uint32_t m_Items;
    uint32_t m_Size;
};

Bounds BoundsOf(const AnalyticsEventsConfig& config)
{
    return {config.IsEnabled(), config.GetMaxNameSize(), config.GetMaxEventPerHour(), config.GetMaxNumOfItems(),
        config.GetMaxTotalItemsSize()};
}

// Compares field by field, so a failure names the limit that differs, and the streamed text tells
// after which document.
void ExpectBounds(const AnalyticsEventsConfig& config, const Bounds& expected, const char* what)
{
    const Bounds seen = BoundsOf(config);
    EXPECT_EQ(seen.m_Enabled, expected.m_Enabled) << what;
    EXPECT_EQ(seen.m_Name, expected.m_Name) << what;
    EXPECT_EQ(seen.m_PerHour, expected.m_PerHour) << what;
    EXPECT_EQ(seen.m_Items, expected.m_Items) << what;
    EXPECT_EQ(seen.m_Size, expected.m_Size) << what;
}
} // namespace

TEST(AnalyticsEventsConfig, DocumentsChangeOnlyTheBoundsTheyHoldByTheLenientRules)
{
    ConfigSectionHandlers* handlers = ConfigSectionHandlers::Create();
    AnalyticsEventsConfig config;
    ExpectBounds(config, {true, 100, 100, 10, 500}, "the defaults");
    config.RegisterListener(handlers);
    // The second registration must change nothing: the section still counts one listener.
    config.RegisterListener(handlers);
    EXPECT_EQ(handlers->GetListeners("analytics").GetCount(), 1);

    // m_After is the whole state after the document, not just its change. In the second step -1.5
    // becomes -1 and then 4294967295, which stays to the last row because no later document names
    // max_total_items_size.
    struct Step
    {
        const char* m_Document;
        Bounds m_After;
    };
    // Applied in order: each document starts from what the previous ones left.
    const Step steps[] = {
        {R"({"analytics":{"events":{"custom_event":{"max_name_size":20,"max_event_per_hour":5,"max_num_of_items":3,)"
         R"("max_total_items_size":50}}}})",
            {true, 20, 5, 3, 50}},
        // Digits parse, null and booleans give 0, another number truncates and is cut to 32 bits.
        {R"({"analytics":{"events":{"custom_event":{"max_num_of_items":"20","max_name_size":null,"max_event_per_hour":true,)"
         R"("max_total_items_size":-1.5}}}})",
            {true, 0, 0, 20, 4294967295u}},
        {R"({"analytics":{"enabled":0}})", {false, 0, 0, 20, 4294967295u}},
        {R"({"analytics":{"enabled":"TRUE","events":{}}})", {true, 0, 0, 20, 4294967295u}},
        {R"({"analytics":{"enabled":"yes"}})", {false, 0, 0, 20, 4294967295u}},
        {R"({"analytics":{"enabled":true,"events":{"custom_event":{"max_name_size":100}}}})", {true, 100, 0, 20, 4294967295u}},
        // Wrong kinds along the way stop the reading and keep what was there.
        {R"({"analytics":{"events":{"custom_event":[{"max_name_size":1}]}}})", {true, 100, 0, 20, 4294967295u}},
        {R"({"analytics":{"events":"none"}})", {true, 100, 0, 20, 4294967295u}},
        {R"({"analytics":[{"enabled":false}]})", {true, 100, 0, 20, 4294967295u}},
        {R"({"connect":{"enabled":false}})", {true, 100, 0, 20, 4294967295u}},
        {R"({"analytics":{"enabled":false)", {true, 100, 0, 20, 4294967295u}},
    };
    for (const Step& step : steps)
    {
        // The last document is cut off after "enabled":false, and the switch must still read true:
        // a text that does not parse as a whole applies none of its members.
        handlers->Dispatch(step.m_Document);
        ExpectBounds(config, step.m_After, step.m_Document);
    }

    // Left, the record hears no more documents.
    config.UnregisterListener(handlers);
    EXPECT_FALSE(config.IsListenerRegistered());
    EXPECT_EQ(handlers->GetListeners("analytics").GetCount(), 0);
    // The steps end with the switch on, so a record that still listened would show this document
    // by turning it off.
    handlers->Dispatch(R"({"analytics":{"enabled":false}})");
    EXPECT_TRUE(config.IsEnabled());
    // Gives back the reference from Create, after the config has left the section's list.
    handlers->Release();
}
