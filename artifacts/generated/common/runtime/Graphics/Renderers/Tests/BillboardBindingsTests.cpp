// The billboard family's native side on the fake runtime over a recording stand-in of the
// billboard assets' services: the names in order, creation with and without the services, the
// array setters' argument checks before the receiver, lists read up to their backing array and
// filled in place (the backing array kept when long enough, replaced otherwise), the arrays out,
// the material reference, the shader properties' argument checks and the renderer's asset.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Renderers/BillboardAssetServices.h"
#include "Runtime/Rendering/Renderers/BillboardRenderer.h"

namespace
{
// Names without the class prefix, in the exact order RegisterBillboardBindings registers them. The
// names test compares position by position, so a new binding has to be inserted here where it is
// registered, not appended.
const std::vector<std::string> kBillboardAssetCallOrder = {"Internal_Create", "get_width", "set_width", "get_height",
    "set_height", "get_bottom", "set_bottom", "get_imageCount", "get_vertexCount", "get_indexCount", "get_material",
    "set_material", "GetImageTexCoords", "GetImageTexCoordsInternal", "SetImageTexCoords", "SetImageTexCoordsInternalList",
    "GetVertices", "GetVerticesInternal", "SetVertices", "SetVerticesInternalList", "GetIndices", "GetIndicesInternal",
    "SetIndices", "SetIndicesInternalList", "MakeMaterialProperties"};

// Function is a plain function type such as void(ScriptingObjectPtr), spelled by the caller, so
// the signature at each call site has to match that of the registered binding.
template<class Function>
Function* BillboardCall(const char* className, const char* member)
{
    Function* function = FindRegisteredBindingAs<Function>(
        &RegisterBillboardBindings, std::string("QueltEngine.") + className + "::" + member);
    // EXPECT rather than ASSERT, because the fatal macros return void and this function returns a
    // pointer. A missing name is reported by its member, and null still goes back to the caller.
    EXPECT_NE(function, nullptr) << member;
    return function;
}

template<class Function>
Function* AssetCall(const char* member)
{
    return BillboardCall<Function>("BillboardAsset", member);
}

using ObjectCall = void(ScriptingObjectPtr, ScriptingObjectPtr);
using ArrayCall = void(ScriptingObjectPtr, ScriptingArrayPtr);

// The recording stand-in: each asset's record, the renderers' references and the calls in order.
struct RecordedBillboard
{
    // The zeros matter: the new-asset test expects width, height and bottom to read 0 right after
    // creation.
    float width = 0.0f;
    float height = 0.0f;
    float bottom = 0.0f;
    std::vector<Vector4f> images;
    std::vector<Vector2f> vertices;
    std::vector<uint16_t> indices;
    // An instance ID, with 0 for no material. get_material turns 0 into a null reference.
    int32_t material = 0;
};
// Keyed by address and shared by the service functions below, which capture nothing. Destroying an
// object does not remove its record; SetUp clears the map before each fixture test.
std::map<const Object*, RecordedBillboard> s_Assets;
std::map<const BillboardRenderer*, int32_t> s_RendererAssets;
std::vector<std::string> s_Calls;
// Addresses seen by the last makeMaterialProperties call, kept only to be compared with the
// objects the test passed in.
const ShaderParameterSheet* s_PropertiesSheet = nullptr;
const Camera* s_PropertiesCamera = nullptr;

// Looking up an unknown asset inserts a default record instead of failing. The reference is
// writable although the asset is const, so tests can also plant data here directly, without going
// through a binding.
RecordedBillboard& Recorded(const Object& asset)
{
    return s_Assets[&asset];
}

// Mirrors the shape of the array getters: a borrowed pointer plus a count. An empty vector gives
// null and 0; otherwise the pointer is good until the vector is next assigned.
template<class T>
const T* RecordedArray(const std::vector<T>& values, int32_t& count)
{
    count = int32_t(values.size());
    return values.empty() ? nullptr : values.data();
}

// Built once by a lambda called on the spot and kept for the whole run, so the pointer that SetUp
// installs stays valid from test to test.
const BillboardAssetServices kRecordingBillboards = [] {
    BillboardAssetServices services;
    services.create = [](MemLabelIdentifier label) -> Object* {
        s_Calls.push_back(std::string("create ") + GetLabelName(label));
        // A Mesh object plays the asset. It supplies a real Object with an instance ID, while the
        // billboard data sits beside it in s_Assets.
        Object* asset = CreateObjectOfType(Mesh::GetClassTypeRecord());
        // Assigning a fresh record, rather than relying on lookup to insert one, also wipes any
        // data left under the same address by an object destroyed earlier in the test.
        s_Assets[asset] = RecordedBillboard();
        return asset;
    };
    // Reads leave no entry in s_Calls, so tests can query values freely and still compare the
    // whole log exactly.
    services.getWidth = [](const Object& asset) { return Recorded(asset).width; };
    services.getHeight = [](const Object& asset) { return Recorded(asset).height; };
    services.getBottom = [](const Object& asset) { return Recorded(asset).bottom; };
    services.setWidth = [](Object& asset, float value) {
        s_Calls.push_back("setWidth");
        Recorded(asset).width = value;
    };
    services.setHeight = [](Object& asset, float value) {
        s_Calls.push_back("setHeight");
        Recorded(asset).height = value;
    };
    services.setBottom = [](Object& asset, float value) {
        s_Calls.push_back("setBottom");
        Recorded(asset).bottom = value;
    };
    services.getImageTexCoords = [](const Object& asset, int32_t& count) { return RecordedArray(Recorded(asset).images, count); };
    services.getVertices = [](const Object& asset, int32_t& count) { return RecordedArray(Recorded(asset).vertices, count); };
    services.getIndices = [](const Object& asset, int32_t& count) { return RecordedArray(Recorded(asset).indices, count); };
    // The count goes into the log, so a test sees how many elements the binding handed over, for
    // example "setVertices 3". A count of 0 empties the stored vector.
    services.setImageTexCoords = [](Object& asset, const Vector4f* values, int32_t count) {
        s_Calls.push_back("setImageTexCoords " + std::to_string(count));
        Recorded(asset).images.assign(values, values + count);
    };
    services.setVertices = [](Object& asset, const Vector2f* values, int32_t count) {
        s_Calls.push_back("setVertices " + std::to_string(count));
        Recorded(asset).vertices.assign(values, values + count);
    };
    services.setIndices = [](Object& asset, const uint16_t* values, int32_t count) {
        s_Calls.push_back("setIndices " + std::to_string(count));
        Recorded(asset).indices.assign(values, values + count);
    };
    services.getMaterial = [](const Object& asset) { return Recorded(asset).material; };
    // Not logged, unlike the other setters; the material test looks at the stored ID instead.
    services.setMaterial = [](Object& asset, int32_t id) { Recorded(asset).material = id; };
    services.makeMaterialProperties = [](const Object&, ShaderParameterSheet& sheet, const Camera& camera) {
        s_Calls.push_back("makeMaterialProperties");
        s_PropertiesSheet = &sheet;
        s_PropertiesCamera = &camera;
    };
    // A renderer that was never given a billboard gets 0 inserted and returned, which the binding
    // reports as null.
    services.getRendererBillboard = [](const BillboardRenderer& renderer) { return s_RendererAssets[&renderer]; };
    services.setRendererBillboard = [](BillboardRenderer& renderer, int32_t id) {
        s_Calls.push_back("setRendererBillboard");
        s_RendererAssets[&renderer] = id;
    };
    return services;
}();

class BillboardBindings : public testing::Test
{
protected:
    // Order matters: the classes have to be registered before an object is created, and the
    // services installed before Internal_Create, which otherwise leaves the wrapper without a
    // native object.
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        s_Assets.clear();
        s_RendererAssets.clear();
        s_Calls.clear();
        SetBillboardAssetServices(&kRecordingBillboards);
        // The wrapper starts with a null native pointer. Internal_Create is what links it, so the
        // fixture itself goes through the creation path under test.
        m_Self = m_Runtime.NewWrapper(m_Runtime.EngineClass("BillboardAsset"), nullptr);
        AssetCall<void(ScriptingObjectPtr)>("Internal_Create")(m_Self);
        m_Asset = static_cast<Object*>(GetWrapperNativePointer(m_Self));
        // A fatal failure here skips the test body but still runs TearDown, which is why TearDown
        // checks m_Asset for null.
        ASSERT_NE(m_Asset, nullptr);
        // Drops the "create" entry from the setup, so each test body starts with an empty log.
        s_Calls.clear();
    }
    void TearDown() override
    {
        // The installed table is global state; clearing it keeps the recording services from
        // leaking into tests that do not use this fixture.
        SetBillboardAssetServices(nullptr);
        if (m_Asset != nullptr)
            DestroyObject(m_Asset);
    }

