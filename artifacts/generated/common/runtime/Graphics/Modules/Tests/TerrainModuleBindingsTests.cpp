// The terrain module's internal calls on the scripting layer's test runtime, called through the
// terrain module assembly's own members as scripts call them: the limits, height and alphamap rectangles refused before anything is read or written (the receiver
// checked after the rectangle's own form), tree instance edits, prototype arrays with null
// elements, prototype records both ways, the terrain settings that convert their values, and a
// tree's SpeedTree wind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/Graphics/Modules/TerrainBindings.h"
#include "artifacts/generated/common/runtime/Graphics/Modules/TerrainScriptingClasses.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClassMaps.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Terrain/Component/Terrain.h"
#include "Runtime/Terrain/Manager/TerrainManager.h"
#include "Runtime/Terrain/TerrainData/TerrainData.h"
#include "Runtime/Terrain/Trees/Tree.h"
#include "Runtime/Terrain/Trees/TreeDatabase.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindAsset.h"

namespace
{
// What a managed call answered: its result and the exception it raised, by class and message.
struct TerrainAnswer
{
    // Stays null when the method is not found, so a result must be checked, or known to exist,
    // before it is unboxed.
    ScriptingObjectPtr result = nullptr;
    std::string exceptionClass;
    std::string exceptionMessage;
};

// Tests create assets and GameObjects through MakeAsset and MakeTerrain, which record them for
// TearDown, and reach the bindings through Call, which turns a managed exception into data that
// can be compared.
class TerrainScriptTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureTestManagedRuntime());
        // The player registers the module's calls when the runtime starts; the test runtime
        // starts without the module, so they join it once here.
        static const bool registered = [] {
            RegisterTerrainInternalCalls();
            return true;
        }();
        ASSERT_TRUE(registered);
        EnsureAllClassesRegistered();
        ASSERT_TRUE(m_Scene.Start());
        RebuildScriptingClassMaps();
        // A manager that already runs is used and left running. One is started here only when
        // there is none, and the flag tells TearDown to stop just that one.
        m_OwnManager = GetTerrainManager() == nullptr;
        if (m_OwnManager)
            StartTerrainManager();
    }
    void TearDown() override
    {
        // Terrains go before the terrain data they name, and the manager stops after both. A test
        // must not destroy an object it has put in these lists, or it would be destroyed a second
        // time here.
        for (GameObject* gameObject : m_GameObjects)
            DestroyGameObject(*gameObject);
        for (TerrainData* data : m_Assets)
            DestroyObjectInstance(data);
        if (m_OwnManager)
            StopTerrainManager();
    }

    static ScriptingClassPtr TerrainClass(const char* name)
    {
        ScriptingClassPtr klass = FindScriptingClass(kTerrainModuleAssembly, kTerrainModuleNamespace, name);
        EXPECT_NE(klass, nullptr) << name;
        return klass;
    }
    // Looks the member up by name, lets fill add the arguments in the managed parameter order, and
    // invokes it. A null target selects a static call, so a missing receiver has to be tested with
    // UnboundWrapper and not with null.
    template<class Fill>
    static TerrainAnswer Call(const char* className, const char* member, ScriptingObjectPtr target, Fill fill)
    {
        TerrainAnswer answer;
        ScriptingMethodPtr method = FindScriptingClassMethod(kTerrainModuleAssembly, kTerrainModuleNamespace, className, member);
        EXPECT_NE(method, nullptr) << className << "." << member;
        // The failed expectation does not end the test, so the empty answer keeps a missing method
        // from being invoked.
        if (method == nullptr)
            return answer;
        ManagedMethodCall call;
        if (target != nullptr)
            call.InitForTarget(target, method);
        else
            call.InitForMethod(method);
        // Many calls here are meant to raise, and their exceptions go back to the test in the
        // answer instead of to the log.
        call.SetLogExceptions(false);
        fill(call);
        ScriptingObjectPtr exception = nullptr;
        answer.result = call.Invoke(&exception);
        if (exception != nullptr)
        {
            answer.exceptionClass = GetScriptingClassName(GetManagedObjectClass(exception));
            ManagedExceptionText text;
            GetManagedExceptionText(exception, text);
            // The text leads with the class: "ArgumentException: message", or the class alone.
            const std::string full = text.message.c_str();
            const std::string lead = answer.exceptionClass + ": ";
            // "ArgumentException: Cannot change the tree position." becomes "Cannot change the
            // tree position.", a text that is just the class name becomes empty, and a text with
            // some other lead is kept whole.
            answer.exceptionMessage = full.rfind(lead, 0) == 0 ? full.substr(lead.size()) : (full == answer.exceptionClass ? "" : full);
        }
        return answer;
    }
    static TerrainAnswer Call(const char* className, const char* member, ScriptingObjectPtr target)
    {
        return Call(className, member, target, [](ManagedMethodCall&) {});
    }
    // Unboxing gives the address of the value inside the box, so the type read here must be the
    // type the member returns, and the result must not be null.
    static int32_t IntOf(const TerrainAnswer& answer) { return *static_cast<int32_t*>(UnboxScriptingObject(answer.result)); }
    static float FloatOf(const TerrainAnswer& answer) { return *static_cast<float*>(UnboxScriptingObject(answer.result)); }
    // A managed array is itself an object, so the reference is reinterpreted and nothing is
    // unboxed.
    static ScriptingArrayPtr ArrayOf(const TerrainAnswer& answer) { return reinterpret_cast<ScriptingArrayPtr>(answer.result); }

    /// A terrain asset made as a script makes one, with `resolution`² samples whose heights rise
    /// with x; its wrapper.
    ScriptingObjectPtr MakeAsset(int32_t resolution)
    {
        ScriptingObjectPtr exception = nullptr;
        // Running the managed constructor is what gives the wrapper its native TerrainData, in
        // contrast to UnboundWrapper, which creates the object without constructing it.
        ScriptingObjectPtr wrapper = NewScriptingObjectConstructed(TerrainClass("TerrainData"), &exception);
        EXPECT_EQ(exception, nullptr);
        // The native pointer is taken as an Object first and then cast down to the concrete type.
        // The same two steps are used wherever a wrapper is turned back into its native object.
        auto* data = static_cast<TerrainData*>(static_cast<Object*>(GetWrapperNativePointer(wrapper)));
        EXPECT_NE(data, nullptr);
        if (data == nullptr)
            return nullptr;
        // Recorded before the remaining setup, so the asset is destroyed in TearDown even if a
        // later step fails.
        m_Assets.push_back(data);
        // The resolution has to be set before the heights, because SetHeights below writes a full
        // square of that size.
        Call("TerrainData", "set_heightmapResolution", wrapper, [&](ManagedMethodCall& call) { call.AddInt(resolution); });
        Heightmap& heightmap = data->GetHeightmap();
        std::vector<float> heights(size_t(resolution) * size_t(resolution));
        // At resolution 33 the sample at x 4, z 0 is 0.0625 and the one at x 0, z 4 is 0.004, so
        // swapped axes would show. The highest value, at x 32, z 32, is 0.532, which stays below
        // 1. The division needs a resolution of at least 2.
        for (int32_t z = 0; z < resolution; ++z)
            for (int32_t x = 0; x < resolution; ++x)
                heights[size_t(z) * size_t(resolution) + size_t(x)] = float(x) / float(resolution - 1) * 0.5f + float(z) * 0.001f;
        heightmap.SetHeights(0, 0, resolution, resolution, heights.data(), false);
        return wrapper;
    }
    static TerrainData& AssetOf(ScriptingObjectPtr wrapper)
    {
        // There is no null check, so the wrapper must be bound to a live terrain asset. Tests
        // assert on MakeAsset's result or rely on its having succeeded.
        return *static_cast<TerrainData*>(static_cast<Object*>(GetWrapperNativePointer(wrapper)));
    }
    /// A wrapper of the class bound to no native object, as a destroyed asset's.
    ScriptingObjectPtr UnboundWrapper(const char* className) { return NewScriptingObject(TerrainClass(className)); }

    /// A terrain GameObject made through the module interface as scripts make one; the terrain's
    /// wrapper.
    ScriptingObjectPtr MakeTerrain(ScriptingObjectPtr asset)
    {
        // The member is static, hence the null target, and it answers with the GameObject's
        // wrapper, not the terrain's.
        TerrainAnswer created =
            Call("Terrain", "CreateTerrainGameObject", nullptr, [&](ManagedMethodCall& call) { call.AddObject(asset); });
        EXPECT_TRUE(created.exceptionClass.empty()) << created.exceptionMessage;
        auto* gameObject = static_cast<GameObject*>(static_cast<Object*>(GetWrapperNativePointer(created.result)));
        EXPECT_NE(gameObject, nullptr);
        if (gameObject == nullptr)
            return nullptr;
        m_GameObjects.push_back(gameObject);
        // The component is found on the new GameObject by type. Its wrapper is the same managed
        // object that the terrain's own getters return, which lets a test compare references.
        return GetOrCreateManagedWrapper(FindComponentOfType(*gameObject, *Terrain::GetClassTypeRecord()));
    }
    static Terrain& TerrainOf(ScriptingObjectPtr wrapper)
    {
        return *static_cast<Terrain*>(static_cast<Object*>(GetWrapperNativePointer(wrapper)));
    }

    BehaviourTestScene m_Scene;
    // Raw pointers to what MakeAsset created. TearDown destroys these objects, so a test borrows
    // them at most.
    std::vector<TerrainData*> m_Assets;
    // Holds the terrains' GameObjects and those that tests add themselves, such as a prefab, to
    // have them destroyed in TearDown.
    std::vector<GameObject*> m_GameObjects;
    bool m_OwnManager = false;
};

