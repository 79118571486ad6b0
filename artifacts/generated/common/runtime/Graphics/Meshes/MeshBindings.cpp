// The table-style internal calls of Mesh (a missing mesh raises the message-less
// NullReferenceException) and of the static batching and combine helpers. Managed arrays are
// measured in the elements the mesh reads or writes: a channel array's length is its byte size
// over the channel's element, and a count passed beside an array is clamped to it, so nothing is
// read or written past what the script handed over. Lists are filled in place through
// ManagedListFill and resized only within their backing array.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/ManagedListFill.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Geometry/BoneWeights4.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshCombine.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Meshes/MeshScriptCalls.h"

namespace
{
/// Rows of the core class table the mesh family makes arrays of.
constexpr int kMeshBindingBoneWeightRow = 18;
constexpr int kMeshBindingColor32Row = 37;
/// The channels as scripts number them (the mesh's own numbering).
constexpr int32_t kMeshBindingChannelColor = 2;
constexpr int32_t kMeshBindingChannelTangent = 7;
// Exclusive upper bound: channels 0 to 7 pass the range checks and 8 fails.
constexpr int32_t kMeshBindingChannelCount = 8;

// These two types are copied byte for byte between managed arrays and the mesh, and their sizeof
// serves as the element size when arrays are measured. A changed native layout has to stop the
// build here, or elements would be read at the wrong offsets.
static_assert(sizeof(BoneWeights4) == 32, "the managed BoneWeight is 32 bytes");
static_assert(sizeof(Matrix4x4f) == 64, "the managed Matrix4x4 is 64 bytes");

// Raises for a null self or one with no native mesh, so the bindings that start with this call can
// use the reference without a check of their own.
Mesh& MeshOrRaise(ScriptingObjectPtr self)
{
    return NativeOrRaise<Mesh>(self);
}

/// The managed element class and size of a channel array: colours by format, the rest by
/// dimension; a null class for a channel or dimension no array is made for.
struct MeshChannelElement
{
    // A null class goes together with size 0. Readers test the class, while the write path relies
    // on the 0, which makes MeshArrayLengthIn count no elements.
    ScriptingClassPtr elementClass = nullptr;
    int32_t size = 0;
};

// Colour is settled before the dimension is looked at: channel 2 with a non-zero format gives
// 4-byte elements and with format 0 gives 16-byte ones, whatever the dimension. For the other
// channels dimension 2 gives 8 bytes, 3 gives 12 and 4 gives 16.
MeshChannelElement MeshChannelElementClass(int32_t channel, int32_t format, int32_t dimension)
{
    // The range check comes first so that an unknown channel isn't given a vector class merely
    // because its dimension is 2, 3 or 4.
    if (channel < 0 || channel >= kMeshBindingChannelCount)
        return {};
    const CoreScriptingClasses& classes = GetCoreScriptingClasses();
    if (channel == kMeshBindingChannelColor)
        return format != 0 ? MeshChannelElement{classes.Class(kMeshBindingColor32Row), 4}
                           : MeshChannelElement{classes.Class(kCoreRowColor), 16};
    switch (dimension)
    {
    case 2:
        return {classes.Class(kCoreRowVector2), 8};
    case 3:
        return {classes.Class(kCoreRowVector3), 12};
    case 4:
        return {classes.Class(kCoreRowVector4), 16};
    default:
        return {};
    }
}

/// Bytes of one element the mesh reads when a channel is set: positions and normals are three
/// floats and tangents four whatever the dimension; 0 where the mesh reads nothing.
int32_t MeshChannelWriteElementSize(int32_t channel, int32_t format, int32_t dimension)
{
    // Tangents and channels 0 and 1 are answered before the table is asked, because the table goes
    // by dimension: a tangent call with dimension 3 would otherwise be measured at 12 bytes
    // instead of 16.
    if (channel == kMeshBindingChannelTangent)
        return 16;
    if (channel == 0 || channel == 1)
        return 12;
    return MeshChannelElementClass(channel, format, dimension).size;
}

/// How many elements of `elementSize` bytes the array holds, by its own length and element size;
/// none for an array of references, whose slots hold no values to read or overwrite.
int32_t MeshArrayLengthIn(ScriptingArrayPtr array, int32_t elementSize)
{
    // The size test also keeps the division below from dividing by zero, since
    // MeshChannelWriteElementSize and MeshChannelElementClass give 0 for a channel or dimension
    // they don't serve.
    if (array == nullptr || elementSize <= 0 || !IsScriptingClassValueType(GetScriptingArrayElementClass(array)))
        return 0;
    const int64_t length = GetScriptingArrayLength(array);
    const int64_t ownSize = GetScriptingArrayElementSizeOfArray(GetManagedObjectClass(reinterpret_cast<ScriptingObjectPtr>(array)));
    if (length <= 0 || ownSize <= 0)
        return 0;
    // The product is formed in 64 bits and the division drops a partial last element. Ten 12-byte
    // vectors are 120 bytes: 30 elements of 4 bytes, 10 of 12, but only 7 of 16, as the last 8
    // bytes don't make a whole one.
    return static_cast<int32_t>(length * ownSize / elementSize);
}

// The address of the first element, or null for a null or empty array. The index is 0, so the
// element size of 1 passed here doesn't affect the address. Callers pair the pointer with a length
// from MeshArrayLengthIn, which is 0 in both null cases.
void* MeshArrayStart(ScriptingArrayPtr array)
{
    return array != nullptr && GetScriptingArrayLength(array) > 0 ? GetScriptingArrayElementPtr(array, 0, 1) : nullptr;
}

// T has to have the same size and layout as the managed elementClass, because the values are
// handed over as raw memory and nothing here compares the two.
template<class T>
ScriptingArrayPtr MeshNewArray(ScriptingClassPtr elementClass, const T* values, size_t count)
{
    return NewScriptingArrayFrom(elementClass, values, static_cast<int32_t>(count));
}

/// Writes `values` into a List<T> in place (the backing array replaced when shorter).
template<class T>
void MeshFillList(ScriptingObjectPtr list, ScriptingClassPtr elementClass, const T* values, size_t count)
{
    const ManagedListFill fill(list, elementClass, sizeof(T), static_cast<uint32_t>(count));
    if (!fill.IsValid())
        return;
    // An empty source may have a null data pointer, so the copy is skipped. Finish still runs with
    // 0, so that an empty result is recorded in the list as well.
    if (count != 0)
        std::memcpy(fill.ElementPtr(0), values, count * sizeof(T));
    fill.Finish(static_cast<uint32_t>(count));
}

// Binds a new native mesh to the wrapper the script is constructing. The mesh is reset before it
// is tied to the wrapper, and its loaded state is applied last. If no object could be made, self
// is left without a mesh and later calls on it raise.
void MeshBinding_Internal_Create(ScriptingObjectPtr self)
{
    Object* mesh = CreateObjectOfType(Mesh::GetClassTypeRecord());
    if (mesh == nullptr)
        return;
    mesh->Reset();
    CreateManagedWrapperOfClass(self, mesh);
    mesh->ApplyLoadedState(4);
}

// The length is counted in elements the mesh reads, which needn't be the array's own. Ten 8-byte
// vectors set on channel 0 are 80 bytes, or 6 elements of 12 bytes.
void MeshBinding_SetArrayForChannelImpl(ScriptingObjectPtr self, int32_t channel, int32_t format, int32_t dimension,
    ScriptingArrayPtr values, int32_t arraySize)
{
    Mesh& mesh = MeshOrRaise(self);
    const int32_t length = MeshArrayLengthIn(values, MeshChannelWriteElementSize(channel, format, dimension));
    int32_t count = ClampCountToArray(values, arraySize);
    // ClampCountToArray limits the count by the array itself; this second limit is in channel
    // elements. In the case of ten 8-byte vectors on channel 0, a requested count of 10 drops to
    // 6.
    if (count > length)
        count = length;
    Mesh_SetArrayForChannelImpl(mesh, channel, format != 0, dimension, MeshArrayStart(values), length, count);
}

// Returns null when the channel and dimension have no element class or when the mesh refuses the
// request. Otherwise the result has one element for each vertex, and a mesh without vertices gives
// an empty array, not null.
ScriptingArrayPtr MeshBinding_GetAllocArrayFromChannelImpl(ScriptingObjectPtr self, int32_t channel, int32_t format, int32_t dimension)
{
    Mesh& mesh = MeshOrRaise(self);
    const MeshChannelElement element = MeshChannelElementClass(channel, format, dimension);
    if (element.elementClass == nullptr)
        return nullptr;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    if (!Mesh_GetAllocArrayFromChannelImpl(mesh, channel, format != 0, dimension, bytes))
        return nullptr;
    const uint32_t count = mesh.GetVertexCount();
    ScriptingArrayPtr array = NewScriptingArray(element.elementClass, element.size, count);
    // The bytes are copied only if the mesh delivered enough for every vertex. 100 vertices of 12
    // bytes need 1200; with fewer, the array is returned without the copy, so the source is not
    // read past its end. The size_t casts keep the product out of 32-bit arithmetic.
    if (count != 0 && bytes.size() >= size_t(count) * size_t(element.size))
        std::memcpy(GetScriptingArrayElementPtr(array, 0, element.size), bytes.data(), size_t(count) * size_t(element.size));
    return array;
}

// Fills an array the caller already owns. The capacity passed on is measured with the read element
// size from the table, not with MeshChannelWriteElementSize, so here tangents follow the dimension
// too.
void MeshBinding_GetArrayFromChannelImpl(ScriptingObjectPtr self, int32_t channel, int32_t format, int32_t dimension,
    ScriptingArrayPtr values)
{
    Mesh& mesh = MeshOrRaise(self);
    const MeshChannelElement element = MeshChannelElementClass(channel, format, dimension);
    if (element.elementClass == nullptr)
        return;
    Mesh_GetArrayFromChannelImpl(mesh, channel, format != 0, dimension, MeshArrayStart(values),
        MeshArrayLengthIn(values, element.size));
}

bool MeshBinding_HasChannel(ScriptingObjectPtr self, int32_t channel)
{
    const Mesh& mesh = MeshOrRaise(self);
    // The range is tested before the vertex data is asked, so a channel such as -1 or 8 answers
    // false and never reaches HasChannel.
    return channel >= 0 && channel < kMeshBindingChannelCount && mesh.GetVertexData().HasChannel(channel);
}

void MeshBinding_ResizeList(ScriptingObjectPtr list, int32_t size)
{
    // The resize reports its outcome as a code and the exceptions are raised here. The raising
    // cases need no break, because a raise doesn't return.
    switch (ResizeScriptingList(list, size))
    {
    case ScriptingListResize::kResized:
        return;
    case ScriptingListResize::kNullList:
        // kNullList stands for two situations: a null reference, and an object that isn't a list.
        // Only the first is reported as a null argument.
        if (list != nullptr)
            RaiseArgumentException("Mesh.ResizeList: the object is no List<T>");
        RaiseArgumentNullException("list");
    case ScriptingListResize::kPastItems:
    {
        const ScriptingArrayPtr items = ExtractArrayFromList(list);
        RaiseArgumentException("Mesh.ResizeList: size %d is negative or past the list's %d items", size,
            items != nullptr ? int(GetScriptingArrayLength(items)) : 0);
    }
    }
}

ScriptingArrayPtr MeshBinding_ExtractArrayFromList(ScriptingObjectPtr list)
{
    return ExtractArrayFromList(list);
}

// Collects the indices in a temporary native array first, since their number is known only after
// the mesh call, and then copies them into a managed array of exactly that length.
ScriptingArrayPtr MeshBinding_GetTrianglesImpl(ScriptingObjectPtr self, int32_t subMesh)
{
    const Mesh& mesh = MeshOrRaise(self);
    dynamic_array<int32_t> indices(kMemTempAlloc);
    Mesh_GetTrianglesImpl(mesh, subMesh, indices);
    return MeshNewArray(GetCommonScriptingClasses().int32, indices.data(), indices.size());
}

// Same native call as GetTrianglesImpl, but the result goes into the caller's list, so a managed
// array is needed only when the list's backing array is too short.
void MeshBinding_GetTrianglesNonAllocImpl(ScriptingObjectPtr self, ScriptingObjectPtr list, int32_t subMesh)
{
    const Mesh& mesh = MeshOrRaise(self);
    dynamic_array<int32_t> indices(kMemTempAlloc);
    Mesh_GetTrianglesImpl(mesh, subMesh, indices);
    MeshFillList(list, GetCommonScriptingClasses().int32, indices.data(), indices.size());
}

ScriptingArrayPtr MeshBinding_GetIndicesImpl(ScriptingObjectPtr self, int32_t subMesh)
{
    const Mesh& mesh = MeshOrRaise(self);
    dynamic_array<int32_t> indices(kMemTempAlloc);
    Mesh_GetIndicesImpl(mesh, subMesh, indices);
    return MeshNewArray(GetCommonScriptingClasses().int32, indices.data(), indices.size());
}

void MeshBinding_GetIndicesNonAllocImpl(ScriptingObjectPtr self, ScriptingObjectPtr list, int32_t subMesh)
{
    const Mesh& mesh = MeshOrRaise(self);
    dynamic_array<int32_t> indices(kMemTempAlloc);
    Mesh_GetIndicesImpl(mesh, subMesh, indices);
    MeshFillList(list, GetCommonScriptingClasses().int32, indices.data(), indices.size());
}

// Indices are read as 32-bit values, so the length is the byte size over 4: an array of six 2-byte
// values measures as 3. The count is held to both the array's own length and this one.
void MeshBinding_SetTrianglesImpl(ScriptingObjectPtr self, int32_t subMesh, ScriptingArrayPtr triangles, int32_t arraySize,
    bool calculateBounds)
{
    Mesh& mesh = MeshOrRaise(self);
    const int32_t length = MeshArrayLengthIn(triangles, 4);
    const int32_t count = std::min(ClampCountToArray(triangles, arraySize), length);
    Mesh_SetTrianglesImpl(mesh, subMesh, kPrimitiveTriangles, static_cast<const int32_t*>(MeshArrayStart(triangles)), length,
        count, calculateBounds);
}

// Measures and clamps as SetTrianglesImpl does, but passes on the caller's topology where that one
// fixes kPrimitiveTriangles.
void MeshBinding_SetIndicesImpl(ScriptingObjectPtr self, int32_t subMesh, int32_t topology, ScriptingArrayPtr indices,
    int32_t arraySize, bool calculateBounds)
{
    Mesh& mesh = MeshOrRaise(self);
    const int32_t length = MeshArrayLengthIn(indices, 4);
    const int32_t count = std::min(ClampCountToArray(indices, arraySize), length);
    Mesh_SetIndicesImpl(mesh, subMesh, topology, static_cast<const int32_t*>(MeshArrayStart(indices)), length, count,
        calculateBounds);
}

// The three output arrays are measured separately, so they may differ in length, and a null one
// arrives as a null pointer with length 0. Tangent deltas are three floats (12 bytes) here, unlike
// the 16 bytes of the tangent channel.
void MeshBinding_GetBlendShapeFrameVertices(ScriptingObjectPtr self, int32_t shapeIndex, int32_t frameIndex,
    ScriptingArrayPtr deltaVertices, ScriptingArrayPtr deltaNormals, ScriptingArrayPtr deltaTangents)
{
    Mesh& mesh = MeshOrRaise(self);
    Mesh_GetBlendShapeFrameVertices(mesh, shapeIndex, frameIndex, static_cast<Vector3f*>(MeshArrayStart(deltaVertices)),
        MeshArrayLengthIn(deltaVertices, 12), static_cast<Vector3f*>(MeshArrayStart(deltaNormals)),
        MeshArrayLengthIn(deltaNormals, 12), static_cast<Vector3f*>(MeshArrayStart(deltaTangents)),
        MeshArrayLengthIn(deltaTangents, 12));
}

/// The shape name as UTF-8 text. The mesh raises its refusals itself, and a raise unwinds past the
/// binding's frame without running its destructors: so the text lives in storage kept from call to
/// call (main thread), and the converted string is gone before the mesh sees the name.
const char* MeshBlendShapeNameText(ScriptingStringPtr shapeName)
{
    // The returned pointer refers to this string and holds only until the next call overwrites it,
    // so it must not be kept beyond the mesh call it was made for.
    static std::string s_MeshBlendShapeName;
    s_MeshBlendShapeName = ScriptingStringToUTF8(shapeName).c_str();
    return s_MeshBlendShapeName.c_str();
}

void MeshBinding_AddBlendShapeFrame(ScriptingObjectPtr self, ScriptingStringPtr shapeName, float frameWeight,
    ScriptingArrayPtr deltaVertices, ScriptingArrayPtr deltaNormals, ScriptingArrayPtr deltaTangents)
{
    // The mesh is resolved before the name is converted, so a missing mesh raises without touching
    // the stored name.
    Mesh& mesh = MeshOrRaise(self);
    Mesh_AddBlendShapeFrame(mesh, MeshBlendShapeNameText(shapeName), frameWeight, static_cast<const Vector3f*>(MeshArrayStart(deltaVertices)),
        MeshArrayLengthIn(deltaVertices, 12), static_cast<const Vector3f*>(MeshArrayStart(deltaNormals)),
        MeshArrayLengthIn(deltaNormals, 12), static_cast<const Vector3f*>(MeshArrayStart(deltaTangents)),
        MeshArrayLengthIn(deltaTangents, 12));
}

void MeshBinding_INTERNAL_get_bounds(ScriptingObjectPtr self, AABB* value)
{
    *value = MeshOrRaise(self).GetBounds();
}

void MeshBinding_INTERNAL_set_bounds(ScriptingObjectPtr self, const AABB* value)
{
    MeshOrRaise(self).SetBounds(*value);
}

// Meshes are laid out for the device when they are uploaded; there is nothing left to reorder.
void MeshBinding_Optimize(ScriptingObjectPtr self)
{
    // The result is dropped on purpose; the call remains so that a missing mesh raises here as it
    // does in the other members.
    MeshOrRaise(self);
}

int32_t MeshBinding_GetTopology(ScriptingObjectPtr self, int32_t subMesh)
{
    const Mesh& mesh = MeshOrRaise(self);
    // With two submeshes, 0 and 1 pass while 2 and -1 are refused. The refusal is reported as an
    // error, not raised, so the script carries on with the value 0.
    if (subMesh < 0 || size_t(subMesh) >= mesh.GetSubMeshCount())
    {
        ReportError("Failed getting topology. Submesh index is out of bounds.");
        return 0;
    }
    return mesh.GetSubMesh(size_t(subMesh)).topology;
}

// The managed array is read in place as ScriptCombineInstance records, so the managed struct has
// to match that layout. A null or empty array becomes an empty span.
void MeshBinding_CombineMeshes(ScriptingObjectPtr self, ScriptingArrayPtr combine, bool mergeSubMeshes, bool useMatrices,
    bool hasLightmapData)
{
    Mesh& mesh = MeshOrRaise(self);
    const int32_t count = MeshArrayLengthIn(combine, int32_t(sizeof(ScriptCombineInstance)));
    const auto* instances = static_cast<const ScriptCombineInstance*>(MeshArrayStart(combine));
    Mesh_CombineMeshes(mesh, std::span<const ScriptCombineInstance>(instances, instances != nullptr ? size_t(count) : 0),
        mergeSubMeshes, useMatrices, hasLightmapData);
}

// Copies the skin into a new managed array, so changes the script makes to the array don't reach
// the mesh until it is assigned back through set_boneWeights.
ScriptingArrayPtr MeshBinding_get_boneWeights(ScriptingObjectPtr self)
{
    const Mesh& mesh = MeshOrRaise(self);
    const dynamic_array<BoneWeights4>& skin = mesh.GetGeometry().m_Skin;
    return MeshNewArray(GetCoreScriptingClasses().Class(kMeshBindingBoneWeightRow), skin.data(), skin.size());
}

// A null or empty array is passed on as a null pointer with length 0; what that means for the skin
// is decided by the mesh call.
void MeshBinding_set_boneWeights(ScriptingObjectPtr self, ScriptingArrayPtr weights)
{
    Mesh& mesh = MeshOrRaise(self);
    Mesh_set_boneWeights(mesh, static_cast<const BoneWeights4*>(MeshArrayStart(weights)),
        MeshArrayLengthIn(weights, int32_t(sizeof(BoneWeights4))));
}

void MeshBinding_GetBoneWeightsNonAllocImpl(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    const Mesh& mesh = MeshOrRaise(self);
    const dynamic_array<BoneWeights4>& skin = mesh.GetGeometry().m_Skin;
    MeshFillList(list, GetCoreScriptingClasses().Class(kMeshBindingBoneWeightRow), skin.data(), skin.size());
}

ScriptingArrayPtr MeshBinding_get_bindposes(ScriptingObjectPtr self)
{
    const Mesh& mesh = MeshOrRaise(self);
    const dynamic_array<Matrix4x4f>& poses = mesh.GetGeometry().m_BindPoses;
    return MeshNewArray(GetCoreScriptingClasses().Class(kCoreRowMatrix4x4), poses.data(), poses.size());
}

// The length is in whole matrices of 64 bytes, so an array of 640 bytes is passed on as 10 poses.
void MeshBinding_set_bindposes(ScriptingObjectPtr self, ScriptingArrayPtr poses)
{
    Mesh& mesh = MeshOrRaise(self);
    Mesh_set_bindposes(mesh, static_cast<const Matrix4x4f*>(MeshArrayStart(poses)),
        MeshArrayLengthIn(poses, int32_t(sizeof(Matrix4x4f))));
}

int32_t MeshBinding_GetBindposeCount(ScriptingObjectPtr self)
{
    return static_cast<int32_t>(MeshOrRaise(self).GetGeometry().m_BindPoses.size());
}

void MeshBinding_GetBindposesNonAllocImpl(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    const Mesh& mesh = MeshOrRaise(self);
    const dynamic_array<Matrix4x4f>& poses = mesh.GetGeometry().m_BindPoses;
    MeshFillList(list, GetCoreScriptingClasses().Class(kCoreRowMatrix4x4), poses.data(), poses.size());
}

// Has no self to resolve: the instances are read in place from the array, and the combined mesh is
// returned through its managed wrapper.
ScriptingObjectPtr StaticBatchingBinding_InternalCombineVertices(ScriptingArrayPtr meshes, ScriptingStringPtr meshName)
{
    const int32_t count = MeshArrayLengthIn(meshes, int32_t(sizeof(StaticBatchMeshInstance)));
    const auto* instances = static_cast<const StaticBatchMeshInstance*>(MeshArrayStart(meshes));
    Mesh* combined = nullptr;
    {
        // The inner block ends the life of the converted name before the wrapper is requested, so
        // the string isn't alive across that managed call.
        const core::string name = ScriptingStringToUTF8(meshName);
        combined = StaticBatchingHelper_InternalCombineVertices(
            std::span<const StaticBatchMeshInstance>(instances, instances != nullptr ? size_t(count) : 0), name.c_str());
    }
    return GetOrCreateManagedWrapper(combined);
}

void StaticBatchingBinding_InternalCombineIndices(ScriptingArrayPtr subMeshes, ScriptingObjectPtr combinedMesh)
{
    // A missing combined mesh ends the call quietly, where the Mesh members would raise.
    Mesh* combined = NativeOrNull<Mesh>(combinedMesh);
    if (combined == nullptr)
        return;
    const int32_t count = MeshArrayLengthIn(subMeshes, int32_t(sizeof(StaticBatchSubMeshInstance)));
    const auto* instances = static_cast<const StaticBatchSubMeshInstance*>(MeshArrayStart(subMeshes));
    StaticBatchingHelper_InternalCombineIndices(
        std::span<const StaticBatchSubMeshInstance>(instances, instances != nullptr ? size_t(count) : 0), *combined);
}

ScriptingObjectPtr CombineInstanceHelper_GetMesh(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = DereferencePPtr(instanceID);
    // An instance id can name any kind of object, so the type is checked before the cast. An id
    // that belongs to something other than a mesh is treated like one whose object no longer
    // exists.
    Mesh* mesh = object != nullptr && object->IsDerivedFrom(*Mesh::GetClassTypeRecord()) ? static_cast<Mesh*>(object) : nullptr;
    return GetOrCreateManagedWrapper(mesh);
}
} // namespace

#include "MeshBindings.gen.h"