    ScriptingObjectPtr Destroyed() { return m_Runtime.DestroyedWrapper(m_Runtime.EngineClass("BillboardAsset")); }

    /// A List<UInt16> of `capacity` elements 0xAAAA of which the first `size` count.
    ScriptingObjectPtr IndexList(int32_t capacity, int32_t size)
    {
        // The 2 is the element size in bytes of a UInt16, and the same stride is used below to
        // address the elements.
        ScriptingObjectPtr list = m_Runtime.NewList(m_Runtime.Class("System", "UInt16"), 2, capacity, size);
        ScriptingArrayPtr items = m_Runtime.ListItems(list);
        // The whole capacity is marked, not just the counted part, so a test can tell elements
        // that a fill wrote from those it left alone.
        for (int32_t i = 0; i < capacity; ++i)
            *static_cast<uint16_t*>(GetScriptingArrayElementPtr(items, i, 2)) = 0xAAAA;
        return list;
    }

    // gtest constructs a new fixture for each test, so wrappers, lists and arrays are not shared
    // between tests.
    FakeScriptingRuntime m_Runtime;
    ScriptingObjectPtr m_Self = nullptr;
    Object* m_Asset = nullptr;
};
} // namespace

TEST(BillboardBindingNames, RegistersItsTwentySevenNamesOnceInOrder)
{
    std::vector<std::string> fullNames;
    for (const std::string& name : kBillboardAssetCallOrder)
        fullNames.push_back("QueltEngine.BillboardAsset::" + name);
    fullNames.push_back("QueltEngine.BillboardRenderer::get_billboard");
    fullNames.push_back("QueltEngine.BillboardRenderer::set_billboard");
    // This check covers the set of names; the EXPECT_EQ on the two vectors below also pins the
    // order. 25 asset names and 2 renderer names make the 27.
    EXPECT_TRUE(RegistersExactlyOnce(&RegisterBillboardBindings, fullNames));
    std::vector<std::string> registered;
    for (const CapturedRegistration& registration : CaptureRegistrations(&RegisterBillboardBindings))
        registered.push_back(registration.name);
    EXPECT_EQ(registered, fullNames);
}

