/*
 * Converts between one managed list of whole UI vertices and separate lists for each vertex field.
 * Creating follows the indices and writes one full vertex per index; splitting copies each field
 * to its own list, and a companion call writes plain sequential indices. The lists' elements are
 * read in place, so their null and type checks come first, using the classes from the shared
 * scripting table. Both vertex conversions gather their data in temporary native memory before
 * filling an output, because a fill can allocate on the managed heap.
 */
#include "Runtime/UI/Scripting/UIVertexStreams.h"

#include <algorithm>
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/ManagedListFill.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Text/Layout/UIVertex.h"
#include "Runtime/UI/Scripting/UIScriptingClasses.h"

namespace
{
// The elements of a value List<T> in place, after its checks: null raises, a backing array of
// another element class raises (its elements are not T: reading them as T would run past them).
template<class T>
const T* CheckedListElements(ScriptingObjectPtr list, ScriptingClassPtr elementClass, const char* parameter, int32_t& count)
{
    RaiseArgumentNullIfNull(list, parameter);
    ScriptingArrayPtr items = ExtractArrayFromList(list);
    // A list that has no backing array yet has no elements to compare and passes this check.
    if (items != nullptr && elementClass != nullptr && GetScriptingArrayElementClass(items) != elementClass)
        RaiseArgumentException("The list '%s' holds elements of another type", parameter);
    count = GetScriptingListSize(list);
    if (count <= 0 || items == nullptr)
    {
        // Empty lists always come back as a null pointer with a count of 0, even if the size was
        // negative, so loops bounded by the count never touch the pointer.
        count = 0;
        return nullptr;
    }
    return static_cast<const T*>(GetScriptingArrayElementPtr(items, 0, sizeof(T)));
}

// An output list, checked like an input; the fill replaces a shorter backing array.
void CheckOutputList(ScriptingObjectPtr list, ScriptingClassPtr elementClass, const char* parameter)
{
    int32_t unused = 0;
    // The byte type is only a placeholder: the call is made for its checks, and both the pointer
    // and the count are dropped.
    CheckedListElements<uint8_t>(list, elementClass, parameter, unused);
}

template<class T>
void FillList(ScriptingObjectPtr list, ScriptingClassPtr elementClass, const UIVertex* vertices, int32_t count,
    T UIVertex::*field)
{
    // T is deduced from the member pointer and gives the size of one element, so it has to match
    // the layout of elementClass: Vector2f with the vector2 class, for example.
    ManagedListFill fill(list, elementClass, sizeof(T), uint32_t(count));
    if (!fill.IsValid())
        return;
    for (int32_t i = 0; i < count; ++i)
        *static_cast<T*>(fill.ElementPtr(uint32_t(i))) = vertices[i].*field;
    fill.Finish(uint32_t(count));
}
} // namespace

void CreateUIVertexStream(ScriptingObjectPtr vertices, ScriptingObjectPtr positions, ScriptingObjectPtr colors,
    ScriptingObjectPtr uv0s, ScriptingObjectPtr uv1s, ScriptingObjectPtr uv2s, ScriptingObjectPtr uv3s,
    ScriptingObjectPtr normals, ScriptingObjectPtr tangents, ScriptingObjectPtr indices)
{
    const UIScriptingClasses& classes = GetUIScriptingClasses();
    // The output is checked before any input, so a bad vertices argument is the first to be
    // reported.
    CheckOutputList(vertices, classes.uiVertex, "vertices");
    int32_t counts[8] = {};
    const Vector3f* position = CheckedListElements<Vector3f>(positions, classes.vector3, "positions", counts[0]);
    const ColorRGBA32* color = CheckedListElements<ColorRGBA32>(colors, classes.color32, "colors", counts[1]);
    const Vector2f* uv0 = CheckedListElements<Vector2f>(uv0s, classes.vector2, "uv0S", counts[2]);
    const Vector2f* uv1 = CheckedListElements<Vector2f>(uv1s, classes.vector2, "uv1S", counts[3]);
    const Vector2f* uv2 = CheckedListElements<Vector2f>(uv2s, classes.vector2, "uv2S", counts[4]);
    const Vector2f* uv3 = CheckedListElements<Vector2f>(uv3s, classes.vector2, "uv3S", counts[5]);
    const Vector3f* normal = CheckedListElements<Vector3f>(normals, classes.vector3, "normals", counts[6]);
    const Vector4f* tangent = CheckedListElements<Vector4f>(tangents, classes.vector4, "tangents", counts[7]);
    int32_t indexCount = 0;
    const int32_t* index = CheckedListElements<int32_t>(indices, classes.int32, "indices", indexCount);
    // The shortest of the eight streams sets the limit, because every index reads from all of
    // them. With seven streams of 4 and a uv1 list of 3, index 3 is refused; with one stream
    // empty, any index is.
    const int32_t limit = *std::min_element(counts, counts + 8);
    // Every index is checked before the list is touched: a refusal leaves the script's list as it was.
    for (int32_t i = 0; i < indexCount; ++i)
    {
        if (index[i] < 0 || index[i] >= limit)
            RaiseSystemException("ArgumentOutOfRangeException",
                "Index %d (entry %d of the indices) is outside the vertex streams (%d vertices in the shortest)", index[i], i,
                limit);
    }
    // Gathered first: making the list's new backing array allocates in the managed heap.
    dynamic_array<UIVertex> gathered(kMemTempAlloc);
    // Sized by the indices, not by the streams, and left uninitialized because the loop below
    // assigns the fields of every entry.
    gathered.resize_uninitialized(size_t(indexCount));
    for (int32_t i = 0; i < indexCount; ++i)
    {
        // Shared vertices are written out once per use: the indices 0, 1, 2, 2, 3, 0 turn four
        // stream entries into six vertices, in that order. This is why the split can number its
        // vertices in sequence.
        const int32_t m = index[i];
        UIVertex& vertex = gathered[size_t(i)];
        vertex.position = position[m];
        vertex.normal = normal[m];
        vertex.color = color[m];
        vertex.uv0 = uv0[m];
        vertex.uv1 = uv1[m];
        vertex.uv2 = uv2[m];
        vertex.uv3 = uv3[m];
        vertex.tangent = tangent[m];
    }
    // The stream pointers are not used from here on, so a new backing array for the output can't
    // disturb a read. No indices means a fill of 0 elements.
    ManagedListFill fill(vertices, classes.uiVertex, sizeof(UIVertex), uint32_t(indexCount));
    if (!fill.IsValid())
        return;
    for (int32_t i = 0; i < indexCount; ++i)
        *static_cast<UIVertex*>(fill.ElementPtr(uint32_t(i))) = gathered[size_t(i)];
    fill.Finish(uint32_t(indexCount));
}

