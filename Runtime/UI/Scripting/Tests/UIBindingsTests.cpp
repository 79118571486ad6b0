// The UI module's internal calls on the fake runtime: the assembly declares exactly the 83 bound
// names; the vertex-stream conversions with their refusals (null lists, lists of another element
// type, indices outside the streams, nothing written on refusal); the clamped material counts;
// the answers kept as they are (isMask, the integer grid size, the shared default material); the
// root camera of a nested canvas; and destroyed receivers.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedAssemblyList.h"
#include "Runtime/Mono/Tests/DeclaredInternalCalls.h"
#include "Runtime/Text/Layout/UIVertex.h"
#include "Runtime/Text/Scripting/TextRenderingScriptingClasses.h"
#include "Runtime/UI/Components/Tests/CanvasTestScene.h"
#include "Runtime/UI/Module/UIModule.h"
#include "Runtime/UI/Scripting/UIScriptingClasses.h"

namespace
{
using Obj = ScriptingObjectPtr;

// The map finds a function by name but keeps only the last one bound; the multiset beside it keeps
// every registration, so a name bound twice shows up as a count of 2.
std::map<std::string, const void*> s_Bound;
std::multiset<std::string> s_BoundNames;

void CollectBinding(const char* fullName, const void* function)
{
    s_Bound[fullName] = function;
    s_BoundNames.insert(fullName);
}

// Fills both containers once per process. Without the early return, a second test would register
// everything again and every name in the multiset would count double.
void CollectAllBindings()
{
    if (!s_Bound.empty())
        return;
    // While this scope lives, registrations go to CollectBinding, so it has to be open before
    // RegisterUIScriptBindings is called.
    InternalCallSinkScope scope(&CollectBinding);
    RegisterUIScriptBindings();
}

// Looks up an internal call by its full name, for example
// QueltEngine.CanvasRenderer::get_materialCount, and casts it to the signature the test gives.
// Nothing checks that signature against the real function, so it must match the binding's
// parameters and return type exactly. An unknown name records a failure and yields null.
template<class Signature>
Signature* Bound(const char* managedClass, const char* member)
{
    CollectAllBindings();
    const auto found = s_Bound.find(std::string("QueltEngine.") + managedClass + "::" + member);
    EXPECT_NE(found, s_Bound.end()) << managedClass << "::" << member;
    return found != s_Bound.end() ? reinterpret_cast<Signature*>(const_cast<void*>(found->second)) : nullptr;
}

using SplitFunction = void(Obj, Obj, Obj, Obj, Obj, Obj, Obj, Obj, Obj);
using CreateFunction = void(Obj, Obj, Obj, Obj, Obj, Obj, Obj, Obj, Obj, Obj);

// Puts a fresh fake scripting runtime on top of the canvas test scene for each test, with helpers
// that build managed lists and reach their raw elements.
class UIBindingsTest : public CanvasTest
{
protected:
    void SetUp() override
    {
        CanvasTest::SetUp();
        m_Fake = std::make_unique<FakeScriptingRuntime>();
        // The module assemblies' classes live in the fake's one engine image.
        RegisterManagedAssemblyImage(kTextRenderingModuleAssemblyName, FindManagedAssemblyImage(kCoreModuleAssemblyName));
        RegisterManagedAssemblyImage(kUIModuleAssemblyName, FindManagedAssemblyImage(kCoreModuleAssemblyName));
        m_Fake->EngineClass("UIVertex");
        // The class tables are emptied before and after each test, because every test has its own
        // fake runtime and classes taken from an earlier one must not be used with it.
        ClearTextRenderingModuleClasses();
        ClearUIScriptingClasses();
    }
    void TearDown() override
    {
        ClearTextRenderingModuleClasses();
        ClearUIScriptingClasses();
        // The fake goes after the class tables are cleared and before the scene's own teardown,
        // the reverse of SetUp.
        m_Fake.reset();
        CanvasTest::TearDown();
    }
    ScriptingClassPtr Element(const char* name) { return m_Fake->EngineClass(name); }
    // The element size is in bytes and has to agree with the named type, as Items later steps
    // through the same memory with a C++ type.
    Obj List(const char* element, int32_t elementSize, int32_t size)
    {
        return m_Fake->NewList(Element(element), elementSize, size, size);
    }
    template<class T>
    T* Items(Obj list)
    {
        // Elements begin 32 bytes past the pointer that ListItems returns. T is not checked
        // against the list's element type.
        return reinterpret_cast<T*>(reinterpret_cast<char*>(m_Fake->ListItems(list)) + 32);
    }
    // The eight stream lists of `count` elements each.
    struct Streams
    {
        Obj lists[8];
    };
    Streams MakeStreams(int32_t count)
    {
        // The order is the argument order of the create and split calls: positions, colours, four
        // Vector2 streams starting with uv0, normals, tangents. The tests pick streams by these
        // indices, for example 6 for normals.
        return Streams {{List("Vector3", 12, count), List("Color32", 4, count), List("Vector2", 8, count), List("Vector2", 8, count),
            List("Vector2", 8, count), List("Vector2", 8, count), List("Vector3", 12, count), List("Vector4", 16, count)}};
    }
    Obj IntList(int32_t count) { return m_Fake->NewList(m_Fake->Class("System", "Int32"), 4, count, count); }