// A plain TEST, since the fixture's SetUp would install the services that have to be absent here.
TEST(BillboardBindingsWithoutAssets, ANewAssetStaysWithoutNativeObjectAndItsCallsRaise)
{
    FakeScriptingRuntime runtime;
    SetBillboardAssetServices(nullptr);
    ScriptingObjectPtr self = runtime.NewWrapper(runtime.EngineClass("BillboardAsset"), nullptr);
    // Creation without services does not raise. The wrapper just stays unlinked, and the error
    // surfaces at the first call that needs the native object.
    AssetCall<void(ScriptingObjectPtr)>("Internal_Create")(self);
    EXPECT_EQ(GetWrapperNativePointer(self), nullptr);
    const auto raised = CatchManaged([&] { AssetCall<float(ScriptingObjectPtr)>("get_width")(self); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "NullReferenceException");
    EXPECT_EQ(raised->message, "");
}

TEST_F(BillboardBindings, ANewAssetIsMadeUnderTheObjectLabelLinkedAndEmpty)
{
    // One record means that the single Internal_Create in SetUp reached the create service once.
    EXPECT_EQ(s_Assets.size(), 1u);
    // The link is checked in both directions: SetUp read the native object from the wrapper, and
    // this finds the wrapper from the native object.
    EXPECT_EQ(m_Runtime.WrapperOf(*m_Asset), m_Self);
    for (const char* member : {"get_width", "get_height", "get_bottom"})
        EXPECT_EQ(AssetCall<float(ScriptingObjectPtr)>(member)(m_Self), 0.0f) << member;
    for (const char* member : {"get_imageCount", "get_vertexCount", "get_indexCount"})
        EXPECT_EQ(AssetCall<int32_t(ScriptingObjectPtr)>(member)(m_Self), 0) << member;
    EXPECT_EQ(AssetCall<ScriptingObjectPtr(ScriptingObjectPtr)>("get_material")(m_Self), nullptr);

    ScriptingObjectPtr second = m_Runtime.NewWrapper(m_Runtime.EngineClass("BillboardAsset"), nullptr);
    AssetCall<void(ScriptingObjectPtr)>("Internal_Create")(second);
    // SetUp cleared its own entry, so the log holds only the second creation, with the name of the
    // memory label the binding passed.
    EXPECT_EQ(s_Calls, std::vector<std::string>{"create BaseObject"});
    Object* made = static_cast<Object*>(GetWrapperNativePointer(second));
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, m_Asset);
    // TearDown destroys only m_Asset, so the second object has to be released here.
    DestroyObject(made);
}

