// The mesh families' native side on the fake runtime over real meshes: channel arrays allocated
// by format and dimension and measured in the elements the mesh reads, counts clamped to their
// arrays, lists filled and resized only within their backing arrays, triangles, topology and its
// logged refusal, bone weights and bind poses, blend-shape queries, combining, and each family's
// missing-receiver exception.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/Tests/GpuCapabilitiesPresets.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/Geometry/BoneWeights4.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshCombine.h"

namespace
{
// Calls the registered mesh functions by name on a fake managed runtime and checks their effect on
// real meshes. The names come from two registrars, with one lookup helper for each, and the two
// differ in the exception they raise for a missing mesh. The fixture builds a four-vertex mesh
// with a wrapper. Tests pass managed arrays or lists in, then read back the mesh, the arrays, the
// log or the caught exception. Objects created along the way are collected and destroyed at the
// end of each test. The list here holds member names in registration order.
const std::vector<std::string> kMeshCallOrder = {"Internal_Create", "SetArrayForChannelImpl",
    "GetAllocArrayFromChannelImpl", "GetArrayFromChannelImpl", "HasChannel", "ResizeList", "ExtractArrayFromList",
    "GetTrianglesImpl", "GetTrianglesNonAllocImpl", "GetIndicesImpl", "GetIndicesNonAllocImpl", "SetTrianglesImpl",
    "SetIndicesImpl", "GetBlendShapeFrameVertices", "AddBlendShapeFrame", "INTERNAL_get_bounds", "INTERNAL_set_bounds",
    "Optimize", "GetTopology", "CombineMeshes", "get_boneWeights", "set_boneWeights", "GetBoneWeightsNonAllocImpl",
    "get_bindposes", "set_bindposes", "GetBindposeCount", "GetBindposesNonAllocImpl"};
// Names bound by the second registrar, RegisterMeshGeneratedBindings, again in order. A member
// belongs to one of the two lists, and a test has to look it up with the helper for that list.
const std::vector<std::string> kMeshGeneratedCallOrder = {"get_isReadable", "get_canAccess", "get_vertexCount",
    "get_subMeshCount", "set_subMeshCount", "GetIndexStartImpl", "GetIndexCountImpl", "ClearImpl", "RecalculateBoundsImpl",
    "RecalculateNormalsImpl", "RecalculateTangentsImpl", "MarkDynamicImpl", "UploadMeshDataImpl",
    "PrintErrorCantAccessChannel", "get_vertexBufferCount", "GetNativeVertexBufferPtr", "GetNativeIndexBufferPtr",
    "get_blendShapeCount", "ClearBlendShapes", "GetBlendShapeName", "GetBlendShapeIndex", "GetBlendShapeFrameCount",
    "GetBlendShapeFrameWeight"};

// Looks the member up among the names RegisterMeshBindings registers. The caller gives the native
// signature as the template argument, and a name that isn't found is reported as a failure.
template<class Function>
Function* MeshTableCall(const char* member)
{
    Function* function = FindRegisteredBindingAs<Function>(&RegisterMeshBindings, std::string("QueltEngine.Mesh::") + member);
    EXPECT_NE(function, nullptr) << member;
    return function;
}

// The same for RegisterMeshGeneratedBindings. A member of the other registrar is not found here,
// although both use the class prefix "QueltEngine.Mesh::".
template<class Function>
Function* MeshGeneratedCall(const char* member)
{
    Function* function =
        FindRegisteredBindingAs<Function>(&RegisterMeshGeneratedBindings, std::string("QueltEngine.Mesh::") + member);
    EXPECT_NE(function, nullptr) << member;
    return function;
}

using MeshSetChannelCall = void(ScriptingObjectPtr, int32_t, int32_t, int32_t, ScriptingArrayPtr, int32_t);
using MeshAllocChannelCall = ScriptingArrayPtr(ScriptingObjectPtr, int32_t, int32_t, int32_t);
using MeshGetChannelCall = void(ScriptingObjectPtr, int32_t, int32_t, int32_t, ScriptingArrayPtr);
using MeshListCall = void(ScriptingObjectPtr, ScriptingObjectPtr, int32_t);
using MeshSetTrianglesCall = void(ScriptingObjectPtr, int32_t, ScriptingArrayPtr, int32_t, bool);

// Fixture with a fake runtime, a log capture and one mesh. m_Self is the managed wrapper of
// m_Mesh, which the bindings take as their receiver, while checks may read m_Mesh directly.
class MeshBindings : public testing::Test
{
protected:
    void SetUp() override
    {
        // Meshes are created from their class record, so the classes have to be registered before
        // MakeMesh runs.
        EnsureAllClassesRegistered();
        // Four vertices with one triangle over the first three. Vertex 3 belongs to no triangle,
        // and many expected counts below are this 4.
        m_Mesh = &MakeMesh(4);
        m_Self = m_Runtime.WrapperOf(*m_Mesh);
    }
    void TearDown() override
    {
        // Each object a test creates must be in this list once: one that is missing stays alive
        // after the test, and one listed twice would be destroyed twice.
        for (Object* object : m_Objects)
            DestroyObjectInstance(object);
    }

    /// A mesh of `vertices` positions (0, i, 0) and one triangle sub-mesh (0, 1, 2).
    Mesh& MakeMesh(uint32_t vertices)
    {
        Mesh& mesh = *static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
        // Recorded before the mesh is filled, so TearDown knows of it whatever happens in the
        // steps after this.
        m_Objects.push_back(&mesh);
        std::vector<Vector3f> positions;
        for (uint32_t i = 0; i < vertices; ++i)
            positions.push_back(Vector3f(0.0f, float(i), 0.0f));
        mesh.SetVertices(positions.data(), vertices);
        // The indices need at least three vertices; the callers here ask for 3 or 4.
        const uint32_t triangle[] = {0, 1, 2};
        mesh.SetIndices32(triangle, 3, 0, 0, true);
        return mesh;
    }