    std::unique_ptr<FakeScriptingRuntime> m_Fake;
};
} // namespace

// Compares the names in both directions, so a missing binding and a leftover one are each reported
// by name.
TEST(UIAssemblyDeclarations, EveryExternIsBoundEveryBoundNameDeclaredAndNoNameTwice)
{
    CollectAllBindings();
    std::string failure;
    const std::multiset<std::string> declared = DeclaredInternalCalls(kUIModuleAssemblyName, &failure);
    // Stops here if the declarations could not be read, since an incomplete set would make the
    // comparisons below meaningless.
    ASSERT_TRUE(failure.empty()) << failure;
    for (const std::string& name : declared)
    {
        EXPECT_EQ(s_BoundNames.count(name), 1u) << "declared but not bound once: " << name;
        EXPECT_EQ(declared.count(name), 1u) << "declared by more than one extern: " << name;
    }
    for (const std::string& name : s_BoundNames)
        EXPECT_EQ(declared.count(name), 1u) << "bound but not declared: " << name;
    // CanvasRenderer's 31, CanvasGroup's 8, Canvas's 38, the profiler API's 3, RectTransformUtility's 3.
    EXPECT_EQ(s_BoundNames.size(), 83u);
}

// Checks the joining of eight streams and an index list into one vertex list, then each way the
// call refuses its input.
TEST_F(UIBindingsTest, CreatingAVertexStreamDuplicatesSharedVertices)
{
    auto* create = Bound<CreateFunction>("CanvasRenderer", "CreateUIVertexStreamInternal");
    ASSERT_NE(create, nullptr);
    Streams streams = MakeStreams(4);
    for (int32_t i = 0; i < 4; ++i)
        Items<Vector3f>(streams.lists[0])[i] = Vector3f(float(i), 0.0f, 0.0f);
    Obj indices = IntList(6);
    // Two triangles over four vertices: 0 and 2 are used twice, so six vertices come out, with x
    // running 0, 1, 2, 2, 3, 0.
    const int32_t quad[6] = {0, 1, 2, 2, 3, 0};
    std::memcpy(Items<int32_t>(indices), quad, sizeof(quad));
    Obj vertices = List("UIVertex", 76, 0);
    const int32_t version = m_Fake->ListVersion(vertices);
    create(vertices, streams.lists[0], streams.lists[1], streams.lists[2], streams.lists[3], streams.lists[4], streams.lists[5],
        streams.lists[6], streams.lists[7], indices);
    ASSERT_EQ(m_Fake->ListSize(vertices), 6);
    // A managed list's version tells its enumerators that the content changed, so filling the list
    // natively has to move it as well.
    EXPECT_NE(m_Fake->ListVersion(vertices), version);
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(Items<UIVertex>(vertices)[i].position.x, float(quad[i])) << i;

    // Refusals write nothing: an index past the shortest stream, a negative one, a null list, a
    // list of another element type.
    struct Row
    {
        const char* what;
        // For the two list fields -1 means no change, and rows about a list use index 0, which is
        // valid, so each row has exactly one thing wrong.
        int32_t badIndex;
        int32_t nullList;
        int32_t wrongList;
        const char* className;
    };
    // With four elements per stream the valid indices are 0 to 3, so 4 is the first one past the
    // end.
    for (const Row& row : {Row {"index past the streams", 4, -1, -1, "ArgumentOutOfRangeException"},
             Row {"negative index", -1, -1, -1, "ArgumentOutOfRangeException"},
             Row {"null positions", 0, 0, -1, "ArgumentNullException"}, Row {"null tangents", 0, 7, -1, "ArgumentNullException"},
             Row {"colours of floats", 0, -1, 1, "ArgumentException"}})
    {
        SCOPED_TRACE(row.what);
        Streams used = MakeStreams(4);
        if (row.nullList >= 0)
            used.lists[row.nullList] = nullptr;
        if (row.wrongList >= 0)
            used.lists[row.wrongList] = List("Vector4", 16, 4);
        Obj badIndices = IntList(3);
        // The bad index sits in the last of three places, so a call that added vertices before
        // reaching it would fail the size check below.
        Items<int32_t>(badIndices)[2] = row.badIndex;
        Obj target = List("UIVertex", 76, 0);
        const std::optional<FakeManagedException> raised = CatchManaged([&] {
            create(target, used.lists[0], used.lists[1], used.lists[2], used.lists[3], used.lists[4], used.lists[5], used.lists[6],
                used.lists[7], badIndices);
        });
        ASSERT_TRUE(raised.has_value());
        EXPECT_EQ(raised->className, row.className);
        EXPECT_EQ(m_Fake->ListSize(target), 0) << "nothing written";
    }
    // A shorter stream bounds the indices too.
    Streams shortUv = MakeStreams(4);
    // Only stream 5 is cut to two elements, so index 2 of the quad is already out of range
    // although the other seven streams still hold it.
    shortUv.lists[5] = List("Vector2", 8, 2);
    Obj target = List("UIVertex", 76, 0);
    EXPECT_EQ(CatchManaged([&] {
        create(target, shortUv.lists[0], shortUv.lists[1], shortUv.lists[2], shortUv.lists[3], shortUv.lists[4], shortUv.lists[5],
            shortUv.lists[6], shortUv.lists[7], indices);
    })->className, "ArgumentOutOfRangeException");
}

