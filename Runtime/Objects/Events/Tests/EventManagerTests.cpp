#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Memory/Pools/FixedSizePool.h"
#include "Runtime/Objects/Events/EventManager.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/Tests/TestObjects.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"

namespace
{
// Each listener records its calls and may edit the list of the object it is called for.
struct Listener
{
    std::string name;
    std::vector<std::string>* calls = nullptr;
    /// Run inside the callback.
    void (*action)(Listener& self, Object& object) = nullptr;
    Listener* other = nullptr;

    static void Callback(void* userData, Object* object, int32_t code)
    {
        Listener& self = *static_cast<Listener*>(userData);
        self.calls->push_back(self.name + " " + std::to_string(code));
        if (self.action != nullptr)
            self.action(self, *object);
    }
};

void RemoveSelf(Listener& self, Object& object)
{
    object.RemoveEventCallback(&Listener::Callback, &self);
}

void RemoveOther(Listener& self, Object& object)
{
    object.RemoveEventCallback(&Listener::Callback, self.other);
}

void AddOther(Listener& self, Object& object)
{
    object.AddEventCallback(&Listener::Callback, self.other);
}

void UnrelatedCallback(void*, Object*, int32_t) {}

class EventCallbackTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        m_Object = static_cast<TestObjectBase*>(CreateObjectOfType(TestObjectBase::GetClassTypeRecord()));
        m_EntriesBefore = EventManager::GetLiveEntryCount();
    }
    void TearDown() override { DestroyObjectInstance(m_Object); }

    Listener& Make(const char* name)
    {
        m_Listeners.push_back(Listener{name, &m_Calls});
        return m_Listeners.back();
    }

    TestObjectBase* m_Object = nullptr;
    size_t m_EntriesBefore = 0;
    std::vector<std::string> m_Calls;
    // Room for every listener of a test, so references handed out stay valid.
    std::vector<Listener> m_Listeners = std::vector<Listener>();

public:
    EventCallbackTest() { m_Listeners.reserve(8); }
};

struct InvocationCase
{
    const char* name;
    // Listeners a, b, c are added in this order, so the list runs c, b, a.
    void (*actionOfB)(Listener&, Object&);
    char otherOfB;
    std::vector<std::string> firstCalls;
    std::vector<std::string> secondCalls;
    size_t entriesLeft;
};

TEST_F(EventCallbackTest, CallbacksThatEditTheListDuringInvocation)
{
    const InvocationCase cases[] = {
        {"nothing edited", nullptr, 0, {"c 1", "b 1", "a 1"}, {"c 1", "b 1", "a 1"}, 3},
        {"b removes itself", &RemoveSelf, 0, {"c 1", "b 1", "a 1"}, {"c 1", "a 1"}, 2},
        {"b removes the entry after it", &RemoveOther, 'a', {"c 1", "b 1"}, {"c 1", "b 1"}, 2},
        {"b removes the entry before it", &RemoveOther, 'c', {"c 1", "b 1", "a 1"}, {"b 1", "a 1"}, 2},
        {"b adds a new pair", &AddOther, 'd', {"c 1", "b 1", "a 1"}, {"d 1", "c 1", "b 1", "a 1"}, 4},
    };
    for (const InvocationCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Listeners.clear();
        m_Calls.clear();
        Listener& a = Make("a");
        Listener& b = Make("b");
        Listener& cc = Make("c");
        Listener& d = Make("d");
        b.action = c.actionOfB;
        b.other = c.otherOfB == 'a' ? &a : c.otherOfB == 'c' ? &cc : &d;
        m_Object->AddEventCallback(&Listener::Callback, &a);
        m_Object->AddEventCallback(&Listener::Callback, &b);
        m_Object->AddEventCallback(&Listener::Callback, &cc);

        m_Object->InvokeEventCallbacks(1);
        EXPECT_EQ(m_Calls, c.firstCalls);
        EXPECT_EQ(EventManager::GetLiveEntryCount(), m_EntriesBefore + c.entriesLeft)
            << "removed entries are back in the pool once the invocation ends";
        m_Calls.clear();
        b.action = nullptr;
        m_Object->InvokeEventCallbacks(1);
        // Second run: with b no longer editing, the list as the first run left it.
        EXPECT_EQ(m_Calls, c.secondCalls);

        for (Listener* listener : {&a, &b, &cc, &d, &d})
            m_Object->RemoveEventCallback(&Listener::Callback, listener);
        EXPECT_FALSE(m_Object->HasAnyEventCallback());
        EXPECT_EQ(EventManager::GetLiveEntryCount(), m_EntriesBefore);
    }
}