    // Builds an array whose length follows from the number of floats: nine floats at 12 bytes an
    // element make three Vector3. The count of values should be a multiple of the floats in an
    // element, since the division drops a remainder while the copy below takes every value.
    ScriptingArrayPtr FloatArray(const char* className, int32_t elementSize, std::initializer_list<float> values)
    {
        const int32_t floatsPerElement = elementSize / 4;
        ScriptingArrayPtr array = m_Runtime.NewArray(m_Runtime.EngineClass(className), elementSize,
            int32_t(values.size()) / floatsPerElement);
        // An empty array has no first element to take the address of, so the copy is skipped.
        if (values.size() != 0)
            std::memcpy(GetScriptingArrayElementPtr(array, 0, elementSize), values.begin(), values.size() * 4);
        return array;
    }
    ScriptingArrayPtr IntArray(std::initializer_list<int32_t> values)
    {
        ScriptingArrayPtr array = m_Runtime.NewArray(m_Runtime.Class("System", "Int32"), 4, int32_t(values.size()));
        if (values.size() != 0)
            std::memcpy(GetScriptingArrayElementPtr(array, 0, 4), values.begin(), values.size() * 4);
        return array;
    }
    // Reads the element size from the array's own class, so one helper serves Vector2, Vector3 and
    // Color arrays. Four Vector3 are 48 bytes and come back as 12 floats.
    static std::vector<float> Floats(ScriptingArrayPtr array)
    {
        const int32_t elementSize = GetScriptingArrayElementSizeOfArray(GetManagedObjectClass(reinterpret_cast<ScriptingObjectPtr>(array)));
        const size_t bytes = size_t(GetScriptingArrayLength(array)) * size_t(elementSize);
        std::vector<float> out(bytes / 4);
        if (bytes != 0)
            std::memcpy(out.data(), GetScriptingArrayElementPtr(array, 0, 1), bytes);
        return out;
    }
    // The caller gives the count because the backing array of a list may be longer than the list:
    // with capacity 10 and size 3, only the first three entries mean anything. A count of zero or
    // less gives an empty result.
    static std::vector<int32_t> Ints(ScriptingArrayPtr array, int32_t count)
    {
        std::vector<int32_t> out(size_t(count > 0 ? count : 0));
        if (count > 0)
            std::memcpy(out.data(), GetScriptingArrayElementPtr(array, 0, 4), size_t(count) * 4);
        return out;
    }
    static void ExpectRaised(const std::optional<FakeManagedException>& raised, const char* className, const std::string& message,
        const std::string& what)
    {
        // Stops this helper when nothing was raised, since the lines below read the optional's
        // value. The calling test goes on.
        ASSERT_TRUE(raised.has_value()) << what;
        EXPECT_EQ(raised->className, className) << what;
        EXPECT_EQ(raised->message, message) << what;
    }

    /// A refusal of the mesh's own operations: raised as the argument exception where a runtime
    /// takes it, logged otherwise (the fake runtime does not stand in for the mesh's raise).
    void ExpectRefused(const std::function<void()>& call, const std::string& message, const std::string& what)
    {
        // Emptied first, so a message found afterwards was logged by this call and not by an
        // earlier one.
        m_Log.Clear();
        const auto raised = CatchManaged(call);
        if (raised.has_value())
        {
            EXPECT_EQ(raised->className, "ArgumentException") << what;
            EXPECT_EQ(raised->message, message) << what;
            // A raised refusal has been checked in full at this point; the log is looked at just
            // for a refusal that came without an exception.
            return;
        }
        EXPECT_TRUE(m_Log.Contains(message)) << what;
    }

    FakeScriptingRuntime m_Runtime;
    LogCapture m_Log;
    Mesh* m_Mesh = nullptr;
    ScriptingObjectPtr m_Self = nullptr;
    std::vector<Object*> m_Objects;
};
} // namespace

TEST_F(MeshBindings, EachRegistrarBindsItsNamesOnceInOrder)
{
    // One registrar together with the full names it must bind, so both families go through the
    // same two checks.
    struct MeshFamily
    {
        void (*registrar)();
        std::vector<std::string> names;
    };
    std::vector<std::string> table;
    for (const std::string& name : kMeshCallOrder)
        table.push_back("QueltEngine.Mesh::" + name);
    // The last three names belong to two other classes, but the same registrar binds them after
    // the Mesh ones. They are added with their full names because the loop above puts the Mesh
    // prefix on the rest.
    table.push_back("QueltEngine.StaticBatchingHelper::InternalCombineVertices");
    table.push_back("QueltEngine.StaticBatchingHelper::InternalCombineIndices");
    table.push_back("QueltEngine.CombineInstanceHelper::GetMesh");
    std::vector<std::string> generated;
    for (const std::string& name : kMeshGeneratedCallOrder)
        generated.push_back("QueltEngine.Mesh::" + name);
    for (const MeshFamily& family : {MeshFamily{&RegisterMeshBindings, table}, MeshFamily{&RegisterMeshGeneratedBindings, generated}})
    {
        EXPECT_TRUE(RegistersExactlyOnce(family.registrar, family.names));
        std::vector<std::string> order;
        // Collects the names as they were captured and compares the sequences, so an entry that
        // moved within its registrar is found too.
        for (const CapturedRegistration& registration : CaptureRegistrations(family.registrar))
            order.push_back(registration.name);
        EXPECT_EQ(order, family.names);
    }
}