TEST_F(BillboardBindings, TheFloatSettersForwardEachValueToItsOwnField)
{
    AssetCall<void(ScriptingObjectPtr, float)>("set_width")(m_Self, 2.5f);
    AssetCall<void(ScriptingObjectPtr, float)>("set_height")(m_Self, 4.0f);
    // NaN shows that the value is forwarded without being checked or clamped. It is read back with
    // isnan below because NaN compares unequal even to itself.
    AssetCall<void(ScriptingObjectPtr, float)>("set_bottom")(m_Self, NAN);
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"setWidth", "setHeight", "setBottom"}));
    EXPECT_EQ(AssetCall<float(ScriptingObjectPtr)>("get_width")(m_Self), 2.5f);
    EXPECT_EQ(AssetCall<float(ScriptingObjectPtr)>("get_height")(m_Self), 4.0f);
    EXPECT_TRUE(std::isnan(AssetCall<float(ScriptingObjectPtr)>("get_bottom")(m_Self)));
}

TEST_F(BillboardBindings, ANullArrayIsNamedBeforeTheAssetIsLookedAt)
{
    const struct
    {
        const char* member;
        const char* parameter;
    } cases[] = {{"SetImageTexCoords", "imageTexCoords"}, {"SetVertices", "vertices"}, {"SetIndices", "indices"}};
    // Each setter runs with a live and a destroyed receiver. The destroyed one proves the order:
    // if the receiver were checked first, it would raise NullReferenceException instead.
    for (const auto& c : cases)
        for (ScriptingObjectPtr self : {m_Self, Destroyed()})
        {
            const auto raised = CatchManaged([&] { AssetCall<ArrayCall>(c.member)(self, nullptr); });
            ASSERT_TRUE(raised.has_value()) << c.member;
            EXPECT_EQ(raised->className, "ArgumentNullException") << c.member;
            EXPECT_EQ(raised->parameter, c.parameter) << c.member;
        }
    // None of the six refused calls got as far as a service.
    EXPECT_TRUE(s_Calls.empty());
}

