// The legacy binding cache: key hashes against libxxhash's own XXH32, indices in insertion order in
// a table made for 1024 keys, and the binding pass's bound curves, animated roots and channels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <xxhash.h>

#include "Runtime/Animation/Binding/TypeTreeCache.h"
#include "Runtime/Animation/Hierarchy/Tests/SkeletonFixture.h"
#include "Runtime/Animation/Legacy/CurveBindingCache.h"
#include "Runtime/Animation/Scripting/AnimationModule.h"
#include "Runtime/Objects/RectTransform/RectTransform.h"

namespace
{
// XXH32 takes the seed as its third argument, so these references match only while
// ComputeCurveKeyHash seeds both texts with this same value. The length leaves out the terminator,
// so an empty text is hashed as zero bytes.
uint32_t ReferenceXXH32(const char* text)
{
    return XXH32(text, std::strlen(text), 0x8F37154B);
}

CurveID Key(const char* path, const TypeRecord* type, const char* attribute)
{
    CurveID key;
    key.path = path;
    key.type = type;
    key.attribute = attribute;
    // Filled in last, because the hash is made from the fields set above. A key changed after this
    // line would carry a stale hash, and the bucket comparison in the last test reads that hash
    // directly.
    ComputeCurveIDHash(key);
    return key;
}
} // namespace

TEST(CurveKeyHash, IsBothTextsXXH32AndTheTransformClassIDCombined)
{
    const char* pairs[][2] = {{"Hips", "m_LocalRotation"}, {"", "m_LocalPosition"}, {"Hips/Spine", "m_Color.r"}};
    for (const auto& pair : pairs)
    {
        // XOR is symmetric, so swapping path and attribute gives the same hash, and keys with
        // equal hashes still have to be told apart by their texts. The 4 is the class ID that the
        // test's name speaks of.
        EXPECT_EQ(ComputeCurveKeyHash(pair[0], pair[1]), ReferenceXXH32(pair[0]) ^ ReferenceXXH32(pair[1]) ^ 4u) << pair[0];
    }
    EXPECT_EQ(ComputeCurveKeyHash("", ""), 4u) << "equal texts cancel";
    EXPECT_EQ(ComputeCurveKeyHash("Arm", "Arm"), 4u);
    // Finishing lifts 0 and 1 to 2 and leaves 2 and the largest value as they are.
    EXPECT_EQ(FinishCurveKeyHash(0), 2u);
    EXPECT_EQ(FinishCurveKeyHash(1), 2u);
    EXPECT_EQ(FinishCurveKeyHash(2), 2u);
    EXPECT_EQ(FinishCurveKeyHash(0xFFFFFFFFu), 0xFFFFFFFFu);
}

// 2048 keys fill exactly half of the 4096 buckets and the table must still hold its size. The
// 2049th key is the first to pass one half, and it must bring the growth without disturbing the
// numbering.
TEST(CurveBindingCacheTable, IndicesFollowInsertionAndTheTableGrowsAtThe2049thKey)
{
    CurveBindingCache cache;
    EXPECT_EQ(cache.GetBucketCount(), 4096u);
    std::vector<std::string> paths;
    paths.reserve(2049);
    for (int i = 0; i < 2049; ++i)
        paths.push_back("Bone" + std::to_string(i));
    for (int i = 0; i < 2048; ++i)
    {
        ASSERT_EQ(cache.GetOrAddIndex(Key(paths[size_t(i)].c_str(), nullptr, "m_LocalRotation")), i);
    }
    EXPECT_EQ(cache.GetBucketCount(), 4096u);
    EXPECT_EQ(cache.GetOrAddIndex(Key(paths[7].c_str(), nullptr, "m_LocalRotation")), 7) << "an equal key keeps its index";
    // A copied string has its own buffer, so the key built from it differs from the stored one in
    // address and agrees only in content.
    std::string sameText = paths[7];
    EXPECT_EQ(cache.GetOrAddIndex(Key(sameText.c_str(), nullptr, "m_LocalRotation")), 7) << "texts compare by content";
    EXPECT_EQ(cache.GetOrAddIndex(Key(paths[2048].c_str(), nullptr, "m_LocalRotation")), 2048);
    EXPECT_GT(cache.GetBucketCount(), 4096u);
    // GetOrAddIndex ran 2051 times: 2048 keys in the loop, two repeats of key 7, and the last new
    // one. The repeats must add nothing, which leaves 2049.
    EXPECT_EQ(cache.GetCount(), 2049u);
}

class CurveBindingCacheTest : public AnimationHierarchyTest
{
protected:
    // The type tree cache is reached through a global accessor and outlives a single test, so it
    // is emptied here, before the base fixture takes the hierarchy down.
    void TearDown() override
    {
        GetTypeTreeCache().Clear();
        AnimationHierarchyTest::TearDown();
    }