TEST_F(MeshBindings, ChannelArraysAreAllocatedByFormatAndDimension)
{
    struct AllocCase
    {
        int32_t channel, format, dim;
        const char* className; // null: no array
        int32_t elementSize;
    };
    // The array's class depends on channel, format and dimension together. Channel 2 gives Color
    // for format 0, where channel 6 with the same four floats gives Vector4. With format 1 the
    // dimension makes no difference: 4 and 7 both give Color32. Dimensions 1 and 5 and channels -1
    // and 8 give no array.
    const AllocCase cases[] = {
        {2, 0, 4, "Color", 16},
        {2, 1, 4, "Color32", 4},
        {2, 1, 7, "Color32", 4},
        {3, 0, 2, "Vector2", 8},
        {3, 0, 3, "Vector3", 12},
        {6, 0, 4, "Vector4", 16},
        {0, 0, 3, "Vector3", 12},
        {3, 0, 5, nullptr, 0},
        {3, 0, 1, nullptr, 0},
        {8, 0, 3, nullptr, 0},
        {-1, 0, 3, nullptr, 0},
    };
    auto alloc = MeshTableCall<MeshAllocChannelCall>("GetAllocArrayFromChannelImpl");
    for (const AllocCase& row : cases)
    {
        const std::string what = std::to_string(row.channel) + "/" + std::to_string(row.format) + "/" + std::to_string(row.dim);
        ScriptingArrayPtr array = alloc(m_Self, row.channel, row.format, row.dim);
        if (row.className == nullptr)
        {
            // A combination with no matching class answers null and does not raise.
            EXPECT_EQ(array, nullptr) << what;
            continue;
        }
        ASSERT_NE(array, nullptr) << what;
        // The length is the mesh's vertex count, also for channels this mesh has no data in, such
        // as 2 and 3.
        EXPECT_EQ(GetScriptingArrayLength(array), 4) << what;
        // The expected class is taken from a one-element array made for the comparison, since what
        // has to match is the class of the array and not that of its elements.
        EXPECT_EQ(GetManagedObjectClass(reinterpret_cast<ScriptingObjectPtr>(array)),
            GetManagedObjectClass(reinterpret_cast<ScriptingObjectPtr>(m_Runtime.NewArray(m_Runtime.EngineClass(row.className), row.elementSize, 1))))
            << what;
    }
    // Shows that the array is filled as well as allocated: the positions are the (0, i, 0) that
    // MakeMesh wrote.
    const std::vector<float> positions = Floats(alloc(m_Self, 0, 0, 3));
    EXPECT_EQ(positions, (std::vector<float> {0, 0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0}));
}