// The reverse direction: one vertex list is split into eight streams, and the index list simply
// numbers the vertices.
TEST_F(UIBindingsTest, SplittingGivesStreamsAndIndicesZeroToN)
{
    auto* split = Bound<SplitFunction>("CanvasRenderer", "SplitUIVertexStreamsInternal");
    auto* splitIndices = Bound<void(Obj, Obj)>("CanvasRenderer", "SplitIndicesStreamsInternal");
    ASSERT_TRUE(split != nullptr && splitIndices != nullptr);
    Obj vertices = List("UIVertex", 76, 3);
    for (int32_t i = 0; i < 3; ++i)
    {
        Items<UIVertex>(vertices)[i] = UIVertex();
        // Only uv0 differs between the vertices, so x equal to 2 in the third element shows that
        // the order was kept.
        Items<UIVertex>(vertices)[i].uv0 = Vector2f(float(i), 1.0f);
    }
    // The target lists start empty, so the call itself has to bring all eight to the vertex count.
    Streams streams = MakeStreams(0);
    split(vertices, streams.lists[0], streams.lists[1], streams.lists[2], streams.lists[3], streams.lists[4], streams.lists[5],
        streams.lists[6], streams.lists[7]);
    for (Obj list : streams.lists)
        EXPECT_EQ(m_Fake->ListSize(list), 3);
    EXPECT_EQ(Items<Vector2f>(streams.lists[2])[2].x, 2.0f);
    // The normal was never set here, so this is the value a default UIVertex carries.
    EXPECT_EQ(Items<Vector3f>(streams.lists[6])[0].z, -1.0f) << "the vertex's normal";

    Obj indices = IntList(0);
    splitIndices(vertices, indices);
    ASSERT_EQ(m_Fake->ListSize(indices), 3);
    EXPECT_EQ(Items<int32_t>(indices)[0], 0);
    EXPECT_EQ(Items<int32_t>(indices)[1], 1);
    EXPECT_EQ(Items<int32_t>(indices)[2], 2);
    // Either list being null is refused, source or target.
    EXPECT_EQ(CatchManaged([&] { splitIndices(vertices, nullptr); })->className, "ArgumentNullException");
    EXPECT_EQ(CatchManaged([&] { splitIndices(nullptr, indices); })->className, "ArgumentNullException");
}