TEST_F(TerrainScriptTest, TheLimitsAreTheDatabasesOwn)
{
    struct Limit
    {
        const char* member;
        int32_t value;
    };
    const Limit limits[] = {{"Internal_GetMaximumResolution", 34816}, {"Internal_GetMinimumDetailResolutionPerPatch", 8},
        {"Internal_GetMaximumDetailResolutionPerPatch", 1000}, {"Internal_GetMaximumDetailPatchCount", 10000},
        {"Internal_GetMinimumAlphamapResolution", 16}, {"Internal_GetMaximumAlphamapResolution", 2048},
        {"Internal_GetMinimumBaseMapResolution", 16}, {"Internal_GetMaximumBaseMapResolution", 2048}};
    // These members are called without a target, so no terrain asset has to exist for a script to
    // read the limits.
    for (const Limit& limit : limits)
        EXPECT_EQ(IntOf(Call("TerrainData", limit.member, nullptr)), limit.value) << limit.member;
}

// A script's asset has the heightmap it asked for, and GetHeights hands back every sample of it
// row by row; rectangles that leave the heightmap raise, a malformed one even before the receiver.
TEST_F(TerrainScriptTest, HeightRectanglesAreReadInsideTheHeightmapOnly)
{
    ScriptingObjectPtr asset = MakeAsset(33);
    ASSERT_NE(asset, nullptr);
    const Heightmap& heightmap = AssetOf(asset).GetHeightmap();
    ASSERT_EQ(IntOf(Call("TerrainData", "get_heightmapWidth", asset)), 33);
    ASSERT_EQ(IntOf(Call("TerrainData", "get_heightmapHeight", asset)), 33);
    // The arguments go in as x base, y base, width, height, where y runs along the heightmap's z
    // axis.
    const auto getHeights = [&](ScriptingObjectPtr target, int32_t x, int32_t y, int32_t w, int32_t h) {
        return Call("TerrainData", "GetHeights", target, [&](ManagedMethodCall& call) {
            call.AddInt(x);
            call.AddInt(y);
            call.AddInt(w);
            call.AddInt(h);
        });
    };
    const TerrainAnswer all = getHeights(asset, 0, 0, 33, 33);
    ASSERT_TRUE(all.exceptionClass.empty()) << all.exceptionMessage;
    ScriptingArrayPtr heights = ArrayOf(all);
    // The answer is a true two-dimensional managed array, not a flat one, so both its rank and its
    // two lengths are checked.
    ASSERT_EQ(GetScriptingArrayRank(heights), 2);
    EXPECT_EQ(GetScriptingArrayDimensionLength(heights, 0), 33);
    EXPECT_EQ(GetScriptingArrayDimensionLength(heights, 1), 33);
    const float* values = static_cast<const float*>(GetScriptingArrayElementPtr(heights, 0, sizeof(float)));
    // The managed array is row-major by z while the native samples are stored by x, so [z * 33 +
    // x] is matched with [x * 33 + z]. Raw 32766 reads as 1.0, and 16383 as 0.5. Steps of 8 and 4
    // both land on 32, so the last row and column are included.
    for (int32_t z = 0; z < 33; z += 8)
        for (int32_t x = 0; x < 33; x += 4)
            EXPECT_FLOAT_EQ(values[z * 33 + x], float(heightmap.GetRawHeights()[size_t(x) * 33 + size_t(z)]) / 32766.0f) << x << " " << z;

    struct Refused
    {
        const char* what;
        // False sends the call to a wrapper with no native asset, which shows whether the
        // rectangle or the receiver was checked first.
        bool bound;
        int32_t x, y, w, h;
        const char* exceptionClass;
    };
    // Base 1 with width 33 ends at 34, one past the 33 samples. The last two rows fix the order of
    // the checks: a negative base is refused without looking at the receiver, while a well-formed
    // 1 by 1 rectangle gets as far as the missing asset and raises for that instead.
    const Refused refused[] = {
        {"one past the far x edge", true, 1, 0, 33, 33, "ArgumentException"},
        {"one past the far z edge", true, 0, 1, 33, 33, "ArgumentException"},
        {"a negative x base", true, -1, 0, 2, 2, "ArgumentException"},
        {"a negative width", true, 4, 4, -2, 2, "ArgumentException"},
        {"a negative base on an unbound asset", false, 0, -1, 1, 1, "ArgumentException"},
        {"a rectangle on an unbound asset", false, 0, 0, 1, 1, "NullReferenceException"},
    };
    for (const Refused& c : refused)
    {
        SCOPED_TRACE(c.what);
        const TerrainAnswer answer = getHeights(c.bound ? asset : UnboundWrapper("TerrainData"), c.x, c.y, c.w, c.h);
        EXPECT_EQ(answer.exceptionClass, c.exceptionClass);
        // The fixed text belongs to the rectangle check; for the missing receiver the class alone
        // is compared.
        if (std::string(c.exceptionClass) == "ArgumentException")
        {
            EXPECT_EQ(answer.exceptionMessage, "Trying to access out-of-bounds terrain height information.");
        }
    }
}

