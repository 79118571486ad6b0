// The atlas manager over a fake managed request that answers as the table says: registration and
// binding of waiting sprites, the choice among several atlases and its warning, the dispatch order
// and where it stops, tags queued during the dispatch, and the purge of dead registrations.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/2D/Sprites/SpriteAtlas.h"
#include "Runtime/2D/Sprites/SpriteAtlasManager.h"
#include "Runtime/2D/Sprites/Tests/SpriteTestFixture.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"

namespace
{
// What the fake managed layer answers per tag, and what it saw.
std::map<std::string, SpriteAtlasRequestResult> s_Answers;
// Tags in the order the manager asked for them. These statics outlive a test, so SetUp resets
// them.
std::vector<std::string> s_Requested;
// A plain function pointer, so a callback can't capture; it reaches the running fixture through
// s_Test.
void (*s_DuringRequest)(const core::string& tag) = nullptr;

// The tag is recorded before the nested callback runs, so s_Requested keeps the dispatch order
// even when the callback queues more. A tag with no entry in s_Answers is answered kTaken; for
// kThrew the error is logged here, as the prefix, a line break and a fixed text.
SpriteAtlasRequestResult FakeRequestAtlas(const core::string& tag, const char* exceptionPrefix)
{
    s_Requested.push_back(tag.c_str());
    if (s_DuringRequest != nullptr)
        s_DuringRequest(tag);
    const auto answer = s_Answers.find(tag.c_str());
    const SpriteAtlasRequestResult result = answer != s_Answers.end() ? answer->second : SpriteAtlasRequestResult::kTaken;
    if (result == SpriteAtlasRequestResult::kThrew)
        ReportError((std::string(exceptionPrefix) + "\nInvalidOperationException: listener failed").c_str());
    return result;
}

// Swaps the process-wide manager for a fresh one around each test, so registrations and queued
// tags don't carry over from one test to the next. s_Test is set only while a test runs.
class SpriteAtlasManagerTest : public SpriteTest
{
public:
    void SetUp() override
    {
        SpriteTest::SetUp();
        s_Answers.clear();
        s_Requested.clear();
        s_DuringRequest = nullptr;
        SetSpriteAtlasRequestHook(&FakeRequestAtlas);
        // A manager of the test's own, in place of the process's.
        DestroySpriteAtlasManager();
        CreateSpriteAtlasManager();
        s_Test = this;
    }
    void TearDown() override
    {
        // A fresh manager replaces the test's, so its registrations and queue end here while the
        // process still has a manager.
        DestroySpriteAtlasManager();
        CreateSpriteAtlasManager();
        SetSpriteAtlasRequestHook(nullptr);
        s_Test = nullptr;
        SpriteTest::TearDown();
    }
    // Fetched anew on each call: a test that recreates the manager would otherwise hold a dangling
    // reference.
    SpriteAtlasManager& Manager() { return *GetSpriteAtlasManager(); }

    Sprite* MakeSprite(const char* name, std::initializer_list<const char*> tags)
    {
        Sprite* sprite = static_cast<Sprite*>(CreateObjectOfType(Sprite::GetClassTypeRecord()));
        m_Objects.push_back(sprite);
        sprite->Reset();
        sprite->SetName(name);
        dynamic_array<core::string> list(kMemTempAlloc);
        for (const char* tag : tags)
            list.push_back(core::string(tag));
        sprite->SetAtlasTags(list);
        SpriteRenderDataKey key;
        // Every sprite made here gets this same key; a test that adds render data to an atlas must
        // build an equal one for the sprite to pick it up.
        key.first.data[0] = 99;
        sprite->SetRenderDataKey(key);
        return sprite;
    }
    // Only creates and tags the atlas; a test registers it by instance ID when it wants the
    // manager to know it.
    SpriteAtlas* MakeAtlas(const char* tag)
    {
        SpriteAtlas* atlas = static_cast<SpriteAtlas*>(CreateObjectOfType(SpriteAtlas::GetClassTypeRecord()));
        m_Objects.push_back(atlas);
        atlas->SetTag(core::string(tag));
        return atlas;
    }

    static SpriteAtlasManagerTest* s_Test;
};
SpriteAtlasManagerTest* SpriteAtlasManagerTest::s_Test = nullptr;

// Counts OnSpriteChanged calls. The sprite's list points at node, so it must be unlinked before
// this object goes away.
class CountingUser : public SpriteUser
{
public:
    void OnSpriteDestroyed() override {}
    void OnSpriteChanged() override { ++changed; }
    int changed = 0;
    SpriteUserNode node;
};
} // namespace

TEST_F(SpriteAtlasManagerTest, TheUpdateRunsInEntry36)
{
    EXPECT_NE(GetPlayerLoopSlots().entries[36], nullptr);
}

