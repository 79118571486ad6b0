// Binding legacy curves below a root: paths, the transform and active-state names, fields found
// through the type tree (kept per class of the bound object), the material attribute grammar, and
// the value accessors' change reports.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Animation/Binding/BoundCurve.h"
#include "Runtime/Animation/Binding/CurveBinding.h"
#include "Runtime/Animation/Binding/TypeTreeCache.h"
#include "Runtime/Animation/Hierarchy/Tests/SkeletonFixture.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/RectTransform/RectTransform.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"

namespace
{
// One attribute string with everything the parser should give for it. In rows where parses is
// false the later columns are fillers: the loop moves on after checking the cleared outputs, so
// their null property never reaches PropertyNameToId.
struct MaterialGrammarRow
{
    const char* attribute;
    bool parses;
    uint32_t kind;
    int32_t component;
    // The number from the leading bracket, or 0 without one. The parser hands it back through its
    // address output, so that pointer holds a small integer and must not be dereferenced.
    intptr_t slot;
    const char* property;
};

// Colour letters r, g, b, a and vector letters such as x and w share the components 0 to 3, while
// a scale-offset name counts sx, sy, ox, oy as 0 to 3. Letters are matched exactly, so "R", "red",
// a digit or nothing after the dot is refused. The bracket number is read leniently: "[ 7x]" still
// gives slot 7.
const MaterialGrammarRow kMaterialGrammar[] = {
    {"_Color", true, kBindMaterialFloat, 0, 0, "_Color"},
    {"[2]._Color.r", true, kBindMaterialVectorComponent, 0, 2, "_Color"},
    {"_Color.g", true, kBindMaterialVectorComponent, 1, 0, "_Color"},
    {"_Color.b", true, kBindMaterialVectorComponent, 2, 0, "_Color"},
    {"_Color.a", true, kBindMaterialVectorComponent, 3, 0, "_Color"},
    {"_Dir.x", true, kBindMaterialVectorComponent, 0, 0, "_Dir"},
    {"_Dir.w", true, kBindMaterialVectorComponent, 3, 0, "_Dir"},
    {"_Color.red", false, kBindUnbound, 0, 0, nullptr},
    {"_Color.R", false, kBindUnbound, 0, 0, nullptr},
    {"_Color.1", false, kBindUnbound, 0, 0, nullptr},
    {"_Color.", false, kBindUnbound, 0, 0, nullptr},
    {"_MainTex_ST.oy", true, kBindMaterialScaleOffsetComponent, 3, 0, "_MainTex_ST"},
    {"_MainTex_ST.ox", true, kBindMaterialScaleOffsetComponent, 2, 0, "_MainTex_ST"},
    {"_MainTex_ST.sx", true, kBindMaterialScaleOffsetComponent, 0, 0, "_MainTex_ST"},
    {"_MainTex_ST.sy", true, kBindMaterialScaleOffsetComponent, 1, 0, "_MainTex_ST"},
    {"[-1]._Glow", true, kBindMaterialFloat, 0, -1, "_Glow"},
    {"[ 7x]._Glow", true, kBindMaterialFloat, 0, 7, "_Glow"},
};
} // namespace

TEST(MaterialAttributeGrammar, EachFormGivesItsKindComponentAndSlot)
{
    for (const MaterialGrammarRow& row : kMaterialGrammar)
    {
        // 99 is no slot in the table, so a parser that forgot to write the address would fail the
        // row instead of passing by luck.
        void* address = reinterpret_cast<void*>(intptr_t(99));
        uint32_t kind = 99;
        EXPECT_EQ(ParseMaterialAttribute(row.attribute, address, kind), row.parses) << row.attribute;
        if (!row.parses)
        {
            // A refused component clears both outputs, so a stale address or kind can't outlive
            // the failed parse.
            EXPECT_EQ(kind, uint32_t(kBindUnbound)) << row.attribute;
            EXPECT_EQ(address, nullptr) << row.attribute;
            continue;
        }
        // On success the kind is a packed word holding the kind proper, the component and the
        // property ID, so each part is taken out by its own helper before it is compared.
        EXPECT_EQ(MaterialKindOf(kind), row.kind) << row.attribute;
        EXPECT_EQ(MaterialComponentOf(kind), row.component) << row.attribute;
        // Only the low 24 bits of the property ID fit in the packed word, so the expected ID is
        // masked the same way.
        EXPECT_EQ(MaterialPropertyOf(kind), PropertyNameToId(row.property) & 0xFFFFFF) << row.attribute;
        EXPECT_EQ(reinterpret_cast<intptr_t>(address), row.slot) << row.attribute;
    }
}