// SetHeights writes inside the heightmap only: a rectangle past an edge and a short array are
// refused whole, with nothing written.
TEST_F(TerrainScriptTest, HeightWritesOutsideTheHeightmapOrPastTheArrayChangeNothing)
{
    ScriptingObjectPtr asset = MakeAsset(33);
    ASSERT_NE(asset, nullptr);
    const Heightmap& heightmap = AssetOf(asset).GetHeightmap();
    // A copy, not a reference, since the heightmap is modified in place and would otherwise be
    // compared with itself.
    const std::vector<int16_t> before(heightmap.GetRawHeights().begin(), heightmap.GetRawHeights().end());
    ScriptingClassPtr single = GetManagedRuntimeApi().mono_get_single_class();
    // The array is passed apart from the rectangle, so its length can disagree with width times
    // height, and the binding must check that as well.
    const auto setHeights = [&](int32_t x, int32_t y, int32_t w, int32_t h, ScriptingArrayPtr array) {
        return Call("TerrainData", "Internal_SetHeights", asset, [&](ManagedMethodCall& call) {
            call.AddInt(x);
            call.AddInt(y);
            call.AddInt(w);
            call.AddInt(h);
            call.AddObject(reinterpret_cast<ScriptingObjectPtr>(array));
        });
    };
    ScriptingArrayPtr block = NewScriptingArray2D(single, sizeof(float), 4, 4);
    // A two-dimensional managed array keeps its elements in one run, so the 16 floats can be
    // filled from the address of the first.
    for (int32_t i = 0; i < 16; ++i)
        static_cast<float*>(GetScriptingArrayElementPtr(block, 0, sizeof(float)))[i] = 1.0f;
    struct Refused
    {
        const char* what;
        int32_t x, y, w, h;
    };
    // Along z, 31 + 4 is 35 and along x, 30 + 4 is 34, both past 33. The last rectangle fits the
    // heightmap but wants 5 * 4 = 20 samples from an array of 16.
    const Refused refused[] = {
        {"into the next row past the z edge", 0, 31, 4, 4},
        {"past the x edge", 30, 0, 4, 4},
        {"a negative base", -1, 0, 4, 4},
        {"more samples than the array holds", 0, 0, 5, 4},
    };
    for (const Refused& c : refused)
    {
        SCOPED_TRACE(c.what);
        const TerrainAnswer answer = setHeights(c.x, c.y, c.w, c.h, block);
        EXPECT_EQ(answer.exceptionClass, "ArgumentException");
        EXPECT_EQ(answer.exceptionMessage, "Trying to access out-of-bounds terrain height information.");
        // The whole sample buffer is compared, so a write that began and then stopped at the bad
        // row or column would be caught, as would one that spilled into a neighbouring row.
        EXPECT_TRUE(std::equal(before.begin(), before.end(), heightmap.GetRawHeights().begin()));
    }
    // 29 + 4 is exactly 33, the furthest a 4 by 4 block can go. The corner sample at 32, 32
    // becomes 32766, the raw form of 1.0, and the sample at 28, 28, diagonally next to the block,
    // keeps its old value.
    const TerrainAnswer written = setHeights(29, 29, 4, 4, block);
    EXPECT_TRUE(written.exceptionClass.empty()) << written.exceptionMessage;
    EXPECT_EQ(heightmap.GetRawHeights()[32 * 33 + 32], 32766);
    EXPECT_EQ(heightmap.GetRawHeights()[28 * 33 + 28], before[28 * 33 + 28]);
}

