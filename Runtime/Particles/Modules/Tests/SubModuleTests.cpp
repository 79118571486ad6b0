/*
 * Checks a particle system's sub-emitter list from three sides: loading it from stored forms old
 * and new, editing it through per-type slots, and collecting the live systems it names. The stored
 * structs stand in for files: a test fills one, turns it into bytes with a type tree and reads
 * those into a real SubModule. The collector tests build on named systems whose instance IDs are
 * sorted, so that the expected order can be written as a short string. An entry is an emitter's
 * instance ID (0 for unset), a type (0 birth, 1 collision, 2 death) and a set of property bits.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/BaseLevels/Tests/StoredFormTestSupport.h"
#include "Runtime/Particles/Modules/ParticleModuleTransfer.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/System/Tests/ParticleSystemSceneTest.h"
#include "Runtime/Serialization/FieldTypes/VectorTransfer.h"

// GoogleTest finds this by argument-dependent lookup when an expectation fails, so it has to stand
// beside the entry's type, outside the unnamed namespace below. Without it a failure would show
// raw bytes.
void PrintTo(const ParticleSubEmitterEntry& e, std::ostream* out)
{
    *out << "{" << e.emitter << ", " << e.type << ", " << e.properties << "}";
}

namespace
{
// A list element as a file holds it: the current form (version 2) or the first (version 1).
template<int32_t kVersion>
struct StoredSubEmitterOf
{
    int32_t emitter = 0;
    int32_t type = 0;
    int32_t properties = 0;

    static const char* GetTypeString() { return "SubEmitterData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version is a template argument because it belongs to the element type: one list
        // cannot mix elements of both versions.
        transfer.SetVersion(kVersion);
        TransferParticleReference<ParticleSystemReferenceNames>(transfer, emitter, "emitter");
        transfer.Transfer(type, "type");
        transfer.Transfer(properties, "properties");
    }
};

// The module as a file holds it: version 2 with its list, or version 1 with up to six named
// references (and, to show that they win, a list of the later form beside them).
template<int32_t kElementVersion>
struct StoredSubModule
{
    // A runtime value, unlike the element's version, so that one table of cases can write both
    // module forms.
    int32_t version = 2;
    bool enabled = true;
    std::vector<StoredSubEmitterOf<kElementVersion>> list;
    // Off leaves the field out of the stored type altogether, which is not the same as storing an
    // empty list.
    bool storeList = true;
    int32_t references[6] = {};
    // Tells a reference stored as 0 (present but unset) from one that is not in the data at all.
    bool storeReference[6] = {};

    static const char* GetTypeString() { return "SubModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The names stand in pairs by type, so a reference's index halved is the type its entry
        // gets on loading: index 5, the second death, gives 5 / 2 = 2.
        static const char* const kNames[6] = {"subEmitterBirth", "subEmitterBirth1", "subEmitterCollision", "subEmitterCollision1",
            "subEmitterDeath", "subEmitterDeath1"};
        transfer.SetVersion(version);
        transfer.Transfer(enabled, "enabled");
        // The flag takes one byte; the padding brings what follows to a multiple of 4, which the
        // size check of the binary form counts on.
        transfer.Align();
        if (storeList)
        {
            transfer.Transfer(list, "subEmitters");
            transfer.Align();
        }
        for (int i = 0; i < 6; ++i)
        {
            if (storeReference[i])
                TransferParticleReference<ParticleSystemReferenceNames>(transfer, references[i], kNames[i]);
        }
    }
};

// Copies the module's own container into a std::vector, so that expectations can compare it with a
// braced list and print it entry by entry.
std::vector<ParticleSubEmitterEntry> Entries(const SubModule& sub)
{
    return std::vector<ParticleSubEmitterEntry>(sub.subEmitters.begin(), sub.subEmitters.end());
}

class SubModuleTest : public ParticleSystemSceneTest
{
protected:
    ParticleSystem& System(const char* name) { return SystemOf(Node(name, true)); }
    FileReferenceScope m_References;
};

// Systems named so that their instance IDs sort A < B < C < ... whatever order they were made in.
class SubModuleCollectorTest : public SubModuleTest
{
protected:
    void SetUp() override
    {
        SubModuleTest::SetUp();
        std::vector<ParticleSystem*> made;
        for (int i = 0; i < 4; ++i)
            made.push_back(&System("sub"));
        // Creation order promises nothing about instance IDs, so the letters are handed out only
        // after sorting. The expected strings rely on this: "A C B" means A's ID is below C's.
        std::sort(made.begin(), made.end(), [](auto* a, auto* b) { return a->GetInstanceID() < b->GetInstanceID(); });
        for (size_t i = 0; i < made.size(); ++i)
            m_Named[std::string(1, char('A' + i))] = made[i];
        // Kept out of m_Named, so a test has to ask for the owner's ID separately; Id("owner")
        // would throw from at().
        m_Owner = &System("owner");
    }
    int32_t Id(const char* name) { return m_Named.at(name)->GetInstanceID(); }
    std::string NameOf(const ParticleSystem* system) const
    {
        for (const auto& [name, candidate] : m_Named)
        {
            if (candidate == system)
                return name;
        }
        return system == m_Owner ? "owner" : "?";
    }
    // "A C B 2/0/1" for what the collector writes.
    std::string Collect(const SubModule& sub, std::vector<int32_t>* properties = nullptr)
    {
        // The module's own count sizes both buffers, so the collector must never write more than
        // that many entries.
        std::vector<ParticleSystem*> systems(sub.GetSubEmittersCount(), nullptr);
        std::vector<int32_t> props(systems.size(), -1);
        // Starting at -1 shows whether the collector sets all three counts: even for a module that
        // is switched off the text must read "0/0/0", not "-1/-1/-1".
        int32_t birth = -1, collision = -1, death = -1;
        const int32_t n = sub.CollectSubEmitters(m_Owner, systems.data(), props.data(), birth, collision, death);
        std::string out;
        for (int32_t i = 0; i < n; ++i)
            out += NameOf(systems[size_t(i)]) + " ";
        // Only the first n values were written; the rest still hold the -1 filler.
        if (properties != nullptr)
            properties->assign(props.begin(), props.begin() + n);
        return out + std::to_string(birth) + "/" + std::to_string(collision) + "/" + std::to_string(death);
    }

    std::map<std::string, ParticleSystem*> m_Named;
    ParticleSystem* m_Owner = nullptr;
};
} // namespace

// Each case also stores a two-entry list. Version 1 must ignore it and build its entries from the
// references: {41, 0, -1, -1, -1, 43} drops the unset second birth and gives {41, 0, 0} and {43,
// 2, 0}. With no reference set, one unset birth entry remains rather than an empty list.
TEST_F(SubModuleTest, StoredFormsLoadAndTheFirstFormsReferencesBecomeTheList)
{
    const int32_t birth = 41, death = 43;
    struct Case
    {
        const char* name;
        int32_t version;
        std::vector<int32_t> references;  // the six old fields, 0 for unset, -1 for not stored
        std::vector<ParticleSubEmitterEntry> expected;
    };
    const std::vector<Case> cases = {
        {"birth and second death", 1, {birth, 0, -1, -1, -1, death}, {{birth, 0, 0}, {death, 2, 0}}},
        {"every pair in its order", 1, {1, 2, 3, 4, 5, 6}, {{1, 0, 0}, {2, 0, 0}, {3, 1, 0}, {4, 1, 0}, {5, 2, 0}, {6, 2, 0}}},
        {"all six unset", 1, {0, 0, 0, 0, 0, 0}, {{0, 0, 0}}},
        {"none stored", 1, {-1, -1, -1, -1, -1, -1}, {{0, 0, 0}}},
        {"the current form", 2, {-1, -1, -1, -1, -1, -1}, {{7, 1, 15}, {0, 2, 3}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StoredSubModule<2> written;
        written.version = c.version;
        written.list = {{7, 1, 15}, {0, 2, 3}};
        for (int i = 0; i < 6; ++i)
        {
            written.storeReference[i] = c.references[size_t(i)] >= 0;
            written.references[i] = written.storeReference[i] ? c.references[size_t(i)] : 0;
        }
        const StoredObject stored = StoreObject(written);
        SubModule read;
        // An entry from before the load: it must be gone afterwards, which shows that loading
        // replaces the list in both forms and does not append to it.
        read.subEmitters.push_back(ParticleSubEmitterEntry{99, 0, 0});
        ReadTypeChecked(stored.tree, stored.bytes, read);
        EXPECT_TRUE(read.GetEnabled());
        EXPECT_EQ(Entries(read), c.expected);
    }
}

// The module is version 2 in both passes, so its list is read as it stands and only the element's
// version differs. The first form drops bit 8 of the properties: 15 becomes 7, and 8 becomes 0.
TEST_F(SubModuleTest, AFirstFormElementLosesTheLifetimeBitAndAMissingListIsKept)
{
    for (const bool first : {true, false})
    {
        SCOPED_TRACE(first ? "element version 1" : "element version 2");
        SubModule read;
        if (first)
        {
            StoredSubModule<1> written;
            written.list = {{5, 0, 15}, {6, 2, 8}};
            const StoredObject stored = StoreObject(written);
            ReadTypeChecked(stored.tree, stored.bytes, read);
            EXPECT_EQ(Entries(read), (std::vector<ParticleSubEmitterEntry>{{5, 0, 7}, {6, 2, 0}}));
        }
        else
        {
            StoredSubModule<2> written;
            written.list = {{5, 0, 15}, {6, 2, 8}};
            const StoredObject stored = StoreObject(written);
            ReadTypeChecked(stored.tree, stored.bytes, read);
            EXPECT_EQ(Entries(read), (std::vector<ParticleSubEmitterEntry>{{5, 0, 15}, {6, 2, 8}}));
        }
    }
    // A current form without the list leaves the module's own.
    StoredSubModule<2> written;
    // With neither the list nor any old reference in the data, nothing may touch the entry the
    // module already holds.
    written.storeList = false;
    const StoredObject stored = StoreObject(written);
    SubModule read;
    read.subEmitters.push_back(ParticleSubEmitterEntry{3, 1, 2});
    ReadTypeChecked(stored.tree, stored.bytes, read);
    EXPECT_EQ(Entries(read), (std::vector<ParticleSubEmitterEntry>{{3, 1, 2}}));
}

TEST_F(SubModuleTest, TheBinaryFormRoundTripsUnsetEntriesAndRefusesACountPastTheData)
{
    SubModule written;
    written.SetEnabled(true);
    written.subEmitters.push_back(ParticleSubEmitterEntry{12, 2, 9});
    written.subEmitters.push_back(ParticleSubEmitterEntry{0, 0, 0});
    // Values outside the usual ranges, a negative emitter, type 7 and all property bits, must come
    // back unchanged: neither writing nor reading clamps them.
    written.subEmitters.push_back(ParticleSubEmitterEntry{-4, 7, -1});
    const StoredObject stored = StoreObject(written);
    // "enabled" padded to 4, the count, 20 bytes an element.
    EXPECT_EQ(stored.bytes.size(), 4u + 4u + 3u * 20u);
    SubModule read;
    ReadStoredBytes<BinaryStreamReadTransfer>(stored.bytes, read);
    EXPECT_TRUE(read.GetEnabled());
    EXPECT_EQ(Entries(read), Entries(written));

    std::vector<uint8_t> cut = stored.bytes;
    // The count still says 3 but only two elements' bytes are left, 48 of the 68, so the read must
    // report running out of data.
    cut.resize(cut.size() - 20);
    SubModule refused;
    const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(cut, refused);
    EXPECT_TRUE(result.outOfRange);
    EXPECT_LE(refused.subEmitters.size(), 3u);
}

TEST_F(SubModuleTest, ALoneEntryNamingNoLiveSystemCountsAsNoneAndTheNextAddReplacesIt)
{
    SubModule sub;
    EXPECT_FALSE(sub.GetEnabled());
    EXPECT_EQ(sub.GetSubEmittersCount(), 0u);
    ParticleSystem& live = System("live");
    GameObject& doomed = Node("doomed", true);
    // The ID is taken while the system exists; afterwards it is a set reference that resolves to
    // nothing.
    const int32_t gone = SystemOf(doomed).GetInstanceID();
    DestroyGameObject(doomed);
    // The destroyed object was the last one made, so its pointer is the last in the fixture's list
    // and must not stay there.
    m_GameObjects.pop_back();

    struct Case
    {
        const char* name;
        std::vector<int32_t> emitters;
        uint32_t count;
    };
    // The exception holds for a list of exactly one entry. Two dead or unset entries count as 2,
    // although none of them names a live system.
    const Case cases[] = {
        {"one unset", {0}, 0},
        {"one destroyed", {gone}, 0},
        {"one never made", {0x7ffffff0}, 0},
        {"one live", {live.GetInstanceID()}, 1},
        {"two destroyed", {gone, gone}, 2},
        {"two unset", {0, 0}, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        sub.subEmitters.clear();
        for (int32_t emitter : c.emitters)
            sub.subEmitters.push_back(ParticleSubEmitterEntry{emitter, 0, 0});
        EXPECT_EQ(sub.GetSubEmittersCount(), c.count);
        sub.AddSubEmitter(live.GetInstanceID(), 2, 5);
        // A count of 0 means the lone dead entry is overwritten and the size stays 1; otherwise
        // the new entry is appended, so {gone, gone} grows to 3.
        ASSERT_EQ(sub.subEmitters.size(), c.count == 0 ? 1u : c.emitters.size() + 1);
        EXPECT_EQ(sub.subEmitters.back(), (ParticleSubEmitterEntry{live.GetInstanceID(), 2, 5}));
    }
}

TEST_F(SubModuleTest, PerTypeSlotsCountOnlyEntriesOfTheirTypeThatNameASystem)
{
    SubModule sub;
    // No systems are made for these numbers: a slot asks only that the emitter is not 0, not that
    // it is alive.
    sub.subEmitters.push_back(ParticleSubEmitterEntry{10, 0, 0});
    sub.subEmitters.push_back(ParticleSubEmitterEntry{0, 1, 0});
    sub.subEmitters.push_back(ParticleSubEmitterEntry{20, 1, 4});
    sub.subEmitters.push_back(ParticleSubEmitterEntry{30, 0, 0});
    struct Case
    {
        int32_t type;
        int32_t index;
        int32_t expected;
    };
    // An index counts within its type. {1, 0} passes over the unset collision entry and finds 20,
    // and {0, 1} is the second birth entry, 30. An index past the end, a negative one or an
    // unknown type gives 0.
    const Case cases[] = {{1, 0, 20}, {0, 1, 30}, {0, 2, 0}, {1, 1, 0}, {2, 0, 0}, {0, -1, 0}, {7, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(sub.GetSubEmitterPtr(c.type, c.index), c.expected) << c.type << " " << c.index;

    sub.SetSubEmitterPtr(2, 0, 40);
    EXPECT_EQ(sub.subEmitters.back(), (ParticleSubEmitterEntry{40, 2, 0})) << "no death entry: appended";
    sub.SetSubEmitterPtr(2, 0, 41);
    EXPECT_EQ(sub.subEmitters.size(), 5u);
    EXPECT_EQ(sub.subEmitters.back().emitter, 41) << "then replaced";
    // Only the emitter is replaced: the entry's type and its properties, 4, stay.
    sub.SetSubEmitterPtr(1, 0, 21);
    EXPECT_EQ(sub.subEmitters[2], (ParticleSubEmitterEntry{21, 1, 4})) << "the unset collision entry is passed over";
    // Index 5 lies past the two birth entries, so this appends one entry and fills no gap; it is
    // then found at index 2, not at 5.
    sub.SetSubEmitterPtr(0, 5, 50);
    EXPECT_EQ(sub.subEmitters.back(), (ParticleSubEmitterEntry{50, 0, 0}));
    EXPECT_EQ(sub.GetSubEmitterPtr(0, 2), 50) << "an append lands at the next index of its type";

    // Unlike the slot calls, this takes a position in the whole list, whatever the types. Six
    // entries become five.
    sub.RemoveSubEmitter(0);
    EXPECT_EQ(sub.subEmitters[0], (ParticleSubEmitterEntry{0, 1, 0})) << "the later entries move down in order";
    EXPECT_EQ(sub.subEmitters.size(), 5u);
}

// Bit 2 of the properties is what counts. An empty list has no entry to carry it, and 1 | 4 | 8 is
// every other low bit without it. The module is never switched on here, so the answer does not
// depend on that either.
TEST_F(SubModuleTest, InheritsSizeAsksEveryEntryWhateverItNames)
{
    SubModule sub;
    EXPECT_FALSE(sub.InheritsSize());
    sub.subEmitters.push_back(ParticleSubEmitterEntry{0, 9, 2});
    EXPECT_TRUE(sub.InheritsSize()) << "an unset entry of an unknown type";
    sub.subEmitters[0].properties = 1 | 4 | 8;
    EXPECT_FALSE(sub.InheritsSize());
}

TEST_F(SubModuleCollectorTest, EntriesAreGroupedByTypeThenInstanceIDOncePerSystemAndType)
{
    struct Entry
    {
        const char* system;  // null: unset
        int32_t type;
        int32_t properties;
    };
    struct Case
    {
        const char* name;
        bool enabled;
        std::vector<Entry> list;
        const char* expected;
        std::vector<int32_t> properties;
    };
    // Of entries with the same system and type the first one's properties win, 5 and not 6 for
    // "twice as birth". The same system under two types is written twice and counted in both. The
    // three counts add up to the number of systems written, also for types outside 0 to 2: type 5
    // is counted with the deaths, and type -1 sorts first and is counted with the collisions that
    // follow it.
    const std::vector<Case> cases = {
        {"the issue's list", true, {{"B", 2, 1}, {"A", 0, 2}, {"C", 0, 3}}, "A C B 2/0/1", {2, 3, 1}},
        {"switched off", false, {{"B", 2, 1}, {"A", 0, 2}}, "0/0/0", {}},
        {"twice as birth", true, {{"A", 0, 5}, {"A", 0, 6}}, "A 1/0/0", {5}},
        {"as birth and as death", true, {{"A", 2, 1}, {"A", 0, 2}}, "A A 1/0/1", {2, 1}},
        {"repeat before another", true, {{"D", 0, 0}, {"D", 0, 0}, {"B", 2, 0}}, "D B 1/0/1", {0, 0}},
        {"unset entries", true, {{nullptr, 0, 0}, {"C", 1, 4}, {nullptr, 2, 0}}, "C 0/1/0", {4}},
        {"the owner itself", true, {{"owner", 0, 0}, {"B", 0, 0}}, "B 1/0/0", {0}},
        {"every type", true, {{"C", 1, 0}, {"A", 2, 0}, {"B", 1, 0}, {"D", 0, 0}}, "D B C A 1/2/1", {0, 0, 0, 0}},
        {"a type above death joins the deaths", true, {{"A", 5, 0}, {"B", 0, 0}}, "B A 1/0/1", {0, 0}},
        {"a negative type joins the next group", true, {{"A", -1, 0}, {"B", 1, 0}}, "A B 0/2/0", {0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SubModule sub;
        sub.SetEnabled(c.enabled);
        for (const Entry& e : c.list)
        {
            // An unset entry is stored as 0, and the owner needs its own branch because the map of
            // letters does not hold it.
            const int32_t id = e.system == nullptr ? 0 : (std::string(e.system) == "owner" ? m_Owner->GetInstanceID() : Id(e.system));
            sub.subEmitters.push_back(ParticleSubEmitterEntry{id, e.type, e.properties});
        }
        std::vector<int32_t> properties;
        EXPECT_EQ(Collect(sub, &properties), c.expected);
        // The properties must follow the systems through the sorting: B's 1, first in "the issue's
        // list", ends up last as {2, 3, 1}.
        EXPECT_EQ(properties, c.properties);
    }
}

TEST_F(SubModuleCollectorTest, InactiveDestroyedAndOwnSystemsAreLeftOutTheOwnerWithTheLoopText)
{
    SubModule sub;
    sub.SetEnabled(true);
    GameObject& parent = Node("inactive parent", false);
    // Its own flag is on; only the parent's is off. It is the one system here that tells the two
    // apart.
    GameObject& underInactive = Node("under an inactive parent", true, &parent);
    parent.SetActive(false);
    GameObject& doomed = Node("doomed", true);
    const int32_t gone = SystemOf(doomed).GetInstanceID();
    DestroyGameObject(doomed);
    m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), &doomed));
    m_Named.at("B")->GetGameObjectPtr()->SetActive(false);
    // No GameObject at all.
    auto* bare = static_cast<ParticleSystem*>(CreateObjectOfType(ParticleSystem::GetClassTypeRecord()));
    // Six entries, of which two may come out. B is inactive itself, the next is destroyed, then
    // come the owner and a system without a GameObject; only the child of the inactive parent and
    // A remain.
    for (int32_t id : {Id("B"), gone, m_Owner->GetInstanceID(), bare->GetInstanceID(), SystemOf(underInactive).GetInstanceID(), Id("A")})
        sub.subEmitters.push_back(ParticleSubEmitterEntry{id, 0, 0});

    // Has to exist before the first collection, since the loop message is written only then.
    LogCapture capture;
    // Only the object's own flag counts, not its parents'.
    m_Named["U"] = &SystemOf(underInactive);
    // The child was made after the letters were given out and its ID may fall on either side of
    // A's, so the expected order is worked out here.
    EXPECT_EQ(Collect(sub), Id("A") < Id("U") ? "A U 2/0/0" : "U A 2/0/0");
    // A second pass over the same list, to show that the message is not repeated.
    Collect(sub);
    EXPECT_EQ(capture.CountContaining("Sub-emitter loop ignored at owner"), 1u) << "once per system";
    // Created directly and not through Node, so it has no GameObject to be destroyed with and the
    // test must destroy it itself.
    DestroyObjectInstance(bare);
}