TEST_F(SpriteAtlasManagerTest, ASpriteFindsTheAtlasOfOneOfItsTagsWithoutWarning)
{
    SpriteAtlas* b = MakeAtlas("b");
    Manager().Register(b->GetInstanceID());
    Manager().Register(b->GetInstanceID());
    EXPECT_EQ(Manager().GetRegisteredAtlases(core::string("b")).size(), 1u) << "registering twice keeps one ID";
    // No atlas is registered for the tag a, so the sprite has one match and the lookup logs
    // nothing.
    Sprite* sprite = MakeSprite("Hero", {"a", "b"});
    LogCapture capture;
    EXPECT_EQ(Manager().FindAtlasForSprite(sprite->GetInstanceID()), b);
    EXPECT_TRUE(capture.Empty());
    // No expectation follows: these calls only have to return.
    Manager().Register(0);
    Manager().Register(123456789);
}

TEST_F(SpriteAtlasManagerTest, SeveralMatchingAtlasesWarnAndTheSmallestIDWins)
{
    // Run-time instance IDs count down: the atlas made last has the smaller ID.
    SpriteAtlas* ui = MakeAtlas("ui");
    SpriteAtlas* hud = MakeAtlas("hud");
    // The rest depends on this order. The registrations and the sprite's tags both put ui first,
    // so hud can win only through its smaller ID.
    ASSERT_LT(hud->GetInstanceID(), ui->GetInstanceID());
    Manager().Register(ui->GetInstanceID());
    Manager().Register(hud->GetInstanceID());
    Sprite* sprite = MakeSprite("Hero", {"ui", "hud"});
    LogCapture capture;
    EXPECT_EQ(Manager().FindAtlasForSprite(sprite->GetInstanceID()), hud);
    const std::vector<CapturedLogEntry> entries = capture.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, "Sprite Hero matches more than one atlases (hud,ui,). Default to first atlas.");
    EXPECT_EQ(entries[0].line, 118);
    EXPECT_NE(entries[0].mode & kLogModeWarning, 0u);
}

TEST_F(SpriteAtlasManagerTest, WaitingSpritesAreBoundWhenTheirAtlasIsRegistered)
{
    Sprite* sprite = MakeSprite("Hero", {"ui"});
    CountingUser user;
    user.node.m_User = &user;
    sprite->AddUser(user.node);
    sprite->ApplyLoadedState(0);  // looks up by tag: nothing registered, so it waits
    EXPECT_EQ(sprite->GetAtlasID(), 0);
    Manager().QueueAtlasRequest(sprite->GetInstanceID());  // queued twice: bound twice
    EXPECT_EQ(Manager().GetPendingSprites(core::string("ui")).size(), 2u);
    EXPECT_EQ(Manager().GetRequestedTags().size(), 1u);
    SpriteAtlas* ui = MakeAtlas("ui");
    SpriteAtlasData placement;
    placement.textureRect = Rectf(5, 6, 7, 8);
    SpriteRenderDataKey key;
    // Equal to the key MakeSprite sets; the x of 5 read back below shows that the placement
    // reached the sprite.
    key.first.data[0] = 99;
    ui->AddRenderData(key, placement);
    Manager().Register(ui->GetInstanceID());
    EXPECT_EQ(sprite->GetAtlasID(), ui->GetInstanceID());
    EXPECT_EQ(sprite->GetRenderData().m_TextureRect.x, 5.0f);
    // One notification per pending entry, hence 2 for the sprite queued twice.
    EXPECT_EQ(user.changed, 2);
    EXPECT_TRUE(Manager().GetPendingSprites(core::string("ui")).empty());
    // user is a local, so the sprite, which outlives it in m_Objects, must not keep its node.
    sprite->RemoveUser(user.node);

    // With requests off, a sprite that finds nothing is not queued.
    Manager().SetRequestsEnabled(false);
    Sprite* other = MakeSprite("Coin", {"shop"});
    EXPECT_EQ(Manager().FindAtlasForSprite(other->GetInstanceID()), nullptr);
    EXPECT_TRUE(Manager().GetPendingSprites(core::string("shop")).empty());
}

