// The unload's working structures: the candidate map's size and lookups, and the classes that are
// kept without a scan.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/OpenAddressingMap.h"
#include "Runtime/Objects/Scripting/ScriptComponentServices.h"
#include "Runtime/Objects/Types/ClassCatalogue.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/Loading/PreloadData.h"
#include "Runtime/Player/Resources/ResourceManager.h"
#include "Runtime/Player/Unloading/NoReferenceScanClassSet.h"
#include "Runtime/Player/Unloading/Tests/UnloadTestClasses.h"
#include "Runtime/Player/Unloading/UnloadCandidates.h"
#include "Runtime/Player/Unloading/UnloadUnusedAssets.h"

namespace
{
TEST(UnloadCandidateMap, IsSizedOnceSoThatTwiceTheCandidatesStayBelowHalfTheBuckets)
{
    EnsureAllClassesRegistered();
    struct Row
    {
        size_t candidates;
        uint32_t buckets;
    };
    const Row rows[] = {{0, 32}, {7, 32}, {8, 64}, {15, 64}, {16, 128}, {100, 512}, {1000, 4096}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.candidates);
        std::vector<Object*> objects;
        UnloadCandidateList candidates(kMemTempAlloc);
        for (size_t index = 0; index < row.candidates; ++index)
        {
            Object* object = CreateObjectOfType(UnloadTestAsset::GetClassTypeRecord());
            objects.push_back(object);
            UnloadCandidate candidate{};
            candidate.object = object;
            // Every fourth is marked already: the map leaves it out.
            candidate.marked = index % 4 == 0 ? 1 : 0;
            candidates.push_back(candidate);
        }
        UnloadCandidateMap map;
        map.Build(candidates);
        EXPECT_EQ(map.GetBucketCount(), row.buckets);
        for (size_t index = 0; index < candidates.size(); ++index)
        {
            const int64_t expected = candidates[index].marked ? -1 : int64_t(index);
            ASSERT_EQ(map.Find(objects[index]->GetInstanceID()), expected) << index;
        }
        // IDs of no candidate, and the map's own markers.
        for (int32_t id : {0, 123456789, -1, -2})
            EXPECT_EQ(map.Find(id), -1) << id;
        for (Object* object : objects)
            DestroyObjectInstance(object);
    }
}

TEST(UnloadCandidateMap, CandidatesThatShareTheirHomeBucketAreAllFound)
{
    EnsureAllClassesRegistered();
    struct Row
    {
        size_t candidates;
        uint32_t buckets;
    };
    // The most candidates each bucket count takes, all on one probe chain.
    const Row rows[] = {{7, 32}, {15, 64}, {31, 128}, {63, 256}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.buckets);
        // Positive IDs far from those of the stored-object tests; every one starts at one bucket.
        constexpr int32_t kUnloadCollisionFirstID = 70000001;
        const uint32_t home = JenkinsHash32(uint32_t(kUnloadCollisionFirstID)) & (row.buckets - 1);
        std::vector<Object*> objects;
        UnloadCandidateList candidates(kMemTempAlloc);
        for (int32_t id = kUnloadCollisionFirstID; objects.size() < row.candidates; id += 2)
        {
            if ((JenkinsHash32(uint32_t(id)) & (row.buckets - 1)) != home)
                continue;
            Object* object = CreateObjectOfType(UnloadTestAsset::GetClassTypeRecord(),
                UnloadTestAsset::GetClassTypeRecord(), id, kMemBaseObject, kCreateObjectDefault);
            ASSERT_NE(object, nullptr);
            objects.push_back(object);
            UnloadCandidate candidate{};
            candidate.object = object;
            // The second one is marked: the chain goes on past where it would have been.
            candidate.marked = objects.size() == 2 ? 1 : 0;
            candidates.push_back(candidate);
        }
        UnloadCandidateMap map;
        map.Build(candidates);
        ASSERT_EQ(map.GetBucketCount(), row.buckets);
        for (size_t index = 0; index < candidates.size(); ++index)
            EXPECT_EQ(map.Find(objects[index]->GetInstanceID()), candidates[index].marked ? -1 : int64_t(index))
                << index;
        for (Object* object : objects)
            DestroyObjectInstance(object);
    }
}

TEST(UnloadCandidateMap, AnUnbuiltMapFindsNothing)
{
    const UnloadCandidateMap map;
    EXPECT_EQ(map.Find(12), -1);
}

TEST(NoReferenceScanClassSet, HoldsTheClassesWhoseTypeCarriesTheAttribute)
{
    EnsureAllClassesRegistered();
    BuildNoReferenceScanClassSet();
    struct Row
    {
        PersistentTypeID classID;
        bool inSet;
    };
    const Row rows[] = {
        {147, true},  // ResourceManager
        {150, true},  // PreloadData
        {78, true},   // TagManager
        {28, true},   // Texture2D
        {43, true},   // Mesh
        {115, true},  // MonoScript
        {142, true},  // AssetBundle
        // Script components are scanned: their fields keep a scene's assets.
        {114, false}, // MonoBehaviour
        {1, false},   // GameObject
        {4, false},   // Transform
        {21, false},  // Material
        {130, false}, // NamedObject: the attribute is a class's own, not inherited
        {kUnloadTestAssetClassID, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.classID);
        const TypeRecord* type = GetTypeRegistry()->FindTypeByPersistentID(row.classID);
        ASSERT_NE(type, nullptr);
        ASSERT_TRUE(type->HasRuntimeIndex());
        EXPECT_EQ(IsNoReferenceScanClass(type->runtimeTypeIndex), row.inSet);
    }
    EXPECT_FALSE(IsNoReferenceScanClass(kMaxRuntimeTypeCount));
}
} // namespace