// Alphamaps come as [height, width, layers], one layer per splat prototype; a negative rectangle
// raises before the receiver, and a written array of another shape is refused.
TEST_F(TerrainScriptTest, AlphamapRectanglesAndArraysAreCheckedAgainstTheLayers)
{
    ScriptingObjectPtr asset = MakeAsset(33);
    ASSERT_NE(asset, nullptr);
    ScriptingClassPtr splatClass = TerrainClass("SplatPrototype");
    // Three records with no texture set are enough, because the layer count follows the number of
    // prototypes and not their contents.
    ScriptingArrayPtr splats = NewScriptingArray(splatClass, sizeof(ScriptingObjectPtr), 3);
    for (int i = 0; i < 3; ++i)
        SetScriptingArrayElementObject(splats, i, NewScriptingObject(splatClass));
    Call("TerrainData", "set_splatPrototypes", asset, [&](ManagedMethodCall& call) { call.AddObject(reinterpret_cast<ScriptingObjectPtr>(splats)); });
    ASSERT_EQ(IntOf(Call("TerrainData", "get_alphamapLayers", asset)), 3);

    const auto getAlphamaps = [&](ScriptingObjectPtr target, int32_t x, int32_t y, int32_t w, int32_t h) {
        return Call("TerrainData", "GetAlphamaps", target, [&](ManagedMethodCall& call) {
            call.AddInt(x);
            call.AddInt(y);
            call.AddInt(w);
            call.AddInt(h);
        });
    };
    // An empty rectangle is a valid request and not an error: the answer has shape [0, 0, 3], with
    // the layer dimension kept.
    const TerrainAnswer empty = getAlphamaps(asset, 0, 0, 0, 0);
    ASSERT_TRUE(empty.exceptionClass.empty()) << empty.exceptionMessage;
    EXPECT_EQ(GetScriptingArrayRank(ArrayOf(empty)), 3);
    EXPECT_EQ(GetScriptingArrayDimensionLength(ArrayOf(empty), 0), 0);
    EXPECT_EQ(GetScriptingArrayDimensionLength(ArrayOf(empty), 2), 3);
    // The same message from the bound and the unbound asset shows that the negative base is
    // refused before the receiver is looked at.
    for (ScriptingObjectPtr target : {asset, UnboundWrapper("TerrainData")})
    {
        const TerrainAnswer refused = getAlphamaps(target, -1, 0, 1, 1);
        EXPECT_EQ(refused.exceptionClass, "ArgumentException");
        EXPECT_EQ(refused.exceptionMessage, "Invalid argument for GetAlphaMaps");
    }

    ScriptingClassPtr single = GetManagedRuntimeApi().mono_get_single_class();
    // The rectangle is given as width then height, while the array's dimensions run height, width,
    // layers. The 4 by 2 case therefore needs an array of [2, 4, 3].
    const auto setAlphamaps = [&](int32_t w, int32_t h, ScriptingArrayPtr map) {
        return Call("TerrainData", "Internal_SetAlphamaps", asset, [&](ManagedMethodCall& call) {
            call.AddInt(0);
            call.AddInt(0);
            call.AddInt(w);
            call.AddInt(h);
            call.AddObject(reinterpret_cast<ScriptingObjectPtr>(map));
        });
    };
    // The size fits, but the array has two layers where the asset has three.
    EXPECT_EQ(setAlphamaps(2, 2, NewScriptingArray3D(single, sizeof(float), 2, 2, 2)).exceptionClass, "ArgumentException")
        << "too few layers";
    EXPECT_EQ(setAlphamaps(4, 2, NewScriptingArray3D(single, sizeof(float), 2, 2, 3)).exceptionClass, "ArgumentException")
        << "narrower than the rectangle";
    // 2 * 6 is 12 elements, the same as the 2 by 2 by 3 array accepted below, so this one is
    // refused for its rank and not for its element count.
    EXPECT_EQ(setAlphamaps(2, 2, NewScriptingArray2D(single, sizeof(float), 2, 6)).exceptionClass, "ArgumentException")
        << "two dimensions";
    EXPECT_TRUE(setAlphamaps(2, 2, NewScriptingArray3D(single, sizeof(float), 2, 2, 3)).exceptionClass.empty());
}