// "[2]_Color" fails like "_Color.red" does, but here nothing is written. A caller therefore has to
// go by the return value, or set the outputs beforehand, since the kind may still be what it held
// before the call.
TEST(MaterialAttributeGrammar, ABracketWithoutADotLeavesBothOutputsAlone)
{
    void* address = reinterpret_cast<void*>(intptr_t(99));
    uint32_t kind = 77;
    EXPECT_FALSE(ParseMaterialAttribute("[2]_Color", address, kind));
    EXPECT_EQ(kind, 77u);
    EXPECT_EQ(address, reinterpret_cast<void*>(intptr_t(99)));
}

// The test is on magnitude with a strict comparison: -0.002 is set, 0.0005 and exactly 0.001 are
// not. A change is judged on the resulting bool, so going from -0.002 to 1.0 reports nothing
// because the byte is 1 both times.
TEST(BoundCurveValues, ABoolCountsAsSetOutsideTheThresholdAndReportsOnlyChanges)
{
    uint8_t flag = 0;
    BoundCurve curve;
    curve.kind = kBindBool;
    // With a plain kind the accessors work straight on this address; neither a target object nor a
    // handler is needed.
    curve.targetAddress = &flag;
    EXPECT_FALSE(curve.SetFloatValue(0.0005f)) << "inside the threshold: still false";
    EXPECT_EQ(flag, 0);
    EXPECT_TRUE(curve.SetFloatValue(-0.002f));
    EXPECT_EQ(flag, 1);
    EXPECT_FALSE(curve.SetFloatValue(1.0f)) << "already set";
    EXPECT_FLOAT_EQ(curve.GetFloatValue(), 1.0f);
    EXPECT_TRUE(curve.SetFloatValue(0.001f)) << "the threshold itself is not above it";
    EXPECT_FLOAT_EQ(curve.GetFloatValue(), 0.0f);
}