TEST_F(UIBindingsTest, RendererCallsClampCountsAndKeepTheirFixedAnswers)
{
    // The third argument gives a node its canvas and the fourth its renderer, so the renderer here
    // sits below the root's canvas.
    GameObject& root = MakeNode("root", nullptr, true);
    GameObject& node = MakeNode("node", &root, false, true);
    Obj renderer = m_Fake->WrapperOf(RendererOf(node));
    auto* setCount = Bound<void(Obj, int32_t)>("CanvasRenderer", "set_materialCount");
    auto* getCount = Bound<int32_t(Obj)>("CanvasRenderer", "get_materialCount");
    auto* setPopCount = Bound<void(Obj, int32_t)>("CanvasRenderer", "set_popMaterialCount");
    auto* getPopCount = Bound<int32_t(Obj)>("CanvasRenderer", "get_popMaterialCount");
    auto* getMask = Bound<bool(Obj)>("CanvasRenderer", "get_isMask");
    auto* setMask = Bound<void(Obj, uint8_t)>("CanvasRenderer", "set_isMask");
    // Set to 3 first, so the 0 read back comes from clamping -5 and not from an untouched default.
    setCount(renderer, 3);
    setCount(renderer, -5);
    EXPECT_EQ(getCount(renderer), 0) << "a negative count is 0";
    // The smallest possible integer has no positive counterpart, which makes it the extreme case
    // for the clamp.
    setPopCount(renderer, INT32_MIN);
    EXPECT_EQ(getPopCount(renderer), 0);
    // The setter is accepted without an exception, yet the getter still answers false.
    setMask(renderer, 1);
    EXPECT_FALSE(getMask(renderer)) << "masking is not part of the renderer";

    Obj canvas = m_Fake->WrapperOf(CanvasOf(root));
    auto* setGrid = Bound<void(Obj, float)>("Canvas", "set_normalizedSortingGridSize");
    auto* getGridInt = Bound<int32_t(Obj)>("Canvas", "get_sortingGridNormalizedSize");
    auto* setGridInt = Bound<void(Obj, int32_t)>("Canvas", "set_sortingGridNormalizedSize");
    auto* getGrid = Bound<float(Obj)>("Canvas", "get_normalizedSortingGridSize");
    setGrid(canvas, 0.75f);
    EXPECT_EQ(getGridInt(canvas), 0) << "the integer form truncates 0.75";
    // The integer setter and the float getter share one value, so the clamp to 1.0 is visible
    // through the other form.
    setGridInt(canvas, 2);
    EXPECT_EQ(getGrid(canvas), 1.0f) << "2.0 clamped to the range";

    auto* defaultMaterial = Bound<Obj()>("Canvas", "GetDefaultCanvasMaterial");
    auto* textMaterial = Bound<Obj()>("Canvas", "GetDefaultCanvasTextMaterial");
    // Compares the managed objects themselves: both calls must hand out the same wrapper, not two
    // equal materials.
    EXPECT_EQ(defaultMaterial(), textMaterial());

    // Destroyed receivers raise NullReferenceException.
    Obj destroyed = m_Fake->DestroyedWrapper(Element("CanvasRenderer"));
    EXPECT_EQ(CatchManaged([&] { getCount(destroyed); })->className, "NullReferenceException");
    EXPECT_EQ(CatchManaged([&] { getGrid(m_Fake->DestroyedWrapper(Element("Canvas"))); })->className, "NullReferenceException");
    // A plain null receiver raises the same exception as a wrapper whose native object is gone.
    EXPECT_EQ(CatchManaged([&] { Bound<float(Obj)>("CanvasGroup", "get_alpha")(nullptr); })->className, "NullReferenceException");
}

// The camera is set on the root only, so the child can report it only by asking its root.
TEST_F(UIBindingsTest, ANestedCanvasReportsItsRootsCameraAndRoot)
{
    Camera& camera = MakeCamera("camera");
    GameObject& root = MakeNode("root", nullptr, true);
    GameObject& child = MakeNode("child", &root, true);
    Obj rootWrapper = m_Fake->WrapperOf(CanvasOf(root));
    Obj childWrapper = m_Fake->WrapperOf(CanvasOf(child));
    Bound<void(Obj, Obj)>("Canvas", "set_worldCamera")(rootWrapper, m_Fake->WrapperOf(camera));
    // Equality here is wrapper identity, so it relies on one native object having one managed
    // wrapper.
    EXPECT_EQ(Bound<Obj(Obj)>("Canvas", "get_worldCamera")(childWrapper), m_Fake->WrapperOf(camera));
    EXPECT_EQ(Bound<Obj(Obj)>("Canvas", "get_rootCanvas")(childWrapper), rootWrapper);
    EXPECT_FALSE(Bound<bool(Obj)>("Canvas", "get_isRootCanvas")(childWrapper));
    EXPECT_TRUE(Bound<bool(Obj)>("Canvas", "get_isRootCanvas")(rootWrapper));
}