// A tree instance may change its look but neither its prototype nor its place; an index outside
// the list, a null instance array and a null prototype raise with nothing changed.
TEST_F(TerrainScriptTest, TreeInstanceEditsKeepThePrototypeAndThePosition)
{
    ScriptingObjectPtr asset = MakeAsset(33);
    ASSERT_NE(asset, nullptr);
    TreeDatabase& trees = AssetOf(asset).GetTreeDatabase();
    // With two prototypes both index 0 and index 1 exist, so the later switch to prototype 0 is
    // refused for being a change and not for being out of range.
    trees.GetTreePrototypes().resize_initialized(2);
    TreeInstance tree;
    tree.position = Vector3f(0.25f, 0.0f, 0.5f);
    tree.widthScale = tree.heightScale = 1.0f;
    tree.index = 1;
    trees.GetInstances().push_back(tree);

    // The instance is taken by value and passed on by address. That copy lives until Call has
    // returned, which covers the whole invocation.
    const auto setTree = [&](int32_t index, TreeInstance instance) {
        return Call("TerrainData", "SetTreeInstance", asset, [&](ManagedMethodCall& call) {
            call.AddInt(index);
            call.AddStruct(&instance);
        });
    };
    // Colour and width scale may change. This edit stays in the list, and the refused cases below
    // are built from it, so each differs from the stored tree just in what it is meant to break.
    TreeInstance recoloured = tree;
    recoloured.color = ColorRGBA32(10, 20, 30, 40);
    recoloured.widthScale = 2.0f;
    EXPECT_TRUE(setTree(0, recoloured).exceptionClass.empty());
    EXPECT_EQ(trees.GetInstances()[0].color.r, 10);
    EXPECT_EQ(trees.GetInstances()[0].widthScale, 2.0f);

    TreeInstance moved = recoloured;
    // The next representable float above 0.25 is the smallest possible move, so the position has
    // to be compared exactly, without a tolerance.
    moved.position.x = std::nextafter(moved.position.x, 1.0f);
    TreeInstance nanMoved = recoloured;
    // A NaN equals nothing, itself included, so the edit is refused because the positions do not
    // compare equal; a test for a large enough difference would let it through.
    nanMoved.position.y = std::numeric_limits<float>::quiet_NaN();
    TreeInstance otherPrototype = recoloured;
    otherPrototype.index = 0;
    struct Refused
    {
        const char* what;
        int32_t index;
        TreeInstance instance;
        const char* exceptionClass;
        const char* message;
    };
    // With one tree in the list, 0 is the sole valid index, so 1 tests the upper bound exactly and
    // -1 the lower one.
    const Refused refused[] = {
        {"moved by one step", 0, moved, "ArgumentException", "Cannot change the tree position."},
        {"a NaN height", 0, nanMoved, "ArgumentException", "Cannot change the tree position."},
        {"another prototype, checked first", 0, otherPrototype, "ArgumentException", "Cannot change the tree prototype."},
        {"past the last tree", 1, recoloured, "IndexOutOfRangeException", "index"},
        {"a negative index", -1, recoloured, "IndexOutOfRangeException", "index"},
    };
    for (const Refused& c : refused)
    {
        SCOPED_TRACE(c.what);
        TreeInstance instance = c.instance;
        // This case breaks two rules at once, with prototype 0 instead of 1 and x at 0.75 instead
        // of 0.25. Getting the prototype message shows that the prototype is compared before the
        // position.
        if (std::string(c.what) == "another prototype, checked first")
            instance.position.x = 0.75f;
        const TerrainAnswer answer = setTree(c.index, instance);
        EXPECT_EQ(answer.exceptionClass, c.exceptionClass);
        EXPECT_EQ(answer.exceptionMessage, c.message);
        // Checked after each refusal, so a check that raised only after storing the instance would
        // be noticed.
        EXPECT_EQ(trees.GetInstances()[0].position.x, 0.25f);
        EXPECT_EQ(trees.GetInstances()[0].index, 1);
    }

    const TerrainAnswer nullArray =
        Call("TerrainData", "set_treeInstances", UnboundWrapper("TerrainData"), [](ManagedMethodCall& call) { call.AddObject(nullptr); });
    EXPECT_EQ(nullArray.exceptionClass, "NullReferenceException");
    EXPECT_EQ(nullArray.exceptionMessage, "(null)");

    ScriptingClassPtr prototypeClass = TerrainClass("TreePrototype");
    // A new managed array starts with null elements and only element 0 is filled, so the refusal
    // has to name element 1.
    ScriptingArrayPtr prototypes = NewScriptingArray(prototypeClass, sizeof(ScriptingObjectPtr), 2);
    SetScriptingArrayElementObject(prototypes, 0, NewScriptingObject(prototypeClass));
    const TerrainAnswer nullElement = Call("TerrainData", "set_treePrototypes", asset,
        [&](ManagedMethodCall& call) { call.AddObject(reinterpret_cast<ScriptingObjectPtr>(prototypes)); });
    EXPECT_EQ(nullElement.exceptionClass, "NullReferenceException");
    EXPECT_EQ(nullElement.exceptionMessage, "Element 1 is null");
    EXPECT_EQ(trees.GetTreePrototypes().size(), 2u);
    EXPECT_EQ(trees.GetInstances().size(), 1u);
}

