/*
 * Tests the conversion of managed strings to property ids against fake managed strings. With the
 * recording registry installed, a test sees exactly which text and starting id arrive and how much
 * heap is in use at that moment. Without it, the default registry answers, which shows that ids
 * are stable, distinct and the same on several threads. The fixture swaps the process-wide string
 * services and name registry, so it has to put them back after each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Player/Shaders/ScriptingStringToPropertyName.h"

namespace
{
// A managed string as the fake scripting layer lays it out.
struct PropertyNameTestString
{
    std::vector<uint16_t> units;
};

// The handle is simply the address of the test string, so the string must outlive each use of the
// handle.
ScriptingStringPtr PropertyNameTestHandle(PropertyNameTestString& string)
{
    return reinterpret_cast<ScriptingStringPtr>(&string);
}

const uint16_t* PropertyNameTestChars(ScriptingStringPtr string)
{
    return reinterpret_cast<PropertyNameTestString*>(string)->units.data();
}

// Counts UTF-16 units, not characters: the emoji in the table below takes two.
int32_t PropertyNameTestLength(ScriptingStringPtr string)
{
    return string != nullptr ? static_cast<int32_t>(reinterpret_cast<PropertyNameTestString*>(string)->units.size()) : 0;
}

PropertyNameTestString PropertyNameTestUnits(const std::u16string& text)
{
    return PropertyNameTestString {std::vector<uint16_t>(text.begin(), text.end())};
}

// The shaders subsystem's table as a fake: remembers the last text and the id it was handed, and
// how much heap was in use at that moment; answers 1000 + the number of calls. Its own storage is
// reserved up front so that recording allocates nothing.
class RecordingPropertyNames : public PropertyNameServices
{
public:
    RecordingPropertyNames() { m_LastText.reserve(4096); }

    void InternPropertyName(int32_t& id, const char* text) override
    {
        // Sampled before anything is recorded and while the caller's text is still alive, so a
        // temporary string on the heap shows up as growth.
        m_AllocatedAtCall = GetMemoryManager().GetTotalAllocatedMemory();
        m_LastIncomingId = id;
        m_LastText.assign(text);
        // The first call answers 1001. Numbers this high and changing with each call show that the
        // id came from this call.
        id = 1000 + ++m_Calls;
    }

    size_t m_AllocatedAtCall = 0;
    int32_t m_LastIncomingId = 0;
    std::string m_LastText;
    int32_t m_Calls = 0;
};

// Installs the fake managed strings, and the fake name table unless a test wants the built-in one.
class PropertyNameTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Strings.m_GetStringChars = &PropertyNameTestChars;
        m_Strings.m_GetStringLength = &PropertyNameTestLength;
        // Remembered so that TearDown can reinstall it for tests outside this fixture.
        m_PreviousStrings = GetScriptingStringServices();
        SetScriptingStringServices(&m_Strings);
    }
    void TearDown() override
    {
        // Null brings the default registry back. Without this, the slot would keep pointing at
        // m_Names after the fixture is gone.
        SetPropertyNameServices(nullptr);
        SetScriptingStringServices(m_PreviousStrings);
    }

    void UseRecordingNames() { SetPropertyNameServices(&m_Names); }

    // Uses whichever registry is installed; it reaches the default one because its callers do not
    // call UseRecordingNames.
    static int32_t BuiltinIdOf(const std::u16string& text)
    {
        PropertyNameTestString string = PropertyNameTestUnits(text);
        return ScriptingStringToPropertyName(PropertyNameTestHandle(string));
    }

    ScriptingStringServices m_Strings;
    const ScriptingStringServices* m_PreviousStrings = nullptr;
    RecordingPropertyNames m_Names;
};
} // namespace

// Checks each name for the text passed on, the starting id of -1, and whether a heap allocation
// was needed.
TEST_F(PropertyNameTest, ANameIsInternedFromItsNarrowedOrUTF8TextStartingFromMinusOne)
{
    enum HeapUse
    {
        kNoHeap,
        kHeap,
        // For short non-ASCII names the test makes no claim about whether the temporary UTF-8
        // string needs the heap.
        kEither
    };
    struct Row
    {
        const char* label;
        std::u16string text;
        std::string interned;
        HeapUse heap;
    };
    // The rows sit on both sides of each limit: 255 units fit the stack buffer and 256 do not;
    // unit 127 is narrowed to one byte, while unit 128 becomes the two bytes C2 80.
    const Row rows[] = {
        {"a short ASCII name", u"_MainTex", "_MainTex", kNoHeap},
        {"the longest name narrowed on the stack", std::u16string(255, u'a'), std::string(255, 'a'), kNoHeap},
        {"256 units go the UTF-8 way", std::u16string(256, u'b'), std::string(256, 'b'), kHeap},
        {"a 300-character ASCII name", std::u16string(300, u'x'), std::string(300, 'x'), kHeap},
        {"unit 127 is still ASCII", u"a\u007f", "a\x7f", kNoHeap},
        {"unit 128 is not", u"a\u0080", "a\xc2\x80", kEither},
        {"a non-ASCII name", u"T\u00ebx", "T\xc3\xabx", kEither},
        {"a character beyond the basic plane", u"\U0001F600_Tex", "\xf0\x9f\x98\x80_Tex", kEither},
        {"the empty name", u"", "", kNoHeap},
    };
    UseRecordingNames();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.label);
        PropertyNameTestString string = PropertyNameTestUnits(row.text);
        const int32_t callsBefore = m_Names.m_Calls;
        // Cleared so that a -1 seen afterwards must come from this row's call.
        m_Names.m_LastIncomingId = 0;
        // Taken after the test string is built, so that string's own storage does not count as
        // growth.
        const size_t allocatedBefore = GetMemoryManager().GetTotalAllocatedMemory();

        const int32_t id = ScriptingStringToPropertyName(PropertyNameTestHandle(string));

        // Ends the test if the registry was not called exactly once, since the recorded values
        // below would then belong to another call.
        ASSERT_EQ(m_Names.m_Calls, callsBefore + 1);
        EXPECT_EQ(id, 1000 + m_Names.m_Calls);
        EXPECT_EQ(m_Names.m_LastIncomingId, -1);
        EXPECT_EQ(m_Names.m_LastText, row.interned);
        if (row.heap == kNoHeap)
        {
            EXPECT_EQ(m_Names.m_AllocatedAtCall, allocatedBefore);
        }
        else if (row.heap == kHeap)
        {
            EXPECT_GT(m_Names.m_AllocatedAtCall, allocatedBefore);
        }
        // The temporary text is gone again.
        EXPECT_EQ(GetMemoryManager().GetTotalAllocatedMemory(), allocatedBefore);
    }
}

// The call count matters as well as the result: null must be turned away before the registry is
// reached.
TEST_F(PropertyNameTest, ANullStringIsMinusOneWithoutInterning)
{
    UseRecordingNames();
    EXPECT_EQ(ScriptingStringToPropertyName(nullptr), -1);
    EXPECT_EQ(m_Names.m_Calls, 0);
}

TEST_F(PropertyNameTest, AStringWithoutAScriptingRuntimeIsReportedAndIsMinusOne)
{
    UseRecordingNames();
    // TearDown reinstalls the earlier services, so the missing runtime does not leak into other
    // tests.
    SetScriptingStringServices(nullptr);
    PropertyNameTestString string = PropertyNameTestUnits(u"_MainTex");
    // Created before the call so that it is listening when the error is reported.
    LogCapture capture;

    EXPECT_EQ(ScriptingStringToPropertyName(PropertyNameTestHandle(string)), -1);

    EXPECT_TRUE(capture.Contains("ScriptingStringToPropertyName: no scripting runtime is registered"));
    EXPECT_EQ(m_Names.m_Calls, 0);
}

// Runs against the default registry, whose table is shared by the whole process; hence names with
// a prefix of their own.
TEST_F(PropertyNameTest, TheBuiltinTableGivesOneIdPerTextAndNoneToTheUninitialisedName)
{
    const int32_t mainTex = BuiltinIdOf(u"_PropertyNameTestMainTex");
    const int32_t color = BuiltinIdOf(u"_PropertyNameTestColor");
    const int32_t longName = BuiltinIdOf(std::u16string(300, u'p'));
    const int32_t nonAscii = BuiltinIdOf(u"_PropertyNameTest\u00e9");

    // Just the sign is checked, because the exact number depends on how many names were interned
    // earlier in the process.
    EXPECT_GE(mainTex, 0);
    EXPECT_EQ(BuiltinIdOf(u"_PropertyNameTestMainTex"), mainTex);
    EXPECT_EQ(BuiltinIdOf(std::u16string(300, u'p')), longName);
    // A set drops duplicates, so a size of 4 means four different ids.
    EXPECT_EQ(std::set<int32_t>({mainTex, color, longName, nonAscii}).size(), 4u);
    // The same text reached through either conversion is the same name.
    int32_t direct = -1;
    InternPropertyName(direct, "_PropertyNameTest\xc3\xa9");
    EXPECT_EQ(direct, nonAscii);

    // -1 here is the starting id left untouched, not a value the registry assigned.
    EXPECT_EQ(BuiltinIdOf(u"<noninit>"), -1);
    // An arbitrary value other than -1, to show that the id is left alone and not reset.
    int32_t kept = 7;
    InternPropertyName(kept, kNonInitializedPropertyName);
    InternPropertyName(kept, nullptr);
    EXPECT_EQ(kept, 7);
}

namespace
{
// Threads interning the same names at once in the built-in table.
class PropertyNameInterningConcurrency : public testing::Test
{
};
} // namespace

// Whichever thread interns a name first decides its id; the others must get that same id and not a
// second one.
TEST_F(PropertyNameInterningConcurrency, EveryThreadGetsTheSameIdForEachName)
{
    constexpr int kNames = 64;
    constexpr int kThreads = 4;
    std::vector<std::string> names;
    for (int i = 0; i < kNames; ++i)
        names.push_back("_PropertyNameConcurrent" + std::to_string(i));
    // Sized in full before the threads start, so the vectors never reallocate while being written.
    // Each thread writes its own row, which needs no lock, and -1 marks an entry that was not
    // filled.
    std::vector<std::vector<int32_t>> ids(kThreads, std::vector<int32_t>(kNames, -1));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        // `t` is captured by value because the loop goes on changing it while the threads run.
        threads.emplace_back([&names, &ids, t] {
            // Each thread walks the names from a different start.
            for (int step = 0; step < kNames; ++step)
            {
                // The four threads start at names 0, 17, 34 and 51 and wrap at 64, so different
                // threads are first to reach different names.
                const int which = (step + t * 17) % kNames;
                InternPropertyName(ids[t][which], names[which].c_str());
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    for (int t = 1; t < kThreads; ++t)
        EXPECT_EQ(ids[t], ids[0]);
    // Agreement between threads is not enough, since one id for all names would pass that check;
    // 64 different ids are needed too.
    EXPECT_EQ(std::set<int32_t>(ids[0].begin(), ids[0].end()).size(), size_t(kNames));
    EXPECT_EQ(std::count(ids[0].begin(), ids[0].end(), -1), 0);
}