    void Bind(Transform& root)
    {
        BindAllCurves(GetTypeTreeCache(), m_Cache, root, m_Bound, m_Animated, m_Mask);
    }

    CurveBindingCache m_Cache;
    dynamic_array<LegacyBoundCurve> m_Bound{kMemDynamicArray};
    dynamic_array<Transform*> m_Animated{kMemDynamicArray};
    // No test expects -1, so a binding pass that failed to write the mask would show.
    int32_t m_Mask = -1;
};

TEST_F(CurveBindingCacheTest, OnePropertyOneIndexAndAMissingPathKeepsItsPlace)
{
    // Each entry is a name and the index of its parent, with -1 for the root. Curve paths start
    // below the root, so Spine is reached as "Hips/Spine".
    const std::vector<Transform*> t = MakeTree({{"Root", -1}, {"Hips", 0}, {"Spine", 1}});
    const TypeRecord* transform = Transform::GetClassTypeRecord();
    // Two clips with a rotation curve on Hips, one with an Euler curve there too.
    std::string secondClipPath = "Hips";
    const int32_t rotation = m_Cache.GetOrAddIndex(Key("Hips", transform, "m_LocalRotation"));
    // No Neck exists in the tree. The cache does not look at the hierarchy, so the key still gets
    // an index, and only the binding pass finds out that the path leads nowhere.
    const int32_t missing = m_Cache.GetOrAddIndex(Key("Hips/Neck", transform, "m_LocalPosition"));
    EXPECT_EQ(m_Cache.GetOrAddIndex(Key(secondClipPath.c_str(), transform, "m_LocalRotation")), rotation);
    const int32_t euler = m_Cache.GetOrAddIndex(Key("Hips", transform, "m_LocalEuler"));
    const int32_t spine = m_Cache.GetOrAddIndex(Key("Hips/Spine", transform, "m_LocalScale"));
    EXPECT_EQ(rotation, 0);
    EXPECT_EQ(missing, 1);
    EXPECT_EQ(euler, 2);
    EXPECT_EQ(spine, 3);

    // The result is parallel to the cache: m_Bound[i] belongs to the key that was given index i.
    // An unresolved key therefore keeps an unbound entry, since dropping it would shift the Euler
    // and scale curves down by one.
    Bind(*t[0]);
    ASSERT_EQ(m_Bound.size(), 4u);
    EXPECT_EQ(m_Bound[0].kind, uint32_t(kBindTransformRotation));
    EXPECT_EQ(m_Bound[0].targetObject, t[1]);
    EXPECT_EQ(m_Bound[0].targetInstanceID, t[1]->GetInstanceID());
    EXPECT_EQ(m_Bound[1].kind, uint32_t(kBindUnbound));
    EXPECT_EQ(m_Bound[1].targetObject, nullptr);
    EXPECT_EQ(m_Bound[2].kind, uint32_t(kBindTransformEuler));
    EXPECT_EQ(m_Bound[3].kind, uint32_t(kBindTransformScale));
    EXPECT_EQ(m_Bound[3].targetObject, t[2]);
}

TEST_F(CurveBindingCacheTest, AnAnimatedParentHidesItsChildAndSiblingsComeInChildOrder)
{
    // Root has the children Hips, LeftArm and RightArm, in that order. RightArm has no curve of
    // its own, so the search goes on below it and finds Hand. The keys are added in another order,
    // to show that the list follows the hierarchy and not the cache.
    const std::vector<Transform*> t =
        MakeTree({{"Root", -1}, {"Hips", 0}, {"Spine", 1}, {"LeftArm", 0}, {"RightArm", 0}, {"Hand", 4}});
    const TypeRecord* transform = Transform::GetClassTypeRecord();
    m_Cache.GetOrAddIndex(Key("Hips/Spine", transform, "m_LocalRotation"));
    m_Cache.GetOrAddIndex(Key("Hips", transform, "m_LocalRotation"));
    m_Cache.GetOrAddIndex(Key("RightArm/Hand", transform, "m_LocalRotation"));
    m_Cache.GetOrAddIndex(Key("LeftArm", transform, "m_LocalPosition"));
    Bind(*t[0]);
    ASSERT_EQ(m_Animated.size(), 3u);
    EXPECT_EQ(m_Animated[0], t[1]) << "Hips, not Spine";
    EXPECT_EQ(m_Animated[1], t[3]);
    EXPECT_EQ(m_Animated[2], t[5]);
    EXPECT_EQ(m_Mask, kAnimatedRotation | kAnimatedPosition);
}