TEST_F(MeshBindings, AChannelIsSetFromNoMoreElementsThanItsArrayHolds)
{
    auto setChannel = MeshTableCall<MeshSetChannelCall>("SetArrayForChannelImpl");
    auto alloc = MeshTableCall<MeshAllocChannelCall>("GetAllocArrayFromChannelImpl");
    // A count past the array is clamped to it.
    setChannel(m_Self, 0, 0, 3, FloatArray("Vector3", 12, {1, 2, 3, 4, 5, 6, 7, 8, 9}), 100);
    // The array has three positions and the count says 100, so three are taken. Setting positions
    // also sets the size of the mesh, which drops from 4 vertices to 3.
    EXPECT_EQ(m_Mesh->GetVertexCount(), 3u);
    EXPECT_EQ(Floats(alloc(m_Self, 0, 0, 3)), (std::vector<float> {1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // Positions are three floats whatever array they come in: six Vector2 are four positions.
    setChannel(m_Self, 0, 0, 3, FloatArray("Vector2", 8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), 6);
    // Six Vector2 are 48 bytes, and 48 / 12 makes four positions. The limit is worked out in the
    // channel's elements, not in those of the array passed.
    EXPECT_EQ(m_Mesh->GetVertexCount(), 4u);
    // Colours as bytes, then read back as floats and as bytes.
    ScriptingArrayPtr bytes = m_Runtime.NewArray(m_Runtime.EngineClass("Color32"), 4, 4);
    // Red, green, blue and a fully clear black. With 0 and 255 alone, the float form is exactly 0
    // and 1, so it can be compared without a tolerance.
    const uint8_t colors[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 0, 0};
    std::memcpy(GetScriptingArrayElementPtr(bytes, 0, 4), colors, sizeof(colors));
    setChannel(m_Self, 2, 1, 4, bytes, 4);
    EXPECT_EQ(Floats(alloc(m_Self, 2, 0, 4)), (std::vector<float> {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0}));
    ScriptingArrayPtr back = alloc(m_Self, 2, 1, 4);
    // Read back in the format it was set in, the data must match byte for byte, with no loss on
    // the way through the mesh.
    EXPECT_EQ(std::memcmp(GetScriptingArrayElementPtr(back, 0, 4), colors, sizeof(colors)), 0);
    // A negative count sets nothing: the channel goes.
    auto hasChannel = MeshTableCall<bool(ScriptingObjectPtr, int32_t)>("HasChannel");
    setChannel(m_Self, 3, 0, 2, FloatArray("Vector2", 8, {0.5f, 0.25f, 1, 1, 0, 0, 1, 0}), 4);
    EXPECT_TRUE(hasChannel(m_Self, 3));
    // The same values as the call before, with only the count changed, so the loss of the channel
    // is due to the negative count.
    setChannel(m_Self, 3, 0, 2, FloatArray("Vector2", 8, {0.5f, 0.25f, 1, 1, 0, 0, 1, 0}), -3);
    EXPECT_FALSE(hasChannel(m_Self, 3)) << "a count of 0 removes the channel";

    auto getInto = MeshTableCall<MeshGetChannelCall>("GetArrayFromChannelImpl");
    // Filled with 9s so that an element the call does not write can be seen in the result.
    ScriptingArrayPtr into = FloatArray("Vector3", 12, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
    getInto(m_Self, 0, 0, 3, into);
    EXPECT_EQ(Floats(into), (std::vector<float> {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    // Four Vector2 hold two and two thirds positions: too short for the mesh's four, and nothing
    // is written into them.
    ScriptingArrayPtr shortArray = FloatArray("Vector2", 8, {7, 7, 7, 7, 7, 7, 7, 7});
    ExpectRefused([&] { getInto(m_Self, 0, 0, 3, shortArray); },
        "Mesh.GetArrayFromChannelImpl: the array holds 2 elements but the mesh has 4 vertices", "short array");
    // The refusal comes before any copying: even the two whole positions that would have fitted
    // are not written.
    EXPECT_EQ(Floats(shortArray), (std::vector<float>(8, 7.0f)));
    // An array of references has room for four positions in bytes, but its slots hold no floats:
    // it holds no elements of the channel, and nothing is written into it.
    ScriptingArrayPtr strings = m_Runtime.NewArray(m_Runtime.Class("System", "String"), 8, 6);
    ExpectRefused([&] { getInto(m_Self, 0, 0, 3, strings); },
        "Mesh.GetArrayFromChannelImpl: the array holds 0 elements but the mesh has 4 vertices", "array of references");
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(GetScriptingArrayElementObject(strings, i), nullptr) << i;
}

TEST_F(MeshBindings, ChannelsAreReportedAndAnUnknownOneIsNot)
{
    auto hasChannel = MeshTableCall<bool(ScriptingObjectPtr, int32_t)>("HasChannel");
    // Channel 0 is there because MakeMesh sets positions. The channels without data and the
    // numbers outside the range get the same plain false, with no exception.
    const std::pair<int32_t, bool> cases[] = {{-1, false}, {0, true}, {1, false}, {2, false}, {7, false}, {8, false}, {1000, false}};
    for (const auto& [channel, expected] : cases)
        EXPECT_EQ(hasChannel(m_Self, channel), expected) << channel;
}

TEST_F(MeshBindings, AListIsResizedWithinItsItemsAndFilledToExactlyItsCount)
{
    ScriptingClassPtr intClass = m_Runtime.Class("System", "Int32");
    auto resize = MeshTableCall<void(ScriptingObjectPtr, int32_t)>("ResizeList");
    // A list with six backing items of 4 bytes, one of them in use. ResizeList may change the size
    // up to those six but does not enlarge the backing array.
    ScriptingObjectPtr list = m_Runtime.NewList(intClass, 4, 6, 1);
    resize(list, 6);
    EXPECT_EQ(m_Runtime.ListSize(list), 6);
    // Checked by hand rather than with ExpectRaised, because a null list is reported through the
    // parameter name.
    const auto nullList = CatchManaged([&] { resize(nullptr, 0); });
    ASSERT_TRUE(nullList.has_value());
    EXPECT_EQ(nullList->className, "ArgumentNullException");
    EXPECT_EQ(nullList->parameter, "list");
    ExpectRaised(CatchManaged([&] { resize(list, 7); }), "ArgumentException",
        "Mesh.ResizeList: size 7 is negative or past the list's 6 items", "past the items");
    ExpectRaised(CatchManaged([&] { resize(list, -1); }), "ArgumentException",
        "Mesh.ResizeList: size -1 is negative or past the list's 6 items", "negative");
    // A live wrapper of another class, here the mesh itself, must be recognised as no list before
    // its fields are read as if it were one.
    ExpectRaised(CatchManaged([&] { resize(m_Self, 0); }), "ArgumentException", "Mesh.ResizeList: the object is no List<T>",
        "an object that is no list");
    EXPECT_EQ(m_Runtime.ListSize(list), 6) << "a refused size changes nothing";
    // The very backing array is returned, not a copy, so a caller that writes to it changes the
    // list.
    EXPECT_EQ(MeshTableCall<ScriptingArrayPtr(ScriptingObjectPtr)>("ExtractArrayFromList")(list), m_Runtime.ListItems(list));

    // A short backing array is replaced by one of exactly the count; a long one is kept.
    auto triangles = MeshTableCall<MeshListCall>("GetTrianglesNonAllocImpl");
    // The mesh has three indices, so capacity 1 forces a new backing array and capacity 10 leaves
    // room to spare.
    for (const int32_t capacity : {1, 10})
    {
        ScriptingObjectPtr into = m_Runtime.NewList(intClass, 4, capacity, 0);
        ScriptingArrayPtr before = m_Runtime.ListItems(into);
        const int32_t version = m_Runtime.ListVersion(into);
        triangles(m_Self, into, 0);
        EXPECT_EQ(m_Runtime.ListSize(into), 3) << capacity;
        // The version goes up by one when the list is filled. A managed List<T> compares this
        // number while it is being enumerated, so a fill that left it alone would go unnoticed by
        // a running loop.
        EXPECT_EQ(m_Runtime.ListVersion(into), version + 1) << capacity;
        EXPECT_EQ(GetScriptingArrayLength(m_Runtime.ListItems(into)), capacity < 3 ? 3 : capacity) << capacity;
        // The array is the same one just when it was long enough. With capacity 10 it keeps its
        // length of 10, and the size of 3 tells how much of it is in use.
        EXPECT_EQ(m_Runtime.ListItems(into) == before, capacity >= 3) << capacity;
        EXPECT_EQ(Ints(m_Runtime.ListItems(into), 3), (std::vector<int32_t> {0, 1, 2})) << capacity;
    }
}

// The list calls take any object: a list of another element type holds room for its own elements,
// not the mesh's (bytes too narrow, references where values would go), and is left as it was.
TEST_F(MeshBindings, AListOfAnotherElementTypeIsLeftAsItWas)
{
    struct ForeignList
    {
        const char* nameSpace;
        const char* name;
        int32_t elementSize;
    };
    // The three indices need 12 bytes. Three Byte items have 3, which is too few, but three String
    // slots have 24 and three Vector3 have 36. Room in bytes is therefore not enough to accept a
    // list; its element type has to match.
    const ForeignList lists[] = {{"System", "Byte", 1}, {"System", "String", 8}, {"QueltEngine", "Vector3", 12}};
    auto triangles = MeshTableCall<MeshListCall>("GetTrianglesNonAllocImpl");
    auto indices = MeshTableCall<MeshListCall>("GetIndicesNonAllocImpl");
    for (const ForeignList& foreign : lists)
    {
        // Both list calls take the same path in this test, with a fresh list for each so that one
        // cannot disturb the other.
        for (const auto& [call, fill] : {std::pair {"triangles", triangles}, std::pair {"indices", indices}})
        {
            const std::string what = std::string(call) + " into a List<" + foreign.name + ">";
            ScriptingObjectPtr into = m_Runtime.NewList(m_Runtime.Class(foreign.nameSpace, foreign.name), foreign.elementSize, 3, 0);
            ScriptingArrayPtr before = m_Runtime.ListItems(into);
            const int32_t version = m_Runtime.ListVersion(into);
            // A copy of the backing bytes from before the call. Size, version and array identity
            // would all stay the same if the call wrote into the old array, so the contents are
            // compared as well.
            std::vector<uint8_t> bytes(size_t(3 * foreign.elementSize));
            std::memcpy(bytes.data(), GetScriptingArrayElementPtr(before, 0, 1), bytes.size());
            fill(m_Self, into, 0);
            EXPECT_EQ(m_Runtime.ListSize(into), 0) << what;
            EXPECT_EQ(m_Runtime.ListVersion(into), version) << what;
            EXPECT_EQ(m_Runtime.ListItems(into), before) << what;
            EXPECT_EQ(std::memcmp(bytes.data(), GetScriptingArrayElementPtr(before, 0, 1), bytes.size()), 0) << what;
        }
    }
}

TEST_F(MeshBindings, TrianglesAreSetFromClampedCountsAndReadPerSubMeshOrAll)
{
    auto setTriangles = MeshTableCall<MeshSetTrianglesCall>("SetTrianglesImpl");
    auto getTriangles = MeshTableCall<ScriptingArrayPtr(ScriptingObjectPtr, int32_t)>("GetTrianglesImpl");
    auto getTopology = MeshTableCall<int32_t(ScriptingObjectPtr, int32_t)>("GetTopology");
    // Sub-mesh 1 has to exist before triangles can be put in it; the mesh starts with one.
    MeshGeneratedCall<void(ScriptingObjectPtr, int32_t)>("set_subMeshCount")(m_Self, 2);
    setTriangles(m_Self, 1, IntArray({1, 2, 3}), 50, true);
    // -1 asks for the triangles of the whole mesh, which come in sub-mesh order: (0, 1, 2) from
    // the first, then (1, 2, 3). The count of 50 given for the second was cut to the three indices
    // in its array.
    ScriptingArrayPtr all = getTriangles(m_Self, -1);
    EXPECT_EQ(Ints(all, GetScriptingArrayLength(all)), (std::vector<int32_t> {0, 1, 2, 1, 2, 3}));
    ScriptingArrayPtr second = getTriangles(m_Self, 1);
    EXPECT_EQ(Ints(second, GetScriptingArrayLength(second)), (std::vector<int32_t> {1, 2, 3}));

    // -1 makes one sub-mesh of the triangles given.
    setTriangles(m_Self, -1, IntArray({3, 2, 1, 0, 1, 2}), 6, true);
    // Setting with -1 replaced both sub-meshes by a single one that holds the two triangles.
    EXPECT_EQ(MeshGeneratedCall<int32_t(ScriptingObjectPtr)>("get_subMeshCount")(m_Self), 1);
    MeshTableCall<void(ScriptingObjectPtr, int32_t, int32_t, ScriptingArrayPtr, int32_t, bool)>("SetIndicesImpl")(
        m_Self, 0, 3, IntArray({0, 1, 1, 2}), 4, false);
    EXPECT_EQ(getTopology(m_Self, 0), 3);

    // The mesh has one sub-mesh again, so 1 is the first index past the end.
    for (const int32_t subMesh : {-1, 1, 1000})
    {
        // Cleared on each turn, since the three refusals log the same text and an earlier one
        // would satisfy the check. The returned 0 does not mark the refusal; the log line does.
        m_Log.Clear();
        EXPECT_EQ(getTopology(m_Self, subMesh), 0) << subMesh;
        EXPECT_TRUE(m_Log.Contains("Failed getting topology. Submesh index is out of bounds.")) << subMesh;
    }
}

TEST_F(MeshBindings, BoneWeightsAndBindPosesComeBackAtTheirStoredCount)
{
    ScriptingClassPtr boneClass = m_Runtime.EngineClass("BoneWeight");
    ScriptingArrayPtr weights = m_Runtime.NewArray(boneClass, 32, 4);
    for (int32_t i = 0; i < 4; ++i)
    {
        // Zeroed first, so that the weights and indices not set here have known bytes for the
        // memcmp below.
        BoneWeights4 weight{};
        weight.weight[0] = 1.0f;
        // A different bone for each vertex, so weights that came back in another order would not
        // match.
        weight.boneIndex[0] = i;
        std::memcpy(GetScriptingArrayElementPtr(weights, i, 32), &weight, sizeof(weight));
    }
    auto getWeights = MeshTableCall<ScriptingArrayPtr(ScriptingObjectPtr)>("get_boneWeights");
    // A mesh without bone weights answers an empty array, not null.
    EXPECT_EQ(GetScriptingArrayLength(getWeights(m_Self)), 0);
    MeshTableCall<void(ScriptingObjectPtr, ScriptingArrayPtr)>("set_boneWeights")(m_Self, weights);
    ScriptingArrayPtr back = getWeights(m_Self);
    ASSERT_EQ(GetScriptingArrayLength(back), 4);
    // Four elements of 32 bytes are compared in one go.
    EXPECT_EQ(std::memcmp(GetScriptingArrayElementPtr(back, 0, 32), GetScriptingArrayElementPtr(weights, 0, 32), 128), 0);
    // The list starts with no backing items at all, so filling it has to give it a new array.
    ScriptingObjectPtr list = m_Runtime.NewList(boneClass, 32, 0, 0);
    MeshTableCall<void(ScriptingObjectPtr, ScriptingObjectPtr)>("GetBoneWeightsNonAllocImpl")(m_Self, list);
    EXPECT_EQ(m_Runtime.ListSize(list), 4);

    ScriptingClassPtr matrixClass = m_Runtime.EngineClass("Matrix4x4");
    ScriptingArrayPtr poses = m_Runtime.NewArray(matrixClass, 64, 2);
    // Only the second matrix gets the identity, so reading element 1 back also shows that the two
    // kept their places.
    std::memcpy(GetScriptingArrayElementPtr(poses, 1, 64), &Matrix4x4f::identity, 64);
    MeshTableCall<void(ScriptingObjectPtr, ScriptingArrayPtr)>("set_bindposes")(m_Self, poses);
    EXPECT_EQ(MeshTableCall<int32_t(ScriptingObjectPtr)>("GetBindposeCount")(m_Self), 2);
    ScriptingArrayPtr posesBack = MeshTableCall<ScriptingArrayPtr(ScriptingObjectPtr)>("get_bindposes")(m_Self);
    ASSERT_EQ(GetScriptingArrayLength(posesBack), 2);
    EXPECT_EQ(std::memcmp(GetScriptingArrayElementPtr(posesBack, 1, 64), &Matrix4x4f::identity, 64), 0);
    // Starts with five of five items in use. The size has to come down to the two stored poses,
    // not just stay at what the list could hold.
    ScriptingObjectPtr poseList = m_Runtime.NewList(matrixClass, 64, 5, 5);
    MeshTableCall<void(ScriptingObjectPtr, ScriptingObjectPtr)>("GetBindposesNonAllocImpl")(m_Self, poseList);
    EXPECT_EQ(m_Runtime.ListSize(poseList), 2);
}

TEST_F(MeshBindings, BlendShapeQueriesRaiseForBadIndicesAndNameTheShapes)
{
    const std::vector<Vector3f> deltas(4, Vector3f(0.0f, 0.5f, 0.0f));
    auto addFrame = MeshTableCall<void(ScriptingObjectPtr, ScriptingStringPtr, float, ScriptingArrayPtr, ScriptingArrayPtr, ScriptingArrayPtr)>("AddBlendShapeFrame");
    ScriptingArrayPtr deltaArray = m_Runtime.NewArray(m_Runtime.EngineClass("Vector3"), 12, 4);
    // Four deltas of 12 bytes, one for each vertex of the mesh.
    std::memcpy(GetScriptingArrayElementPtr(deltaArray, 0, 12), deltas.data(), 48);
    addFrame(m_Self, m_Runtime.NewString("Smile"), 100.0f, deltaArray, nullptr, nullptr);
    EXPECT_EQ(MeshGeneratedCall<int32_t(ScriptingObjectPtr)>("get_blendShapeCount")(m_Self), 1);
    auto name = MeshGeneratedCall<ScriptingStringPtr(ScriptingObjectPtr, int32_t)>("GetBlendShapeName");
    EXPECT_EQ(m_Runtime.StringText(name(m_Self, 0)), "Smile");
    EXPECT_EQ(MeshGeneratedCall<int32_t(ScriptingObjectPtr, ScriptingStringPtr)>("GetBlendShapeIndex")(m_Self, m_Runtime.NewString("Smile")), 0);
    // A null name is looked up like one that matches no shape: the answer is -1 and nothing is
    // raised.
    EXPECT_EQ(MeshGeneratedCall<int32_t(ScriptingObjectPtr, ScriptingStringPtr)>("GetBlendShapeIndex")(m_Self, nullptr), -1);
    EXPECT_EQ(MeshGeneratedCall<float(ScriptingObjectPtr, int32_t, int32_t)>("GetBlendShapeFrameWeight")(m_Self, 0, 0), 100.0f);

    auto frameWeight = MeshGeneratedCall<float(ScriptingObjectPtr, int32_t, int32_t)>("GetBlendShapeFrameWeight");
    auto frameCount = MeshGeneratedCall<int32_t(ScriptingObjectPtr, int32_t)>("GetBlendShapeFrameCount");
    struct BadIndexCase
    {
        const char* what;
        std::function<void()> call;
        const char* message;
    };
    // The mesh has one shape with one frame, so index 1 is just past the end for both. The last
    // row uses a good shape, and its message therefore names the frame and not the shape.
    const BadIndexCase cases[] = {
        {"name of shape 1", [&] { name(m_Self, 1); }, "Blend shape index out of range."},
        {"name of shape -1", [&] { name(m_Self, -1); }, "Blend shape index out of range."},
        {"frames of shape 3", [&] { frameCount(m_Self, 3); }, "Blend shape index out of range."},
        {"weight of shape 1", [&] { frameWeight(m_Self, 1, 0); }, "Blend shape index out of range."},
        {"weight of frame 1", [&] { frameWeight(m_Self, 0, 1); }, "Blend shape frame index out of range."},
    };
    for (const BadIndexCase& row : cases)
        ExpectRefused(row.call, row.message, row.what);

    // A delta array of another element type is read only as far as its bytes reach.
    auto frameVertices = MeshTableCall<void(ScriptingObjectPtr, int32_t, int32_t, ScriptingArrayPtr, ScriptingArrayPtr, ScriptingArrayPtr)>("GetBlendShapeFrameVertices");
    ScriptingArrayPtr out = m_Runtime.NewArray(m_Runtime.EngineClass("Vector3"), 12, 4);
    frameVertices(m_Self, 0, 0, out, nullptr, nullptr);
    EXPECT_EQ(std::memcmp(GetScriptingArrayElementPtr(out, 0, 12), deltas.data(), 48), 0);
    // Four Vector2 are 32 bytes, room for two whole deltas where the mesh has four vertices. The
    // array's length of 4 would match the vertex count, so it has to be measured in bytes.
    ScriptingArrayPtr narrow = FloatArray("Vector2", 8, {0, 0, 0, 0, 0, 0, 0, 0});
    ExpectRefused([&] { frameVertices(m_Self, 0, 0, narrow, nullptr, nullptr); },
        "GetBlendShapeFrameVertices() output arrays size must match mesh vertex count", "Vector2 output");
}

TEST_F(MeshBindings, SubMeshCountsAndBoundsGoThroughTheMesh)
{
    auto setCount = MeshGeneratedCall<void(ScriptingObjectPtr, int32_t)>("set_subMeshCount");
    auto getCount = MeshGeneratedCall<int32_t(ScriptingObjectPtr)>("get_subMeshCount");
    // A negative count is logged and the mesh keeps its one sub-mesh; the call is made without
    // CatchManaged, so it is expected to return normally.
    setCount(m_Self, -1);
    EXPECT_TRUE(m_Log.Contains("subMeshCount can't be set to negative value"));
    EXPECT_EQ(getCount(m_Self), 1);
    EXPECT_EQ(MeshGeneratedCall<int32_t(ScriptingObjectPtr)>("get_vertexCount")(m_Self), 4);
    EXPECT_EQ(MeshGeneratedCall<uint32_t(ScriptingObjectPtr, int32_t)>("GetIndexCountImpl")(m_Self, 0), 3u);

    const AABB box(Vector3f(1, 2, 3), Vector3f(4, 5, 6));
    MeshTableCall<void(ScriptingObjectPtr, const AABB*)>("INTERNAL_set_bounds")(m_Self, &box);
    AABB back;
    MeshTableCall<void(ScriptingObjectPtr, AABB*)>("INTERNAL_get_bounds")(m_Self, &back);
    // Both corners are compared with those of the box that was sent, so the test does not depend
    // on how the constructor reads its two vectors.
    EXPECT_EQ(back.GetMin(), box.GetMin());
    EXPECT_EQ(back.GetMax(), box.GetMax());
    // Vertex 3 is used by no triangle, so an unchanged count of 4 also means Optimize did not drop
    // it.
    const uint32_t before = m_Mesh->GetVertexCount();
    MeshTableCall<void(ScriptingObjectPtr)>("Optimize")(m_Self);
    EXPECT_EQ(m_Mesh->GetVertexCount(), before);
}

TEST_F(MeshBindings, NativeBufferIndicesAreCheckedAgainstTheStreamsAndAccessErrorsNameTheChannel)
{
    // Both global slots are saved because this test points them at a device on its own stack, and
    // the fixture does not put them back.
    GfxDevice* previous = GetMainGfxDevice();
    GfxDevice* previousExecuting = GetExecutingGfxDevice();
    TracingGfxDevice device(kGfxRendererOpenGLCore);
    GpuCapabilities caps;
    MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kLlvmpipeLike, caps);
    device.SetCaps(caps);
    SetGfxDevice(&device);
    SetExecutingGfxDevice(&device);
    const int32_t streams = MeshGeneratedCall<int32_t(ScriptingObjectPtr)>("get_vertexBufferCount")(m_Self);
    EXPECT_EQ(streams, 1) << "positions only: one stream";
    auto pointer = MeshGeneratedCall<void*(ScriptingObjectPtr, int32_t)>("GetNativeVertexBufferPtr");
    // With one stream the valid range is [0,1): 1 is the first index past it, 5 is well outside
    // and -1 is below. For 5 the text ends in "got 5, should be [0,1)".
    for (const int32_t index : {5, 1, -1})
        ExpectRefused([&] { pointer(m_Self, index); },
            "Invalid buffer index - got " + std::to_string(index) + ", should be [0," + std::to_string(streams) + ")",
            std::to_string(index));
    // The mesh lives until TearDown but this device ends with the test, so the mesh has to give up
    // its buffers while the device still exists. The global slots are put back after that.
    m_Mesh->ReleaseDeviceBuffers(device);
    SetGfxDevice(previous);
    SetExecutingGfxDevice(previousExecuting);

    m_Mesh->SetName("Rock");
    // Drops what the buffer refusals logged. The message checked next must carry the name set
    // above and the word for channel 2.
    m_Log.Clear();
    MeshGeneratedCall<void(ScriptingObjectPtr, int32_t)>("PrintErrorCantAccessChannel")(m_Self, 2);
    EXPECT_TRUE(m_Log.Contains(
        "Not allowed to access colors on mesh 'Rock' (isReadable is false; Read/Write must be enabled in import settings)"));
}

TEST_F(MeshBindings, CombiningResolvesMeshesByInstanceIDAndTheHelperFindsThem)
{
    Mesh& source = MakeMesh(3);
    // Two elements of 104 bytes, the stride at which the binding walks the array; the native
    // struct is copied to the start of each.
    ScriptingArrayPtr combine = m_Runtime.NewArray(m_Runtime.EngineClass("CombineInstance"), 104, 2);
    for (int32_t i = 0; i < 2; ++i)
    {
        ScriptCombineInstance element{};
        // The element refers to its mesh by instance ID and not by pointer or wrapper. Both
        // elements name the same mesh, which is allowed.
        element.meshInstanceID = source.GetInstanceID();
        std::memcpy(element.transform, &Matrix4x4f::identity, 64);
        std::memcpy(GetScriptingArrayElementPtr(combine, i, 104), &element, sizeof(element));
    }
    MeshTableCall<void(ScriptingObjectPtr, ScriptingArrayPtr, bool, bool, bool)>("CombineMeshes")(m_Self, combine, true, true, false);
    // Two copies of a three-vertex mesh make 6. The four vertices the target had before are
    // replaced, not added to, which would give 10.
    EXPECT_EQ(m_Mesh->GetVertexCount(), 6u);
    EXPECT_EQ(m_Mesh->GetSubMeshCount(), 1u);

    auto getMesh = FindRegisteredBindingAs<ScriptingObjectPtr(int32_t)>(&RegisterMeshBindings, "QueltEngine.CombineInstanceHelper::GetMesh");
    ASSERT_NE(getMesh, nullptr);
    // ID 0 stands for no mesh, and like the unknown ID at the end of this test it answers null
    // without raising.
    EXPECT_EQ(getMesh(0), nullptr);
    ScriptingObjectPtr sourceWrapper = m_Runtime.WrapperOf(source);
    // The helper returns the wrapper the mesh already has, so managed code comparing references
    // sees the same object.
    EXPECT_EQ(getMesh(source.GetInstanceID()), sourceWrapper);
    EXPECT_EQ(getMesh(-123456), nullptr);
}

TEST_F(MeshBindings, TheConstructorMakesAMeshForItsWrapper)
{
    // A bare wrapper without a native object, as it stands when the managed constructor calls into
    // native code. Internal_Create makes the mesh and stores it in the wrapper.
    ScriptingObjectPtr self = m_Runtime.NewWrapper(m_Runtime.EngineClass("Mesh"), nullptr);
    MeshTableCall<void(ScriptingObjectPtr)>("Internal_Create")(self);
    Object* made = static_cast<Object*>(GetWrapperNativePointer(self));
    ASSERT_NE(made, nullptr);
    // This mesh did not come from MakeMesh, so it is added by hand for TearDown to destroy.
    m_Objects.push_back(made);
    EXPECT_TRUE(made->IsDerivedFrom(*Mesh::GetClassTypeRecord()));
    EXPECT_EQ(static_cast<Mesh*>(made)->GetVertexCount(), 0u);
}

TEST_F(MeshBindings, EachFamilyRaisesItsOwnExceptionForAMissingMesh)
{
    ScriptingObjectPtr gone = m_Runtime.DestroyedWrapper(m_Runtime.EngineClass("Mesh"));
    // The other arguments are mostly null or empty, so a binding that looked at them before the
    // receiver could fail in some other way. Both kinds of missing mesh are used: a null receiver
    // and a wrapper whose mesh is gone.
    const std::vector<std::pair<const char*, std::function<void()>>> table = {
        {"GetTopology", [&] { MeshTableCall<int32_t(ScriptingObjectPtr, int32_t)>("GetTopology")(gone, 0); }},
        {"SetArrayForChannelImpl", [&] { MeshTableCall<MeshSetChannelCall>("SetArrayForChannelImpl")(nullptr, 0, 0, 3, nullptr, 0); }},
        {"GetBlendShapeFrameVertices", [&] { MeshTableCall<void(ScriptingObjectPtr, int32_t, int32_t, ScriptingArrayPtr, ScriptingArrayPtr, ScriptingArrayPtr)>("GetBlendShapeFrameVertices")(gone, 0, 0, nullptr, nullptr, nullptr); }},
        {"AddBlendShapeFrame", [&] { MeshTableCall<void(ScriptingObjectPtr, ScriptingStringPtr, float, ScriptingArrayPtr, ScriptingArrayPtr, ScriptingArrayPtr)>("AddBlendShapeFrame")(gone, nullptr, 1.0f, nullptr, nullptr, nullptr); }},
        {"get_boneWeights", [&] { MeshTableCall<ScriptingArrayPtr(ScriptingObjectPtr)>("get_boneWeights")(gone); }},
        {"Optimize", [&] { MeshTableCall<void(ScriptingObjectPtr)>("Optimize")(gone); }},
    };
    for (const auto& [what, call] : table)
        ExpectRaised(CatchManaged(call), "NullReferenceException", "", what);

    // Three of these rows carry an argument the mesh itself would refuse: a sub-mesh count of -1,
    // shape -1 and buffer 5. The receiver's exception must come first all the same.
    const std::vector<std::pair<const char*, std::function<void()>>> generated = {
        {"get_vertexCount", [&] { MeshGeneratedCall<int32_t(ScriptingObjectPtr)>("get_vertexCount")(gone); }},
        {"set_subMeshCount", [&] { MeshGeneratedCall<void(ScriptingObjectPtr, int32_t)>("set_subMeshCount")(nullptr, -1); }},
        {"GetBlendShapeName", [&] { MeshGeneratedCall<ScriptingStringPtr(ScriptingObjectPtr, int32_t)>("GetBlendShapeName")(gone, -1); }},
        {"GetNativeVertexBufferPtr", [&] { MeshGeneratedCall<void*(ScriptingObjectPtr, int32_t)>("GetNativeVertexBufferPtr")(gone, 5); }},
    };
    for (const auto& [what, call] : generated)
    {
        const auto raised = CatchManaged(call);
        ASSERT_TRUE(raised.has_value()) << what;
        EXPECT_EQ(raised->className, "ArgumentNullException") << what;
        // This family reports the missing mesh as a null argument with a parameter name, where the
        // family above raises a NullReferenceException with an empty message.
        EXPECT_EQ(raised->parameter, "_quelt_self") << what;
    }
    // A sub-mesh count of -1 would log a complaint on a real mesh, so an empty log shows that the
    // call stopped at the receiver.
    EXPECT_TRUE(m_Log.Empty()) << "nothing was done before the receiver was looked at";
}