// The terrain's settings that convert on the way: the legacy specular colour to bytes, the LOD
// bias kept above 0 with a warning, no lightmap read as -1; and the terrain the manager lists.
TEST_F(TerrainScriptTest, TerrainSettingsConvertTheirValues)
{
    ScriptingObjectPtr asset = MakeAsset(33);
    ScriptingObjectPtr terrain = MakeTerrain(asset);
    ASSERT_NE(terrain, nullptr);
    Terrain& native = TerrainOf(terrain);
    EXPECT_EQ(native.GetTerrainDataID(), AssetOf(asset).GetInstanceID());
    // The getter must return the very wrapper the script passed in, not a second wrapper for the
    // same asset.
    EXPECT_EQ(Call("Terrain", "get_terrainData", terrain).result, asset);
    EXPECT_EQ(Call("Terrain", "get_activeTerrain", nullptr).result, terrain);
    ScriptingArrayPtr active = ArrayOf(Call("Terrain", "get_activeTerrains", nullptr));
    // A count of one depends on TearDown destroying the terrains of earlier tests before their
    // assets.
    ASSERT_EQ(GetScriptingArrayLength(active), 1);
    EXPECT_EQ(GetScriptingArrayElementObject(active, 0), terrain);

    EXPECT_EQ(IntOf(Call("Terrain", "get_lightmapIndex", terrain)), -1);
    EXPECT_EQ(IntOf(Call("Terrain", "get_realtimeLightmapIndex", terrain)), -1);

    // Each component is limited to 0..1 and then rounded to a byte: 1.2 gives 255, 0.5 gives 127.5
    // and so 128, and -1 gives 0.
    ColorRGBAf specular(1.2f, 0.5f, -1.0f, 1.0f);
    Call("Terrain", "set_legacySpecular", terrain, [&](ManagedMethodCall& call) { call.AddStruct(&specular); });
    const ColorRGBA32 stored = native.GetLegacySpecular();
    EXPECT_EQ(stored.r, 255);
    EXPECT_EQ(stored.g, 128);
    EXPECT_EQ(stored.b, 0);
    EXPECT_EQ(stored.a, 255);
    // The getter works from the stored bytes, so 0.5 comes back as 128 / 255, about 0.502, and not
    // as the value that was set.
    const ColorRGBAf read = *static_cast<ColorRGBAf*>(UnboxScriptingObject(Call("Terrain", "get_legacySpecular", terrain).result));
    EXPECT_FLOAT_EQ(read.g, 128.0f / 255.0f);

    struct Bias
    {
        float value;
        float stored;
        bool warned;
    };
    // Zero itself counts as too small, so both 0 and -3 become 0.001 with a warning, while 0.5 is
    // stored unchanged and in silence.
    const Bias biases[] = {{0.0f, 0.001f, true}, {-3.0f, 0.001f, true}, {0.5f, 0.5f, false}};
    for (const Bias& bias : biases)
    {
        SCOPED_TRACE(bias.value);
        // A new capture for each case, so a warning from the previous value cannot be counted
        // towards this one.
        LogCapture log;
        Call("Terrain", "set_treeLODBiasMultiplier", terrain, [&](ManagedMethodCall& call) { call.AddFloat(bias.value); });
        EXPECT_EQ(native.GetTreeLODBiasMultiplier(), bias.stored);
        EXPECT_EQ(log.Messages(), bias.warned ? std::vector<std::string>{"treeLODBiasMultiplier must be greater than 0. Clamp to 0.001."}
                                              : std::vector<std::string>{});
    }
    EXPECT_EQ(Call("Terrain", "get_treeDistance", UnboundWrapper("Terrain")).exceptionClass, "NullReferenceException");
}
} // namespace