TEST_F(CurveBindingCacheTest, TheChannelMaskNamesTheAnimatedChannels)
{
    const std::vector<Transform*> t = MakeTree({{"Root", -1}, {"Hips", 0}});
    const TypeRecord* transform = Transform::GetClassTypeRecord();
    // Position sets 1, rotation and Euler both set 2, and scale sets 8; the bits are combined, so
    // rotation with scale gives 2 | 8 = 10. A curve on a single component such as ".x" sets the
    // bit of its whole channel.
    const struct
    {
        std::vector<const char*> attributes;
        int32_t mask;
    } rows[] = {{{"m_LocalPosition"}, 1}, {{"m_LocalPosition", "m_LocalEuler"}, 3}, {{"m_LocalScale"}, 8},
        {{"m_LocalPosition.x"}, 1}, {{"m_LocalRotation", "m_LocalScale"}, 10}};
    for (const auto& row : rows)
    {
        // A new cache for each row keeps the keys of earlier rows out of the mask.
        CurveBindingCache cache;
        for (const char* attribute : row.attributes)
            cache.GetOrAddIndex(Key("Hips", transform, attribute));
        // The output containers are reused from row to row, so the size check below also shows
        // that the pass replaces earlier results and does not append to them.
        BindAllCurves(GetTypeTreeCache(), cache, *t[0], m_Bound, m_Animated, m_Mask);
        EXPECT_EQ(m_Mask, row.mask) << row.attributes[0];
        ASSERT_EQ(m_Animated.size(), 1u);
        EXPECT_EQ(m_Animated[0], t[1]);
    }
}

TEST_F(CurveBindingCacheTest, ARectTransformFieldFlagsOnlyAfterAChannelInBucketOrder)
{
    InitializeAnimationModule();
    RectTransform::InitializeClass();
    Transform& root = MakeTransform("Root");
    // The panel is put together by hand because it needs a RectTransform where MakeTransform
    // supplies a Transform.
    GameObject* panelObject = static_cast<GameObject*>(CreateObjectOfType(GameObject::GetClassTypeRecord()));
    m_Objects.push_back(panelObject);
    panelObject->Reset();
    panelObject->SetName("Panel");
    RectTransform* panel = static_cast<RectTransform*>(CreateObjectOfType(RectTransform::GetClassTypeRecord()));
    m_Objects.push_back(panel);
    panel->Reset();
    panelObject->AppendComponent(*panel);
    ASSERT_TRUE(panel->SetParent(&root, 0));

    // Position curves on differently named siblings: the panel is flagged exactly when the
    // sibling's key lies in an earlier bucket (first probe: the hash's low 12 bits).
    const char* siblings[] = {"A", "B", "C", "D", "E", "F", "G", "H"};
    int flaggedCount = 0;
    for (const char* name : siblings)
    {
        Transform& sibling = MakeTransform(name);
        ASSERT_TRUE(sibling.SetParent(&root, 0));
        // Siblings from earlier rounds stay under the root, but with a new cache they have no
        // curve and are not listed as animated.
        CurveBindingCache cache;
        const CurveID anchor = Key("Panel", RectTransform::GetClassTypeRecord(), "m_AnchorMin.x");
        const CurveID position = Key(name, Transform::GetClassTypeRecord(), "m_LocalPosition");
        // The anchor is added first, so it has index 0 whichever bucket it lands in. Insertion
        // order fixes the indices, while bucket order decides whether the panel is flagged.
        cache.GetOrAddIndex(anchor);
        cache.GetOrAddIndex(position);
        BindAllCurves(GetTypeTreeCache(), cache, root, m_Bound, m_Animated, m_Mask);
        ASSERT_EQ(m_Bound[0].kind, uint32_t(kBindFloat)) << "the anchor binds through the registry";
        // With 4096 buckets, masking by 4095 gives the first bucket probed. If both keys started
        // in the same bucket this would be false, because the anchor was inserted first and
        // already holds it.
        const bool positionFirst = (position.hash & 4095u) < (anchor.hash & 4095u);
        const bool panelFlagged = std::find(m_Animated.begin(), m_Animated.end(), panel) != m_Animated.end();
        EXPECT_EQ(panelFlagged, positionFirst) << name;
        flaggedCount += panelFlagged ? 1 : 0;
    }
    // Only a count strictly between 0 and 8 proves that both orders occurred; otherwise the
    // comparison in the loop would have tested one case eight times.
    EXPECT_GT(flaggedCount, 0) << "the names cover both orders";
    EXPECT_LT(flaggedCount, 8) << "the names cover both orders";
    // The objects go before the class and the module they rely on are cleaned up, and the list is
    // emptied so that the fixture's teardown does not meet them again.
    DestroyObjectsMadeForTest(m_Objects);
    m_Objects.clear();
    RectTransform::CleanupClass();
    CleanupAnimationModule();
}