TEST_F(BillboardBindings, ArraysGoInWholeAndComeOutAtTheirExactLength)
{
    // Element size 8 is two floats. The loop stores (0, 0), (1, -1) and (2, -2), so reading y of
    // element 2 back as -2 shows that the last element made the round trip.
    ScriptingArrayPtr vertices = m_Runtime.NewArray(m_Runtime.EngineClass("Vector2"), 8, 3);
    for (int i = 0; i < 3; ++i)
        *static_cast<Vector2f*>(GetScriptingArrayElementPtr(vertices, i, 8)) = Vector2f(float(i), float(-i));
    AssetCall<ArrayCall>("SetVertices")(m_Self, vertices);
    ScriptingArrayPtr images = m_Runtime.NewArray(m_Runtime.EngineClass("Vector4"), 16, 2);
    *static_cast<Vector4f*>(GetScriptingArrayElementPtr(images, 1, 16)) = Vector4f{1, 2, 3, 4};
    AssetCall<ArrayCall>("SetImageTexCoords")(m_Self, images);
    // An empty array is not treated like a null one: it is accepted and passed on with a count of
    // 0.
    AssetCall<ArrayCall>("SetIndices")(m_Self, m_Runtime.NewArray(m_Runtime.Class("System", "UInt16"), 2, 0));
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"setVertices 3", "setImageTexCoords 2", "setIndices 0"}));

    EXPECT_EQ(AssetCall<int32_t(ScriptingObjectPtr)>("get_vertexCount")(m_Self), 3);
    EXPECT_EQ(AssetCall<int32_t(ScriptingObjectPtr)>("get_imageCount")(m_Self), 2);
    ScriptingArrayPtr out = AssetCall<ScriptingArrayPtr(ScriptingObjectPtr)>("GetVertices")(m_Self);
    ASSERT_EQ(GetScriptingArrayLength(out), 3);
    EXPECT_EQ(static_cast<Vector2f*>(GetScriptingArrayElementPtr(out, 2, 8))->y, -2.0f);
    ScriptingArrayPtr outImages = AssetCall<ScriptingArrayPtr(ScriptingObjectPtr)>("GetImageTexCoords")(m_Self);
    ASSERT_EQ(GetScriptingArrayLength(outImages), 2);
    EXPECT_EQ(static_cast<Vector4f*>(GetScriptingArrayElementPtr(outImages, 1, 16))->w, 4.0f);
    // The service answers null with a count of 0 for empty data, and the binding still turns that
    // into an array of length 0.
    EXPECT_EQ(GetScriptingArrayLength(AssetCall<ScriptingArrayPtr(ScriptingObjectPtr)>("GetIndices")(m_Self)), 0);
}

TEST_F(BillboardBindings, ArraysOutAndReplacedBackingArraysAreOfTheirOwnElementClass)
{
    // The three lengths differ (1, 2 and 3), so a getter wired to the wrong data would fail on
    // length as well as on element class.
    Recorded(*m_Asset).images = {Vector4f{1, 2, 3, 4}};
    Recorded(*m_Asset).vertices = {Vector2f(1, 2), Vector2f(3, 4)};
    Recorded(*m_Asset).indices = {1, 2, 3};
    const struct
    {
        const char* getter;
        const char* filler;
        const char* nameSpace;
        const char* elementClass;
        int32_t elementSize;
        int32_t length;
    } forms[] = {{"GetImageTexCoords", "GetImageTexCoordsInternal", "QueltEngine", "Vector4", 16, 1},
        {"GetVertices", "GetVerticesInternal", "QueltEngine", "Vector2", 8, 2},
        {"GetIndices", "GetIndicesInternal", "System", "UInt16", 2, 3}};
    for (const auto& form : forms)
    {
        ScriptingClassPtr element = m_Runtime.Class(form.nameSpace, form.elementClass);
        ScriptingArrayPtr out = AssetCall<ScriptingArrayPtr(ScriptingObjectPtr)>(form.getter)(m_Self);
        ASSERT_EQ(GetScriptingArrayLength(out), form.length) << form.getter;
        EXPECT_EQ(GetScriptingArrayElementClass(out), element) << form.getter;
        // An empty list of the right element class gets a backing array of that class.
        ScriptingObjectPtr list = m_Runtime.NewList(element, form.elementSize, 0, 0);
        AssetCall<ObjectCall>(form.filler)(m_Self, list);
        // The list began with capacity 0 and every form has at least one element, so the backing
        // array has to be replaced, and its class is the one the binding chose.
        ASSERT_EQ(m_Runtime.ListSize(list), form.length) << form.filler;
        EXPECT_EQ(GetScriptingArrayElementClass(m_Runtime.ListItems(list)), element) << form.filler;
    }
}

