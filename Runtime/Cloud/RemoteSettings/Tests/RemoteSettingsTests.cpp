// The remote settings store fed through the section registry's dispatch, as the configuration
// read gives it documents, with the main thread's request queue drained by hand.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Cloud/Config/ConfigSectionHandlers.h"
#include "Runtime/Cloud/RemoteSettings/RemoteSettings.h"
#include "Runtime/Core/Jobs/BackgroundWorker.h"

namespace
{
int s_Notified = 0;
std::thread::id s_NotifiedOn;
void CountNotification()
{
    ++s_Notified;
    s_NotifiedOn = std::this_thread::get_id();
}

class RemoteSettingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (GetBackgroundWorker() == nullptr)
        {
            CreateBackgroundWorker();
            m_OwnsWorker = true;
        }
        s_Notified = 0;
        SetRemoteSettingsUpdatedFunction(&CountNotification);
        m_Handlers = ConfigSectionHandlers::Create();
        m_Settings.Register(m_Handlers);
    }
    void TearDown() override
    {
        m_Settings.Unregister(m_Handlers);
        m_Handlers->Release();
        GetBackgroundWorker()->ProcessRequests();
        SetRemoteSettingsUpdatedFunction(nullptr);
        if (m_OwnsWorker)
            DestroyBackgroundWorker();
    }
    // A configuration read: the dispatch, then the main thread's next frame.
    void Read(const char* document)
    {
        m_Handlers->Dispatch(document);
        GetBackgroundWorker()->ProcessRequests();
    }
    std::vector<std::string> Keys()
    {
        dynamic_array<core::string> keys(kMemTempAlloc);
        m_Settings.GetKeys(keys);
        std::vector<std::string> out;
        for (const core::string& key : keys)
            out.emplace_back(key.c_str(), key.size());
        return out;
    }

    ConfigSectionHandlers* m_Handlers = nullptr;
    RemoteSettings m_Settings;
    bool m_OwnsWorker = false;
};
} // namespace

TEST_F(RemoteSettingsTest, EachTypeAnswersOnlyItsOwnQueryWithNoConversion)
{
    EXPECT_EQ(m_Settings.GetCount(), 0u);
    Read(R"({"connect":{},"prefs":{"k":1,"f":1.5,"s":"x","b":false,"t":"true","big":3000000000,"n":null,)"
         R"("o":{"k":2},"a":[1],"whole":2.0,"neg":-2147483648}})");
    EXPECT_EQ(s_Notified, 1);

    const core::string none("");
    struct Query
    {
        const char* m_Key;
        int32_t m_Int;
        float m_Float;
        bool m_Bool;
        const char* m_Text;
        bool m_Has;
    };
    // The defaults asked are 7, 0.25, true and "d"; each type answers its own query only.
    const Query queries[] = {
        {"k", 1, 0.25f, true, "d", true},
        {"f", 7, 1.5f, true, "d", true},
        {"s", 7, 0.25f, true, "x", true},
        {"b", 7, 0.25f, false, "d", true},
        {"t", 7, 0.25f, true, "true", true},
        // Written with a fraction, a whole number is a float.
        {"whole", 7, 2.0f, true, "d", true},
        {"neg", -2147483647 - 1, 0.25f, true, "d", true},
        // Past 32 bits, null, objects and arrays are not kept.
        {"big", 7, 0.25f, true, "d", false},
        {"n", 7, 0.25f, true, "d", false},
        {"o", 7, 0.25f, true, "d", false},
        {"a", 7, 0.25f, true, "d", false},
        {"absent", 7, 0.25f, true, "d", false},
    };
    for (const Query& q : queries)
    {
        const core::string key(q.m_Key);
        EXPECT_EQ(m_Settings.GetInt(key, 7), q.m_Int) << q.m_Key;
        EXPECT_EQ(m_Settings.GetFloat(key, 0.25f), q.m_Float) << q.m_Key;
        EXPECT_EQ(m_Settings.GetBool(key, true), q.m_Bool) << q.m_Key;
        EXPECT_EQ(m_Settings.GetString(key, core::string("d")), q.m_Text) << q.m_Key;
        EXPECT_EQ(m_Settings.HasKey(key), q.m_Has) << q.m_Key;
    }
    EXPECT_EQ(m_Settings.GetCount(), 7u);
    EXPECT_EQ(Keys(), (std::vector<std::string>{"b", "f", "k", "neg", "s", "t", "whole"}));
}