namespace
{
/// A field of a script record, read or written in place.
template<class T>
T& RecordField(ScriptingObjectPtr record, const char* name)
{
    // The field is found by name in the record's class, and its offset counts from the start of
    // the managed object. T must match the managed field's type, because the bytes are
    // reinterpreted without a check. A wrong name fails the expectation, but that does not stop
    // the access that follows.
    ScriptingFieldPtr field = GetScriptingClassFieldByName(GetManagedObjectClass(record), name);
    EXPECT_NE(field, nullptr) << name;
    return *reinterpret_cast<T*>(reinterpret_cast<char*>(record) + GetScriptingFieldOffset(field));
}

// For fields that hold an object: the slot contains the reference itself, so it can be assigned or
// compared directly.
ScriptingObjectPtr& RecordReference(ScriptingObjectPtr record, const char* name)
{
    return RecordField<ScriptingObjectPtr>(record, name);
}

TEST_F(TerrainScriptTest, PrototypeRecordsCarryEveryFieldBothWays)
{
    ScriptingObjectPtr asset = MakeAsset(33);
    ASSERT_NE(asset, nullptr);
    TerrainData& data = AssetOf(asset);
    // The texture is made natively and is not recorded in the fixture, so the test destroys it
    // itself at the end.
    auto* normalMap = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
    ASSERT_NE(normalMap, nullptr);
    normalMap->Reset();
    ScriptingObjectPtr textureOwner = GetOrCreateManagedWrapper(normalMap);
    // Native prototypes hold references as instance IDs, so this is the value that the stored
    // record is compared with.
    const int32_t referencedID = normalMap->GetInstanceID();

    // Splat layers: the references become instance IDs, every value is copied.
    ScriptingClassPtr splatClass = TerrainClass("SplatPrototype");
    ScriptingObjectPtr splat = NewScriptingObject(splatClass);
    // The texture field is left null on purpose. It must arrive as instance ID 0 and be read back
    // as null, next to a normal map that really refers to something.
    RecordReference(splat, "normalMap") = textureOwner;
    RecordField<Vector2f>(splat, "tileSize") = Vector2f(3.0f, 4.0f);
    RecordField<Vector2f>(splat, "tileOffset") = Vector2f(0.5f, 0.25f);
    RecordField<ColorRGBAf>(splat, "specularMetallic") = ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f);
    RecordField<float>(splat, "smoothness") = 0.75f;
    ScriptingArrayPtr splats = NewScriptingArray(splatClass, sizeof(ScriptingObjectPtr), 1);
    SetScriptingArrayElementObject(splats, 0, splat);
    Call("TerrainData", "set_splatPrototypes", asset,
        [&](ManagedMethodCall& call) { call.AddObject(reinterpret_cast<ScriptingObjectPtr>(splats)); });
    ASSERT_EQ(data.GetSplatDatabase().GetSplatPrototypes().size(), 1u);
    const SplatPrototype& stored = data.GetSplatDatabase().GetSplatPrototypes()[0];
    EXPECT_EQ(stored.texture.m_InstanceID, 0);
    EXPECT_EQ(stored.normalMap.m_InstanceID, referencedID);
    EXPECT_EQ(stored.tileSize, Vector2f(3.0f, 4.0f));
    EXPECT_EQ(stored.tileOffset, Vector2f(0.5f, 0.25f));
    // The script's colour lands in a native four-component vector in the order r, g, b, a, with no
    // conversion to bytes as happens to the terrain's legacy specular.
    EXPECT_EQ(stored.specularMetallic, Vector4f(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(stored.smoothness, 0.75f);
    ScriptingArrayPtr readSplats = ArrayOf(Call("TerrainData", "get_splatPrototypes", asset));
    ASSERT_EQ(GetScriptingArrayLength(readSplats), 1);
    ScriptingObjectPtr readSplat = GetScriptingArrayElementObject(readSplats, 0);
    // Records are built anew on each read, whereas the texture inside must be the same wrapper as
    // before, since that one stands for a native object.
    EXPECT_NE(readSplat, splat) << "a new record";
    EXPECT_EQ(RecordReference(readSplat, "normalMap"), textureOwner);
    EXPECT_EQ(RecordReference(readSplat, "texture"), nullptr);
    EXPECT_EQ(RecordField<Vector2f>(readSplat, "tileOffset"), Vector2f(0.5f, 0.25f));
    EXPECT_EQ(RecordField<float>(readSplat, "smoothness"), 0.75f);

    // Detail layers keep the native lightmap factor's default.
    ScriptingClassPtr detailClass = TerrainClass("DetailPrototype");
    ScriptingObjectPtr detail = NewScriptingObject(detailClass);
    RecordField<ColorRGBAf>(detail, "healthyColor") = ColorRGBAf(0.5f, 0.6f, 0.7f, 1.0f);
    RecordField<float>(detail, "maxHeight") = 9.0f;
    RecordField<float>(detail, "bendFactor") = 0.3f;
    RecordField<int32_t>(detail, "renderMode") = 1;
    RecordField<int32_t>(detail, "usePrototypeMesh") = 0;
    ScriptingArrayPtr details = NewScriptingArray(detailClass, sizeof(ScriptingObjectPtr), 1);
    SetScriptingArrayElementObject(details, 0, detail);
    LogCapture log;
    Call("TerrainData", "set_detailPrototypes", asset,
        [&](ManagedMethodCall& call) { call.AddObject(reinterpret_cast<ScriptingObjectPtr>(details)); });
    ASSERT_EQ(data.GetDetailDatabase().GetDetailPrototypes().size(), 1u);
    const DetailPrototype& storedDetail = data.GetDetailDatabase().GetDetailPrototypes()[0];
    EXPECT_EQ(storedDetail.healthyColor.g, 0.6f);
    EXPECT_EQ(storedDetail.maxHeight, 9.0f);
    EXPECT_EQ(storedDetail.bendFactor, 0.3f);
    EXPECT_EQ(storedDetail.renderMode, 1);
    EXPECT_EQ(storedDetail.lightmapFactor, 1.0f);
    // Reading back checks the other direction, from the stored native prototype into a new script
    // record.
    ScriptingObjectPtr readDetail = GetScriptingArrayElementObject(ArrayOf(Call("TerrainData", "get_detailPrototypes", asset)), 0);
    EXPECT_EQ(RecordField<float>(readDetail, "maxHeight"), 9.0f);
    EXPECT_EQ(RecordField<int32_t>(readDetail, "renderMode"), 1);

    // Tree prototypes name their prefab's GameObject.
    GameObject& prefab = CreateGameObject("Prefab");
    // Handing the prefab to the fixture gets it destroyed in TearDown, before the asset whose
    // prototype names it.
    m_GameObjects.push_back(&prefab);
    ScriptingClassPtr treeClass = TerrainClass("TreePrototype");
    ScriptingObjectPtr tree = NewScriptingObject(treeClass);
    RecordReference(tree, "prefab") = GetOrCreateManagedWrapper(&prefab);
    RecordField<float>(tree, "bendFactor") = 0.125f;
    ScriptingArrayPtr trees = NewScriptingArray(treeClass, sizeof(ScriptingObjectPtr), 1);
    SetScriptingArrayElementObject(trees, 0, tree);
    Call("TerrainData", "set_treePrototypes", asset,
        [&](ManagedMethodCall& call) { call.AddObject(reinterpret_cast<ScriptingObjectPtr>(trees)); });
    ASSERT_EQ(data.GetTreeDatabase().GetTreePrototypes().size(), 1u);
    // The prototype keeps the GameObject's instance ID, and the getter below finds the object's
    // existing wrapper again from it.
    EXPECT_EQ(data.GetTreeDatabase().GetTreePrototypes()[0].prefab.m_InstanceID, prefab.GetInstanceID());
    EXPECT_EQ(data.GetTreeDatabase().GetTreePrototypes()[0].bendFactor, 0.125f);
    ScriptingObjectPtr readTree = GetScriptingArrayElementObject(ArrayOf(Call("TerrainData", "get_treePrototypes", asset)), 0);
    EXPECT_EQ(RecordReference(readTree, "prefab"), GetOrCreateManagedWrapper(&prefab));
    EXPECT_EQ(RecordField<float>(readTree, "bendFactor"), 0.125f);
    // The splat prototype in the asset still names the texture, but by instance ID and not by
    // pointer, so the texture can go first and TearDown can destroy the asset afterwards.
    DestroyObjectInstance(normalMap);
}
} // namespace

// A tree has SpeedTree wind while the wind asset it names can be found: none named, a named object
// that is no wind asset, or one destroyed since answer false; an unbound wrapper raises.
TEST_F(TerrainScriptTest, ATreeHasSpeedTreeWindOnlyWhileItsWindAssetCanBeFound)
{
    // The class has to be registered before AddComponentByName looks it up under the name "Tree".
    RegisterTreeClass();
    GameObject& gameObject = CreateGameObject("Fir", {"Transform"});
    m_GameObjects.push_back(&gameObject);
    auto* tree = static_cast<Tree*>(gameObject.AddComponentByName("Tree", nullptr));
    ASSERT_NE(tree, nullptr);
    ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(tree);
    // A managed bool is boxed as one byte, so it is read as uint8_t. A raised exception fails the
    // expectation here, which is why the unbound wrapper at the end goes through Call directly.
    const auto hasWind = [&](ScriptingObjectPtr target) {
        const TerrainAnswer answer = Call("Tree", "get_hasSpeedTreeWind", target);
        EXPECT_TRUE(answer.exceptionClass.empty()) << answer.exceptionClass;
        return answer.result != nullptr && *static_cast<uint8_t*>(UnboxScriptingObject(answer.result)) != 0;
    };
    EXPECT_FALSE(hasWind(wrapper)) << "no asset named";

    // Not recorded in the fixture, because the test destroys it halfway through to see what the
    // tree answers afterwards.
    auto* wind = static_cast<SpeedTreeWindAsset*>(CreateObjectOfType(SpeedTreeWindAsset::GetClassTypeRecord()));
    ASSERT_NE(wind, nullptr);
    tree->SetSpeedTreeWindAsset(wind->GetInstanceID());
    EXPECT_TRUE(hasWind(wrapper));

    // A live object of another type: its ID can be found, so the answer is false only if the type
    // is checked as well. The fixture destroys this asset.
    TerrainData& notWind = AssetOf(MakeAsset(33));
    tree->SetSpeedTreeWindAsset(notWind.GetInstanceID());
    EXPECT_FALSE(hasWind(wrapper)) << "the object named is no wind asset";

    // The tree is pointed back at the wind asset before that asset is destroyed. Its stored ID
    // does not change, so the false answer has to come from looking the ID up again and not from a
    // result kept since the earlier true.
    tree->SetSpeedTreeWindAsset(wind->GetInstanceID());
    DestroyObjectInstance(wind);
    EXPECT_FALSE(hasWind(wrapper)) << "the asset is gone";

    EXPECT_EQ(Call("Tree", "get_hasSpeedTreeWind", UnboundWrapper("Tree")).exceptionClass, "NullReferenceException");
}