TEST_F(BillboardBindings, AListHandsOverItsCountedElementsAndNeverMoreThanItsBackingArrayHolds)
{
    const struct
    {
        int32_t capacity;
        int32_t size;
        // The smaller of capacity and size: 3 of 8 hands over 3, while a claimed 10 over a backing
        // array of 4 hands over 4.
        int32_t handed;
    } cases[] = {{8, 3, 3}, {4, 10, 4}, {0, 0, 0}};
    for (const auto& c : cases)
    {
        s_Calls.clear();
        // Built with size equal to capacity; the count is then overwritten in place, so it can
        // exceed what the backing array holds.
        ScriptingObjectPtr list = IndexList(c.capacity, c.capacity);
        // A list whose count claims more than its backing array (a corrupt or hostile list): the
        // count sits after the items reference.
        std::memcpy(reinterpret_cast<char*>(list) + 24, &c.size, sizeof(c.size));
        AssetCall<ObjectCall>("SetIndicesInternalList")(m_Self, list);
        EXPECT_EQ(s_Calls, std::vector<std::string>{"setIndices " + std::to_string(c.handed)}) << c.capacity << " " << c.size;
    }
}

TEST_F(BillboardBindings, ANullListRaisesNamingTheListBeforeTheAssetIsLookedAt)
{
    const struct
    {
        const char* member;
        const char* parameter;
    } cases[] = {{"SetImageTexCoordsInternalList", "imageTexCoords"}, {"SetVerticesInternalList", "vertices"},
        {"SetIndicesInternalList", "indices"}, {"GetImageTexCoordsInternal", "imageTexCoords"},
        {"GetVerticesInternal", "vertices"}, {"GetIndicesInternal", "indices"}};
    for (const auto& c : cases)
    {
        // Both the receiver and the list are bad, so the exception that comes out shows which
        // check runs first.
        const auto raised = CatchManaged([&] { AssetCall<ObjectCall>(c.member)(Destroyed(), nullptr); });
        ASSERT_TRUE(raised.has_value()) << c.member;
        EXPECT_EQ(raised->className, "ArgumentNullException") << c.member;
        EXPECT_EQ(raised->parameter, c.parameter) << c.member;
    }
    // With a list, the destroyed asset is what is reported.
    const auto raised = CatchManaged([&] { AssetCall<ObjectCall>("GetIndicesInternal")(Destroyed(), IndexList(4, 0)); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "NullReferenceException");
}

TEST_F(BillboardBindings, FillingAListKeepsABackingArrayLongEnoughAndReplacesAShortOne)
{
    // Twelve values equal to their own index, so any element can be checked against its position.
    Recorded(*m_Asset).indices = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    auto fill = AssetCall<ObjectCall>("GetIndicesInternal");

    ScriptingObjectPtr roomy = IndexList(100, 3);
    ScriptingArrayPtr roomyItems = m_Runtime.ListItems(roomy);
    // Taken before the fill, since the fill is expected to raise it by exactly one. List
    // enumerators compare this version to notice that the list changed under them.
    const int32_t roomyVersion = m_Runtime.ListVersion(roomy);
    fill(m_Self, roomy);
    EXPECT_EQ(m_Runtime.ListItems(roomy), roomyItems);
    EXPECT_EQ(m_Runtime.ListSize(roomy), 12);
    EXPECT_EQ(m_Runtime.ListVersion(roomy), roomyVersion + 1);
    // Element 11 is the last one written. It is read through the array pointer saved before the
    // fill, which confirms that the data landed in the original backing array.
    EXPECT_EQ(*static_cast<uint16_t*>(GetScriptingArrayElementPtr(roomyItems, 11, 2)), 11);
    // Past the count the old elements stay.
    EXPECT_EQ(*static_cast<uint16_t*>(GetScriptingArrayElementPtr(roomyItems, 12, 2)), 0xAAAA);

    // Capacity 4 cannot hold 12 elements, so this list takes the replacing path.
    ScriptingObjectPtr tight = IndexList(4, 4);
    ScriptingArrayPtr tightItems = m_Runtime.ListItems(tight);
    fill(m_Self, tight);
    ASSERT_NE(m_Runtime.ListItems(tight), tightItems);
    // The new array is exactly as long as the data, with no spare room for growth.
    EXPECT_EQ(GetScriptingArrayLength(m_Runtime.ListItems(tight)), 12);
    EXPECT_EQ(m_Runtime.ListSize(tight), 12);
    EXPECT_EQ(*static_cast<uint16_t*>(GetScriptingArrayElementPtr(m_Runtime.ListItems(tight), 7, 2)), 7);
}

TEST_F(BillboardBindings, VectorListsFillWithTheirOwnElementClass)
{
    Recorded(*m_Asset).images = {Vector4f{1, 2, 3, 4}, Vector4f{5, 6, 7, 8}};
    // Capacity 1 is too short for the two stored vectors, so this fill also replaces the backing
    // array.
    ScriptingObjectPtr list = m_Runtime.NewList(m_Runtime.EngineClass("Vector4"), 16, 1, 1);
    AssetCall<ObjectCall>("GetImageTexCoordsInternal")(m_Self, list);
    ASSERT_EQ(m_Runtime.ListSize(list), 2);
    EXPECT_EQ(static_cast<Vector4f*>(GetScriptingArrayElementPtr(m_Runtime.ListItems(list), 1, 16))->z, 7.0f);

    // Two counted elements in a capacity of 4: the setter hands over 2, not 4, and filling the
    // same list back leaves its size at 2.
    ScriptingObjectPtr vertices = m_Runtime.NewList(m_Runtime.EngineClass("Vector2"), 8, 4, 2);
    AssetCall<ObjectCall>("SetVerticesInternalList")(m_Self, vertices);
    AssetCall<ObjectCall>("GetVerticesInternal")(m_Self, vertices);
    EXPECT_EQ(m_Runtime.ListSize(vertices), 2);
    EXPECT_EQ(Recorded(*m_Asset).vertices.size(), 2u);
}

TEST_F(BillboardBindings, TheMaterialIsStoredAsItsInstanceIDAndResolvedBack)
{
    // A Mesh can stand for the material because the binding stores only an instance ID, and the
    // getter resolves that ID back to the same wrapper.
    Object* mesh = CreateObjectOfType(Mesh::GetClassTypeRecord());
    ScriptingObjectPtr wrapper = m_Runtime.WrapperOf(*mesh);
    AssetCall<ObjectCall>("set_material")(m_Self, wrapper);
    EXPECT_EQ(Recorded(*m_Asset).material, mesh->GetInstanceID());
    EXPECT_EQ(AssetCall<ScriptingObjectPtr(ScriptingObjectPtr)>("get_material")(m_Self), wrapper);
    // A null reference clears the material by storing ID 0.
    AssetCall<ObjectCall>("set_material")(m_Self, nullptr);
    EXPECT_EQ(Recorded(*m_Asset).material, 0);
    DestroyObject(mesh);
}

TEST_F(BillboardBindings, MaterialPropertiesNeedTheAssetTheBlockAndTheCamera)
{
    GameObject& view = CreateGameObject("Billboard View", {"Transform", "Camera"});
    Object* camera = FindComponentOfType(view, *Camera::GetClassTypeRecord());
    ASSERT_NE(camera, nullptr);
    ScriptingObjectPtr cameraWrapper = m_Runtime.WrapperOf(*camera);
    // The block wrapper below points straight at this local sheet, so the sheet has to outlive
    // every call made with the block.
    ShaderParameterSheet sheet(kMemShader);
    ScriptingObjectPtr block = m_Runtime.NewWrapper(m_Runtime.EngineClass("MaterialPropertyBlock"), &sheet);
    ScriptingObjectPtr emptyBlock = m_Runtime.NewWrapper(m_Runtime.EngineClass("MaterialPropertyBlock"), nullptr);
    auto make = AssetCall<void(ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr)>("MakeMaterialProperties");

    // Each row has one bad argument. A missing block and a block without a native object both
    // raise with the message "GetRef", while a destroyed asset or a null camera raises with an
    // empty one.
    const struct
    {
        ScriptingObjectPtr self;
        ScriptingObjectPtr block;
        ScriptingObjectPtr camera;
        const char* message;
    } refusals[] = {{Destroyed(), block, cameraWrapper, ""}, {m_Self, nullptr, cameraWrapper, "GetRef"},
        {m_Self, emptyBlock, cameraWrapper, "GetRef"}, {m_Self, block, nullptr, ""}};
    for (const auto& r : refusals)
    {
        const auto raised = CatchManaged([&] { make(r.self, r.block, r.camera); });
        ASSERT_TRUE(raised.has_value()) << r.message;
        EXPECT_EQ(raised->className, "NullReferenceException");
        EXPECT_EQ(raised->message, r.message);
    }
    // Every refusal came before the service was called.
    EXPECT_TRUE(s_Calls.empty());

    make(m_Self, block, cameraWrapper);
    EXPECT_EQ(s_Calls, std::vector<std::string>{"makeMaterialProperties"});
    // Compared by address: the service gets the very sheet behind the block and the camera behind
    // its wrapper, not copies.
    EXPECT_EQ(s_PropertiesSheet, &sheet);
    EXPECT_EQ(s_PropertiesCamera, camera);
    DestroyObject(&view);
}

TEST_F(BillboardBindings, TheRendererHoldsItsAssetByInstanceID)
{
    GameObject& holder = CreateGameObject("Billboard Holder", {"Transform", "BillboardRenderer"});
    Object* renderer = FindComponentOfType(holder, *BillboardRenderer::GetClassTypeRecord());
    ASSERT_NE(renderer, nullptr);
    ScriptingObjectPtr rendererWrapper = m_Runtime.WrapperOf(*renderer);
    auto get = BillboardCall<ScriptingObjectPtr(ScriptingObjectPtr)>("BillboardRenderer", "get_billboard");
    auto set = BillboardCall<ObjectCall>("BillboardRenderer", "set_billboard");

    // A new renderer has no stored ID, so the getter returns null rather than raising.
    EXPECT_EQ(get(rendererWrapper), nullptr);
    set(rendererWrapper, m_Self);
    // The map is keyed by BillboardRenderer pointers while the component lookup returns an Object,
    // hence the cast.
    EXPECT_EQ(s_RendererAssets[static_cast<BillboardRenderer*>(renderer)], m_Asset->GetInstanceID());
    EXPECT_EQ(get(rendererWrapper), m_Self);

    const auto raised = CatchManaged([&] { set(m_Runtime.DestroyedWrapper(m_Runtime.EngineClass("BillboardRenderer")), m_Self); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "NullReferenceException");

    // Without billboard assets a renderer names none.
    SetBillboardAssetServices(nullptr);
    // The ID is still recorded in s_RendererAssets, so the null comes from the absent services and
    // not from a cleared reference. The getter does not raise here, unlike get_width on an asset
    // created without services.
    EXPECT_EQ(get(rendererWrapper), nullptr);
    DestroyObject(&holder);
}