TEST_F(SpriteAtlasManagerTest, TagsGoOutSortedAndAnUnansweredOneKeepsThemAll)
{
    // One row per answer to b, the middle tag: a has gone out before it, and c goes out only if b
    // is taken. A row that stops keeps 3 tags, including the a that was taken.
    struct Row
    {
        SpriteAtlasRequestResult answerOnB;
        std::vector<std::string> dispatched;
        size_t tagsKept;
        const char* message;
        int32_t line;
    };
    const Row rows[] = {
        {SpriteAtlasRequestResult::kTaken, {"a", "b", "c"}, 0, nullptr, 0},
        {SpriteAtlasRequestResult::kNotListened, {"a", "b"}, 3, "SpriteAtlasManager.atlasRequested wasn't listened to while b requested.", 216},
        {SpriteAtlasRequestResult::kThrew, {"a", "b"}, 3,
            "Sprite Atlas : Exception triggering SpriteAtlasManager.atlasRequested callback.\nInvalidOperationException: listener failed", -1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.dispatched.size() * 10 + row.tagsKept);
        // Start each row from the same queue: the three tags, pending.
        DestroySpriteAtlasManager();
        CreateSpriteAtlasManager();
        // Queued out of order, so the sorted dispatch can't come from the queue order.
        for (const char* tag : {"c", "a", "b"})
            Manager().QueueAtlasRequest(MakeSprite(tag, {tag})->GetInstanceID());
        s_Answers.clear();
        s_Answers["b"] = row.answerOnB;
        s_Requested.clear();
        LogCapture capture;
        Manager().Update();
        EXPECT_EQ(s_Requested, row.dispatched);
        EXPECT_EQ(Manager().GetRequestedTags().size(), row.tagsKept);
        // The pending flag drops even when tags are kept, which is why the second Update below
        // sends nothing.
        EXPECT_FALSE(Manager().AreRequestsPending());
        const std::vector<CapturedLogEntry> entries = capture.Entries();
        if (row.message == nullptr)
        {
            EXPECT_TRUE(entries.empty());
            continue;
        }
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].message, row.message);
        // The kThrew row has -1 because its entry is logged by FakeRequestAtlas, so line and file
        // aren't compared.
        if (row.line > 0)
        {
            EXPECT_EQ(entries[0].line, row.line);
            EXPECT_EQ(entries[0].file, "");
        }
        // Nothing new queued: the next update dispatches nothing.
        s_Requested.clear();
        Manager().Update();
        EXPECT_TRUE(s_Requested.empty());
    }
}

// The tag a sorts before m and z yet goes out last: each later tag is queued only while the one
// before it is being requested, and it doesn't wait for the next Update.
TEST_F(SpriteAtlasManagerTest, TagsQueuedDuringTheDispatchGoOutInTheSamePass)
{
    Manager().QueueAtlasRequest(MakeSprite("first", {"m"})->GetInstanceID());
    s_DuringRequest = [](const core::string& tag) {
        // A listener that loads a sprite of another tag, which asks for its own atlas.
        if (tag == "m")
            s_Test->Manager().QueueAtlasRequest(s_Test->MakeSprite("late", {"z"})->GetInstanceID());
        if (tag == "z")
            s_Test->Manager().QueueAtlasRequest(s_Test->MakeSprite("later", {"a"})->GetInstanceID());
    };
    Manager().Update();
    EXPECT_EQ(s_Requested, (std::vector<std::string>{"m", "z", "a"}));
    EXPECT_TRUE(Manager().GetRequestedTags().empty());
}

TEST_F(SpriteAtlasManagerTest, ADeadRegistrationIsPurgedByTheNextUpdate)
{
    SpriteAtlas* ui = MakeAtlas("ui");
    Manager().Register(ui->GetInstanceID());
    Forget(ui);
    DestroyObjectInstance(ui);
    // The atlas is gone but its registration was never withdrawn. The lookup returns null, raises
    // the purge flag and leaves the sprite waiting; Update then clears the registration.
    Sprite* sprite = MakeSprite("Hero", {"ui"});
    EXPECT_EQ(Manager().FindAtlasForSprite(sprite->GetInstanceID()), nullptr);
    EXPECT_TRUE(Manager().IsPurgeNeeded());
    EXPECT_EQ(Manager().GetPendingSprites(core::string("ui")).size(), 1u);
    Manager().Update();
    EXPECT_FALSE(Manager().IsPurgeNeeded());
    EXPECT_TRUE(Manager().GetRegisteredAtlases(core::string("ui")).empty());
}

// 16 entries in 32 buckets are exactly half and don't grow the table; the 17th does, to 64.
TEST(SpriteTagMap, GrowsPastHalfAndShrinksAfterErasures)
{
    SpriteTagMap<int> map;
    for (int i = 0; i < 16; ++i)
        map.FindOrInsert(core::string(std::to_string(i).c_str())) = i;
    EXPECT_EQ(map.GetBucketCount(), 32u);
    map.FindOrInsert(core::string("16")) = 16;
    EXPECT_EQ(map.GetBucketCount(), 64u);
    for (int i = 0; i < 17; ++i)
    {
        const int* value = map.Find(core::string(std::to_string(i).c_str()));
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(*value, i);
    }
    // Leaves 15 and 16; inserting new makes three live entries, and the bucket count is checked
    // only after that insertion.
    for (int i = 0; i < 15; ++i)
        map.Erase(core::string(std::to_string(i).c_str()));
    EXPECT_EQ(map.Find(core::string("3")), nullptr);
    map.FindOrInsert(core::string("new")) = 1;
    EXPECT_EQ(map.GetBucketCount(), 32u) << "3 live entries in 64 buckets: halved once";
    EXPECT_NE(map.Find(core::string("16")), nullptr);
}