// A repeated 2.5 compares equal to the stored value and reports no change. NaN is unequal even to
// itself, so writing it over a stored NaN still counts as a change, and a caller that reacts to
// changes will react at each such write.
TEST(BoundCurveValues, AFloatReportsAChangeOnceAndNaNAlways)
{
    float field = 0.0f;
    BoundCurve curve;
    curve.kind = kBindFloat;
    curve.targetAddress = &field;
    EXPECT_TRUE(curve.SetFloatValue(2.5f));
    EXPECT_FALSE(curve.SetFloatValue(2.5f));
    EXPECT_FLOAT_EQ(curve.GetFloatValue(), 2.5f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(curve.SetFloatValue(nan));
    EXPECT_TRUE(curve.SetFloatValue(nan));
    EXPECT_TRUE(std::isnan(field));
}

TEST(BoundCurveValues, AKindThatNeedsAHandlerDoesNothingWithoutOne)
{
    BoundCurve curve;
    // Only the kind is filled in, with no handler and no address. Each accessor then has to give
    // its neutral answer, 0 or false, without following a pointer.
    curve.kind = 25;
    EXPECT_FALSE(curve.SetFloatValue(3.0f));
    EXPECT_FLOAT_EQ(curve.GetFloatValue(), 0.0f);
    EXPECT_EQ(curve.GetPPtrValue(), 0);
    EXPECT_FALSE(curve.SetPPtrValue(12));
}

// Adds the RectTransform class to the hierarchy fixture, since one test binds a curve on a derived
// transform.
class CurveBindingTest : public AnimationHierarchyTest
{
protected:
    void SetUp() override
    {
        AnimationHierarchyTest::SetUp();
        RectTransform::InitializeClass();
    }
    void TearDown() override
    {
        // Objects go before the class they belong to: m_Objects may hold a RectTransform, so it is
        // emptied before CleanupClass, and the base fixture is torn down last, in the reverse
        // order of SetUp.
        DestroyObjectsMadeForTest(m_Objects);
        m_Objects.clear();
        RectTransform::CleanupClass();
        AnimationHierarchyTest::TearDown();
    }

    // An empty path stands for the root given to BindCurve. Otherwise the path lists child names
    // from below that root, without the root's own name.
    CurveID Curve(const char* path, const TypeRecord* type, const char* attribute)
    {
        CurveID curve;
        curve.path = path;
        curve.type = type;
        curve.attribute = attribute;
        return curve;
    }

    // Filled by BindCurve as fields are looked up. The framework makes a new fixture object for
    // each test, so the counts checked below start from an empty cache.
    TypeTreeCache m_Cache;
};

TEST_F(CurveBindingTest, PathsNameTheRootAChildsChildOrNothing)
{
    // Root/Hips/Spine and a second "Spine" directly under the root.
    const std::vector<Transform*> t = MakeTree({{"Root", -1}, {"Hips", 0}, {"Spine", 1}, {"Spine", 0}});
    LegacyBoundCurve root;
    ASSERT_TRUE(BindCurve(m_Cache, Curve("", Transform::GetClassTypeRecord(), "m_LocalPosition"), root, *t[0]));
    EXPECT_EQ(root.targetObject, t[0]);
    EXPECT_EQ(root.kind, uint32_t(kBindTransformPosition));
    EXPECT_EQ(root.targetInstanceID, t[0]->GetInstanceID());
    EXPECT_EQ(root.handler, nullptr);

    LegacyBoundCurve deep;
    // Must reach t[2], the Spine under Hips, and not t[3], the Spine directly below the root. A
    // search by the last name alone could return either.
    ASSERT_TRUE(BindCurve(m_Cache, Curve("Hips/Spine", Transform::GetClassTypeRecord(), "m_LocalEuler"), deep, *t[0]));
    EXPECT_EQ(deep.targetObject, t[2]);
    EXPECT_EQ(deep.kind, uint32_t(kBindTransformEuler));

    LegacyBoundCurve missing;
    // Hips exists but has no Neck. A path that matches only in part must not bind to the last
    // transform it reached.
    EXPECT_FALSE(BindCurve(m_Cache, Curve("Hips/Neck", Transform::GetClassTypeRecord(), "m_LocalScale"), missing, *t[0]));
    EXPECT_EQ(missing.kind, uint32_t(kBindUnbound));
    EXPECT_EQ(missing.targetObject, nullptr);
}

// The four names are compared whole. "m_LocalPosition.x" is none of them, so it goes on to the
// type tree and binds as a plain float, whereas "m_LocalPositionX" matches neither a special name
// nor a field.
TEST_F(CurveBindingTest, TheFourTransformNamesAreWholeNames)
{
    Transform& root = MakeTransform("Root");
    const struct
    {
        const char* attribute;
        uint32_t kind;
    } rows[] = {{"m_LocalPosition", kBindTransformPosition}, {"m_LocalRotation", kBindTransformRotation},
        {"m_LocalScale", kBindTransformScale}, {"m_LocalEuler", kBindTransformEuler}, {"m_LocalPosition.x", kBindFloat},
        {"m_LocalScale.z", kBindFloat}, {"m_LocalPositionX", kBindUnbound}, {"m_Children", kBindUnbound}};
    for (const auto& row : rows)
    {
        LegacyBoundCurve bound;
        // The return value and the kind have to agree: true exactly when the kind is something
        // other than unbound.
        EXPECT_EQ(BindCurve(m_Cache, Curve("", Transform::GetClassTypeRecord(), row.attribute), bound, root),
            row.kind != kBindUnbound)
            << row.attribute;
        EXPECT_EQ(bound.kind, row.kind) << row.attribute;
    }
}

TEST_F(CurveBindingTest, APositionComponentIsWrittenThroughTheTypeTreeIntoTheTransform)
{
    const std::vector<Transform*> t = MakeTree({{"Root", -1}, {"Hips", 0}});
    LegacyBoundCurve bound;
    ASSERT_TRUE(BindCurve(m_Cache, Curve("Hips", Transform::GetClassTypeRecord(), "m_LocalPosition.y"), bound, *t[0]));
    ASSERT_EQ(bound.kind, uint32_t(kBindFloat));
    // The point of the test is a write that lands in the hierarchy, so a transform without one
    // would make the later checks meaningless.
    ASSERT_NE(t[1]->GetHierarchy(), nullptr);
    // Three different values, so that reading or overwriting the wrong component shows up.
    t[1]->WriteLocalPosition(Vector3f(1.0f, 2.0f, 3.0f), 0);
    const BoundCurve& accessor = bound;
    EXPECT_FLOAT_EQ(accessor.GetFloatValue(), 2.0f) << "read from the hierarchy, not the serialized copy";
    EXPECT_TRUE(accessor.SetFloatValue(4.25f));
    EXPECT_FALSE(accessor.SetFloatValue(4.25f));
    // The position is read back only after this call, so the test says nothing about what the
    // transform returns between SetFloatValue and NotifyWritten.
    bound.NotifyWritten();
    EXPECT_EQ(t[1]->GetLocalPosition(), Vector3f(1.0f, 4.25f, 3.0f)) << "the other components are kept";
    EXPECT_FLOAT_EQ(t[1]->GetLocalPositionCopy().y, 4.25f);

    // A second transform finds the class's tree in the cache.
    EXPECT_EQ(m_Cache.GetCount(), 1u);
    LegacyBoundCurve other;
    ASSERT_TRUE(BindCurve(m_Cache, Curve("", Transform::GetClassTypeRecord(), "m_LocalScale.x"), other, *t[0]));
    EXPECT_EQ(m_Cache.GetCount(), 1u);
    // The bound address lies in the transform's serialized copy, although the accessor above read
    // its value from the hierarchy. Reading this address directly would therefore bypass what
    // GetFloatValue does.
    EXPECT_EQ(other.targetAddress, static_cast<const void*>(&t[0]->GetLocalScaleCopy().x));
}

TEST_F(CurveBindingTest, ADerivedTransformBoundFirstLendsNoLayoutToAPlainOne)
{
    // The RectTransform is bound first, for a Transform curve on one of its own fields.
    GameObject* uiObject = static_cast<GameObject*>(CreateObjectOfType(GameObject::GetClassTypeRecord()));
    m_Objects.push_back(uiObject);
    uiObject->Reset();
    RectTransform* rect = static_cast<RectTransform*>(CreateObjectOfType(RectTransform::GetClassTypeRecord()));
    m_Objects.push_back(rect);
    rect->Reset();
    uiObject->AppendComponent(*rect);
    LegacyBoundCurve onRect;
    // The curve names Transform, but the object found is a RectTransform, and the field is looked
    // up in the tree of the object's own class.
    ASSERT_TRUE(BindCurve(m_Cache, Curve("", Transform::GetClassTypeRecord(), "m_AnchorMin.x"), onRect, *rect));
    EXPECT_EQ(onRect.targetAddress, static_cast<const void*>(&rect->GetAnchorMin().x));

    // A plain Transform has no such field: it stays unbound rather than pointing past its record.
    Transform& plain = MakeTransform("Plain");
    LegacyBoundCurve onPlain;
    EXPECT_FALSE(BindCurve(m_Cache, Curve("", Transform::GetClassTypeRecord(), "m_AnchorMin.x"), onPlain, plain));
    EXPECT_EQ(onPlain.kind, uint32_t(kBindUnbound));
    // Both curves named Transform, yet the cache holds an entry for each actual class. A single
    // entry under the curve's type would have given the plain transform the RectTransform's
    // offsets.
    EXPECT_NE(m_Cache.Find(*Transform::GetClassTypeRecord()), nullptr);
    EXPECT_NE(m_Cache.Find(*RectTransform::GetClassTypeRecord()), nullptr);
}

TEST_F(CurveBindingTest, TheActiveStateIsWrittenThroughSetActive)
{
    const std::vector<Transform*> t = MakeTree({{"Root", -1}, {"Hips", 0}, {"Spine", 1}});
    LegacyBoundCurve bound;
    ASSERT_TRUE(BindCurve(m_Cache, Curve("Hips", GameObject::GetClassTypeRecord(), "m_IsActive"), bound, *t[0]));
    ASSERT_EQ(bound.kind, uint32_t(kBindGameObjectActive));
    GameObject* hips = t[1]->GetGameObjectPtr();
    EXPECT_EQ(bound.targetObject, hips);
    // Spine counts as active in the hierarchy only while its ancestors are active too, so all
    // three objects are activated before the curve is tried.
    for (Transform* transform : t)
        transform->GetGameObjectPtr()->Activate();
    ASSERT_TRUE(t[2]->GetGameObjectPtr()->IsActiveInHierarchy());
    const BoundCurve& accessor = bound;
    // The state does go from active to inactive here, so for this kind a false result doesn't mean
    // that nothing happened.
    EXPECT_FALSE(accessor.SetFloatValue(0.0f)) << "kind 7 never reports a change";
    EXPECT_FALSE(hips->IsSelfActive());
    EXPECT_FALSE(t[2]->GetGameObjectPtr()->IsActiveInHierarchy()) << "the child is deactivated with it";
    EXPECT_FLOAT_EQ(bound.GetFloatValue(), 0.0f);
    bound.SetFloatValue(1.0f);
    EXPECT_TRUE(t[2]->GetGameObjectPtr()->IsActiveInHierarchy());

    LegacyBoundCurve other;
    EXPECT_FALSE(BindCurve(m_Cache, Curve("Hips", GameObject::GetClassTypeRecord(), "m_Name"), other, *t[0]))
        << "a string field is not animatable";
}

TEST_F(CurveBindingTest, AMaterialCurveWithoutARendererStaysUnbound)
{
    Transform& root = MakeTransform("Root");
    LegacyBoundCurve bound;
    // "_Color.r" is a valid attribute by the grammar above, so the failure comes from the bare
    // root and not from the name.
    EXPECT_FALSE(BindCurve(m_Cache, Curve("", Material::GetClassTypeRecord(), "_Color.r"), bound, root));
    EXPECT_EQ(bound.kind, uint32_t(kBindUnbound));
}
