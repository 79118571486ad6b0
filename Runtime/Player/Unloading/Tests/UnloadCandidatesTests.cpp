// The unload's working structures: the candidate map's size and lookups, and the classes that are
// kept without a scan.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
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