TEST_F(RemoteSettingsTest, AnUpdateReplacesEveryPairAndIsAnnouncedOnceOnTheMainThread)
{
    Read(R"({"prefs":{"c":1,"b":2,"a":3}})");
    EXPECT_EQ(Keys(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(s_Notified, 1);
    EXPECT_EQ(s_NotifiedOn, std::this_thread::get_id());

    // The first member of a name wins; keys and texts end at a NUL; keys sort byte-wise, so a
    // byte above 0x7F comes after the letters.
    Read("{\"prefs\":{\"z\":1,\"z\":2,\"\xC3\xA9\":3,\"Z\":4,\"cut\\u0000off\":\"te\\u0000xt\"}}");
    EXPECT_EQ(Keys(), (std::vector<std::string>{"Z", "cut", "z", "\xC3\xA9"}));
    EXPECT_EQ(m_Settings.GetInt(core::string("z"), 0), 1);
    EXPECT_EQ(m_Settings.GetString(core::string("cut"), core::string()), "te");
    EXPECT_EQ(s_Notified, 2);

    // An empty "prefs" empties the store and is still announced.
    Read(R"({"prefs":{}})");
    EXPECT_EQ(m_Settings.GetCount(), 0u);
    EXPECT_EQ(s_Notified, 3);

    // No "prefs", or one that is not an object, changes nothing and announces nothing; so does a
    // document that does not parse.
    Read(R"({"prefs":{"kept":1}})");
    EXPECT_EQ(s_Notified, 4);
    for (const char* document : {R"({"prefs":"x"})", R"({"prefs":[{"a":1}]})", R"({"connect":{}})", R"({"prefs":{"a":)"})
    {
        Read(document);
        EXPECT_EQ(Keys(), (std::vector<std::string>{"kept"})) << document;
        EXPECT_EQ(s_Notified, 4) << document;
    }

    // The announcement waits for the main thread's queue.
    m_Handlers->Dispatch(R"({"prefs":{"later":1}})");
    EXPECT_EQ(s_Notified, 4);
    GetBackgroundWorker()->ProcessRequests();
    EXPECT_EQ(s_Notified, 5);
}

TEST_F(RemoteSettingsTest, RegistrationIsOnceAndUnregisteringStopsTheUpdates)
{
    EXPECT_TRUE(m_Settings.IsRegistered());
    m_Settings.Register(m_Handlers);
    EXPECT_EQ(m_Handlers->GetListeners("prefs").GetCount(), 1);
    m_Settings.Register(nullptr);
    m_Settings.Unregister(nullptr);
    EXPECT_TRUE(m_Settings.IsRegistered());

    // Another store's entry stays when this one leaves.
    RemoteSettings other;
    other.Register(m_Handlers);
    m_Settings.Unregister(m_Handlers);
    EXPECT_FALSE(m_Settings.IsRegistered());
    EXPECT_EQ(m_Handlers->GetListeners("prefs").GetCount(), 1);
    Read(R"({"prefs":{"a":1}})");
    EXPECT_EQ(m_Settings.GetCount(), 0u);
    EXPECT_EQ(other.GetInt(core::string("a"), 0), 1);
    other.Unregister(m_Handlers);
    EXPECT_EQ(m_Handlers->GetListeners("prefs").GetCount(), 0);
}

TEST(RemoteSettingsConcurrency, QueriesOnTheMainThreadMeetUpdatesFromTheReadingThread)
{
    const bool ownsWorker = GetBackgroundWorker() == nullptr;
    if (ownsWorker)
        CreateBackgroundWorker();
    ConfigSectionHandlers* handlers = ConfigSectionHandlers::Create();
    RemoteSettings settings;
    settings.Register(handlers);
    std::thread reader([handlers] {
        for (int i = 0; i < 200; ++i)
            handlers->Dispatch(i % 2 == 0 ? R"({"prefs":{"s":"even","k":2}})" : R"({"prefs":{"s":"odd","k":1}})");
    });
    for (int i = 0; i < 2000; ++i)
    {
        const core::string text = settings.GetString(core::string("s"), core::string("none"));
        const bool known = text == "even" || text == "odd" || text == "none";
        EXPECT_TRUE(known) << text.c_str();
        const int32_t k = settings.GetInt(core::string("k"), 0);
        if (k < 0 || k > 2)
        {
            ADD_FAILURE() << k;
        }
        dynamic_array<core::string> keys(kMemTempAlloc);
        settings.GetKeys(keys);
    }
    reader.join();
    GetBackgroundWorker()->ProcessRequests();
    EXPECT_EQ(settings.GetCount(), 2u);
    settings.Unregister(handlers);
    handlers->Release();
    if (ownsWorker)
        DestroyBackgroundWorker();
}