void SplitUIVertexStreams(ScriptingObjectPtr vertices, ScriptingObjectPtr positions, ScriptingObjectPtr colors,
    ScriptingObjectPtr uv0s, ScriptingObjectPtr uv1s, ScriptingObjectPtr uv2s, ScriptingObjectPtr uv3s,
    ScriptingObjectPtr normals, ScriptingObjectPtr tangents)
{
    const UIScriptingClasses& classes = GetUIScriptingClasses();
    int32_t count = 0;
    const UIVertex* source = CheckedListElements<UIVertex>(vertices, classes.uiVertex, "vertices", count);
    // All eight outputs are checked before the first one is filled, so a null or wrongly typed
    // list raises while the others are still unchanged.
    CheckOutputList(positions, classes.vector3, "positions");
    CheckOutputList(colors, classes.color32, "colors");
    CheckOutputList(uv0s, classes.vector2, "uv0S");
    CheckOutputList(uv1s, classes.vector2, "uv1S");
    CheckOutputList(uv2s, classes.vector2, "uv2S");
    CheckOutputList(uv3s, classes.vector2, "uv3S");
    CheckOutputList(normals, classes.vector3, "normals");
    CheckOutputList(tangents, classes.vector4, "tangents");
    // The vertices are copied first: an output list may be the same object as none of the inputs,
    // but a new backing array of one output must not move what is being read.
    dynamic_array<UIVertex> copy(kMemTempAlloc);
    copy.resize_uninitialized(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        copy[size_t(i)] = source[i];
    // Each fill reads from the native copy, so the managed vertices are no longer needed once the
    // first output is replaced.
    FillList(positions, classes.vector3, copy.data(), count, &UIVertex::position);
    FillList(colors, classes.color32, copy.data(), count, &UIVertex::color);
    FillList(uv0s, classes.vector2, copy.data(), count, &UIVertex::uv0);
    FillList(uv1s, classes.vector2, copy.data(), count, &UIVertex::uv1);
    FillList(uv2s, classes.vector2, copy.data(), count, &UIVertex::uv2);
    FillList(uv3s, classes.vector2, copy.data(), count, &UIVertex::uv3);
    FillList(normals, classes.vector3, copy.data(), count, &UIVertex::normal);
    FillList(tangents, classes.vector4, copy.data(), count, &UIVertex::tangent);
}

void SplitUIIndicesStreams(ScriptingObjectPtr vertices, ScriptingObjectPtr indices)
{
    const UIScriptingClasses& classes = GetUIScriptingClasses();
    int32_t count = 0;
    // The returned pointer is ignored: only the checks and the count matter, since the indices do
    // not depend on what the vertices contain.
    CheckedListElements<UIVertex>(vertices, classes.uiVertex, "vertices", count);
    CheckOutputList(indices, classes.int32, "indices");
    // Three vertices give 0, 1, 2. No vertices are shared in the list, so position and index are
    // the same number.
    ManagedListFill fill(indices, classes.int32, sizeof(int32_t), uint32_t(count));
    if (!fill.IsValid())
        return;
    for (int32_t i = 0; i < count; ++i)
        *static_cast<int32_t*>(fill.ElementPtr(uint32_t(i))) = i;
    fill.Finish(uint32_t(count));
}