TEST_F(EventCallbackTest, AddHasAndRemoveMatchBothCallbackAndUserData)
{
    Listener& a = Make("a");
    Listener& b = Make("b");
    m_Object->AddEventCallback(&Listener::Callback, &a);
    m_Object->AddEventCallback(&Listener::Callback, &a);
    EXPECT_TRUE(m_Object->HasEventCallback(&Listener::Callback, &a));
    EXPECT_FALSE(m_Object->HasEventCallback(&Listener::Callback, &b));
    EXPECT_FALSE(m_Object->HasEventCallback(&UnrelatedCallback, &a));

    m_Object->RemoveEventCallback(&Listener::Callback, &b); // not in the list: nothing changes
    m_Object->InvokeEventCallbacks(0);
    EXPECT_EQ(m_Calls, (std::vector<std::string>{"a 0", "a 0"})) << "the same pair may be added twice";

    m_Object->RemoveEventCallback(&Listener::Callback, &a);
    EXPECT_TRUE(m_Object->HasEventCallback(&Listener::Callback, &a)) << "one removal removes one entry";
    m_Object->RemoveEventCallback(&Listener::Callback, &a);
    EXPECT_FALSE(m_Object->HasAnyEventCallback());
    EXPECT_EQ(EventManager::GetLiveEntryCount(), m_EntriesBefore);
}

TEST_F(EventCallbackTest, DestroyingCallsEveryPairOnceWithCodeTwoInReverseOrder)
{
    Listener& first = Make("first");
    Listener& second = Make("second");
    m_Object->AddEventCallback(&Listener::Callback, &first);
    m_Object->AddEventCallback(&Listener::Callback, &second);
    DestroyObjectInstance(m_Object);
    m_Object = nullptr;
    EXPECT_EQ(m_Calls, (std::vector<std::string>{"second 2", "first 2"}));
    EXPECT_EQ(EventManager::GetLiveEntryCount(), m_EntriesBefore) << "no entry is left in the pool";
}

TEST_F(EventCallbackTest, ManyEntriesAreAllCalledAndReleased)
{
    // More entries than an invocation remembers in place.
    Listener& x = Make("x");
    for (int i = 0; i < 40; ++i)
        m_Object->AddEventCallback(&Listener::Callback, &x);
    x.action = &RemoveSelf;
    m_Object->InvokeEventCallbacks(3);
    EXPECT_EQ(m_Calls.size(), 40u) << "each removal takes the first matching entry, never one not yet called";
    EXPECT_FALSE(m_Object->HasAnyEventCallback());
    EXPECT_EQ(EventManager::GetLiveEntryCount(), m_EntriesBefore);
}

TEST(EventManagerPool, ThePoolIsNamedAndShapedForThirtyTwoByteEntries)
{
    const FixedSizePool* pool = EventManager::GetPool();
    ASSERT_NE(pool, nullptr) << "the runtime initialisation creates the pool";
    EXPECT_STREQ(pool->GetName(), "EventManager");
    EXPECT_EQ(pool->GetBlockSize(), 32u);
    EXPECT_EQ(pool->GetChunkSize(), 4096u);
}
} // namespace
