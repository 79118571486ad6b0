/*
 * Runs PlayableDirector::CheckConsistency on a director holding different asset ids and compares
 * the id left afterwards, covering both a wrong object and an id without one. The fixture starts
 * the managed runtime before objects are made, and the helpers record each new instance ID so that
 * teardown can destroy the objects.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptableObject.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/Tests/MonoManagerTestScope.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Playables/Assets/Tests/TestScriptAssets.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Playables/Director/PlayableDirector.h"

namespace
{
class PlayableDirectorConsistencyTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_Mono.Start()); }
    void TearDown() override
    {
        // Looks each object up by ID again, so one that is already gone is skipped instead of
        // being reached through a stale pointer.
        for (const int32_t id : m_Made)
            if (Object* object = FindRegisteredObject(id))
                DestroyObject(object);
    }
    int32_t MakeAsset(const char* className) { return MakeTestScriptAsset(className, m_Made); }
    PlayableDirector& MakeDirector()
    {
        auto* director = static_cast<PlayableDirector*>(CreateObjectOfType(PlayableDirector::GetClassTypeRecord()));
        EXPECT_NE(director, nullptr);
        m_Made.push_back(director->GetInstanceID());
        return *director;
    }

    MonoManagerTestScope m_Mono;
    std::vector<int32_t> m_Made;
};
} // namespace

TEST_F(PlayableDirectorConsistencyTest, OnlyAnAssetThatResolvesToSomethingElseIsDropped)
{
    const int32_t playable = MakeAsset("LastingAsset");
    const int32_t plain = MakeAsset("PlainScriptAsset");
    const int32_t other = MakeDirector().GetInstanceID();
    // Stands for an ID with no object behind it; the check must keep it, unlike an ID that
    // resolves to the wrong class.
    constexpr int32_t kMissing = 0x7FFFFFF0;
    struct Case
    {
        const char* what;
        int32_t asset;
        int32_t kept;
    };
    const Case cases[] = {
        {"a playable asset", playable, playable},
        {"a script asset of another class", plain, 0},
        {"an object that is no script asset", other, 0},
        {"an asset that cannot be had", kMissing, kMissing},
        {"none", 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new director for each case keeps one result from leaking into the next.
        PlayableDirector& director = MakeDirector();
        director.SetPlayableAsset(c.asset);
        director.CheckConsistency();
        EXPECT_EQ(director.GetPlayableAsset(), c.kept);
    }
}
