/*
 * Draws arguments for the mesh, compute buffer and compute shader bindings from the fuzz input and
 * calls each binding through a pointer cast to its signature. Small helpers choose receivers,
 * arrays and lists, and table entries combine them, either as named wrappers shared by bindings of
 * the same shape or as lambdas. The preparation step must run first, since it creates the one mesh
 * and one buffer that live receivers point to. Input is read into locals in a fixed order, with at
 * most one read left inside the call, because C++ does not fix the order in which arguments are
 * evaluated.
 */
#pragma once
// The fuzzer's mesh and compute bindings, the array- and list-taking ones first: vertex channels
// of fuzzed channel, format and dimension from arrays of every element size and a fuzzed count,
// channel reads into arrays too short in bytes, lists resized and filled, triangles and indices,
// bone weights and bind poses, combine arrays of fuzzed instance IDs, blend-shape arrays; compute
// data ranges of fuzzed starts, counts and element sizes against fuzzed arrays, and buffer layouts
// (made and destroyed in the same call). The fuzzer has no device: the buffer has no device
// buffer, so only the checks before the transfer run, which is what they are for.
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "Fuzz/GraphicsBindingArgs/GraphicsFuzzInput.h"
#include "Fuzz/GraphicsBindingArgs/RendererFuzzCalls.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Compute/ComputeBuffer.h"
#include "Runtime/Rendering/Meshes/Mesh.h"

namespace MeshComputeFuzzCalls
{
template<class Function>
Function* As(const void* function)
{
    // The cast takes the signature on trust, so each use has to spell out the binding's exact
    // parameters and result.
    return RendererFuzzFunction<Function>(function);
}

/// The live objects of these calls, made once.
struct Objects
{
    // Both pointers are null until the preparation step sets them; the receiver helpers pass on
    // whatever is stored here.
    Mesh* mesh = nullptr;
    ComputeBuffer* buffer = nullptr;
};

inline Objects& Get()
{
    // Built on the first call and kept until the process ends, so every call sees the same mesh
    // and buffer.
    static Objects s_Objects;
    return s_Objects;
}

inline ScriptingObjectPtr MeshReceiver(GraphicsFuzzInput& in)
{
    return in.Receiver(in.runtime.EngineClass("Mesh"), Get().mesh);
}

/// Null, a released buffer or the live one.
inline ScriptingObjectPtr BufferReceiver(GraphicsFuzzInput& in)
{
    // The remainder picks the case: byte 6 gives null, byte 7 a wrapper with no native buffer and
    // byte 8 the live buffer.
    switch (in.reader.Byte() % 3)
    {
    case 0:
        return nullptr;
    case 1:
        return in.runtime.NewWrapper(in.runtime.EngineClass("ComputeBuffer"), nullptr);
    default:
        return in.runtime.NewWrapper(in.runtime.EngineClass("ComputeBuffer"), Get().buffer);
    }
}

/// An array of a fuzzed value type (1 to 64 bytes per element), so that element sizes the binding
/// does not expect reach it.
inline ScriptingArrayPtr AnyValueArray(GraphicsFuzzInput& in)
{
    struct Kind
    {
        const char* nameSpace;
        const char* name;
        int32_t size;
    };
    // Each size is the byte size of its managed class, as the array is created from both. Sizes
    // run from 1 to 104 bytes. Some rows share a size but not a class, such as Int32 and Color32
    // at 4 bytes, so a binding sees both the right size with another class and a wrong size.
    static const Kind kKinds[] = {{"System", "Byte", 1}, {"System", "Int32", 4}, {"QueltEngine", "Color32", 4},
        {"QueltEngine", "Vector2", 8}, {"QueltEngine", "Vector3", 12}, {"QueltEngine", "Vector4", 16},
        {"QueltEngine", "Color", 16}, {"QueltEngine", "BoneWeight", 32}, {"QueltEngine", "Matrix4x4", 64},
        {"QueltEngine", "CombineInstance", 104}};
    // Taking the bound from the table keeps the index in range when rows are added, but a new row
    // also changes what existing input bytes select.
    const Kind& kind = kKinds[in.reader.Below(std::size(kKinds))];
    return in.Array(in.runtime.Class(kind.nameSpace, kind.name), kind.size);
}

/// A List<T> of a fuzzed element type, capacity and size (or null).
inline ScriptingObjectPtr AnyList(GraphicsFuzzInput& in)
{
    // Null for one byte value in eight, those whose low three bits are zero.
    if ((in.reader.Byte() & 7) == 0)
        return nullptr;
    // These pairs carry no namespace; the class lookup below depends on the name Int32 being the
    // only one from System.
    static const std::pair<const char*, int32_t> kElements[] = {{"Int32", 4}, {"BoneWeight", 32}, {"Matrix4x4", 64}, {"Vector3", 12}};
    const auto& element = kElements[in.reader.Below(std::size(kElements))];
    const int32_t capacity = static_cast<int32_t>(in.reader.Below(kGraphicsFuzzMaxArrayLength + 1));
    // The size never exceeds the capacity, so the list itself is well formed. The added one makes
    // a full list possible and keeps the bound above zero: a capacity of 5 gives sizes 0 to 5, and
    // a capacity of 0 gives size 0.
    const int32_t size = static_cast<int32_t>(in.reader.Below(static_cast<uint32_t>(capacity) + 1));
    // The names are compared as string views because comparing the char pointers would compare
    // addresses, not text.
    ScriptingClassPtr klass = std::string_view(element.first) == "Int32" ? in.runtime.Class("System", "Int32")
                                                                        : in.runtime.EngineClass(element.first);
    return in.runtime.NewList(klass, element.second, capacity, size);
}

// Serves both the upload and the download binding, which have the same signature.
inline void ComputeData(const void* function, GraphicsFuzzInput& in)
{
    ScriptingObjectPtr self = BufferReceiver(in);
    ScriptingArrayPtr data = AnyValueArray(in);
    const int32_t managedStart = in.Int();
    const int32_t bufferStart = in.Int();
    const int32_t count = in.Int();
    // The last value read is the element size. It is independent of the array's real one, so an
    // array of 12-byte Vector3 elements can be described as having 4-byte or negative elements,
    // and the starts and count need not fit the array or the buffer.
    As<void(ScriptingObjectPtr, ScriptingArrayPtr, int32_t, int32_t, int32_t, int32_t)>(function)(self, data, managedStart, bufferStart,
        count, in.Int());
}

inline void MeshArraySetter(const void* function, GraphicsFuzzInput& in)
{
    ScriptingObjectPtr self = MeshReceiver(in);
    // The element type is drawn without regard to the binding, so the bone weight setter can be
    // handed matrices or bytes as well as bone weights.
    As<void(ScriptingObjectPtr, ScriptingArrayPtr)>(function)(self, AnyValueArray(in));
}

inline void MeshListFiller(const void* function, GraphicsFuzzInput& in)
{
    ScriptingObjectPtr self = MeshReceiver(in);
    As<void(ScriptingObjectPtr, ScriptingObjectPtr)>(function)(self, AnyList(in));
}

// The trailing integer is the submesh index, drawn after the list and not limited to the submeshes
// the mesh has.
inline void MeshIndexedListFiller(const void* function, GraphicsFuzzInput& in)
{
    ScriptingObjectPtr self = MeshReceiver(in);
    ScriptingObjectPtr list = AnyList(in);
    As<void(ScriptingObjectPtr, ScriptingObjectPtr, int32_t)>(function)(self, list, in.Int());
}

inline void MeshThreeVectors(const void* function, GraphicsFuzzInput& in)
{
    ScriptingObjectPtr self = MeshReceiver(in);
    const int32_t shape = in.Int();
    const int32_t frame = in.Int();
    // The three arrays are drawn one after another, so they can differ in length and element type,
    // and some can be null while others are not. The third is read inside the call, after these
    // two.
    ScriptingArrayPtr vertices = AnyValueArray(in);
    ScriptingArrayPtr normals = AnyValueArray(in);
    As<void(ScriptingObjectPtr, int32_t, int32_t, ScriptingArrayPtr, ScriptingArrayPtr, ScriptingArrayPtr)>(function)(self, shape, frame,
        vertices, normals, AnyValueArray(in));
}
} // namespace MeshComputeFuzzCalls

/// Appends this family's calls.
inline void AddMeshComputeFuzzCalls(std::vector<GraphicsFuzzCall>& calls)
{
    namespace F = MeshComputeFuzzCalls;
    using Object = ScriptingObjectPtr;
    using Array = ScriptingArrayPtr;
    // Entries without a capture convert to plain function pointers, so lambdas and named wrappers
    // can sit in the same table.
    const GraphicsFuzzCall added[] = {
        {"QueltEngine.Mesh::SetArrayForChannelImpl",
            [](const void* f, GraphicsFuzzInput& in) {
                Object self = F::MeshReceiver(in);
                // Gives -1 to 8: a draw of 0 becomes -1 and a draw of 9 becomes 8, so a negative
                // channel is tried often among small ones.
                const int32_t channel = static_cast<int32_t>(in.reader.Below(10)) - 1;
                const int32_t format = in.Int();
                // Gives 0 to 6, which includes a dimension of zero.
                const int32_t dim = static_cast<int32_t>(in.reader.Below(7));
                Array values = F::AnyValueArray(in);
                F::As<void(Object, int32_t, int32_t, int32_t, Array, int32_t)>(f)(self, channel, format, dim, values, in.Int());
            }},
        {"QueltEngine.Mesh::GetArrayFromChannelImpl",
            [](const void* f, GraphicsFuzzInput& in) {
                Object self = F::MeshReceiver(in);
                // Same ranges as for the channel setter. The array to fill is drawn separately, so
                // its byte size need not match what the channel, format and dimension call for.
                const int32_t channel = static_cast<int32_t>(in.reader.Below(10)) - 1;
                const int32_t format = in.Int();
                const int32_t dim = static_cast<int32_t>(in.reader.Below(7));
                F::As<void(Object, int32_t, int32_t, int32_t, Array)>(f)(self, channel, format, dim, F::AnyValueArray(in));
            }},
        {"QueltEngine.Mesh::GetAllocArrayFromChannelImpl",
            [](const void* f, GraphicsFuzzInput& in) {
                Object self = F::MeshReceiver(in);
                // Unlike the two calls above, the channel and dimension are not narrowed here, so
                // large and negative values reach the binding that allocates the result itself.
                const int32_t channel = in.Int();
                const int32_t format = in.Int();
                F::As<Array(Object, int32_t, int32_t, int32_t)>(f)(self, channel, format, in.Int());
            }},
        {"QueltEngine.Mesh::ResizeList",
            [](const void* f, GraphicsFuzzInput& in) {
                // This binding takes no mesh: the list is its first argument. The new size is
                // unrelated to the list's capacity and can be negative or larger than it.
                Object list = F::AnyList(in);
                F::As<void(Object, int32_t)>(f)(list, in.Int());
            }},
        {"QueltEngine.Mesh::SetTrianglesImpl",
            [](const void* f, GraphicsFuzzInput& in) {
                Object self = F::MeshReceiver(in);
                const int32_t subMesh = in.Int();
                Array values = F::AnyValueArray(in);
                // Drawn apart from the array, so it can be negative or exceed the number of
                // elements the array holds.
                const int32_t count = in.Int();
                F::As<void(Object, int32_t, Array, int32_t, bool)>(f)(self, subMesh, values, count, in.Bool());
            }},
        {"QueltEngine.Mesh::SetIndicesImpl",
            [](const void* f, GraphicsFuzzInput& in) {
                Object self = F::MeshReceiver(in);
                const int32_t subMesh = in.Int();
                // Passed on as a raw integer, so values that name no topology are tried too.
                const int32_t topology = in.Int();
                Array values = F::AnyValueArray(in);
                const int32_t count = in.Int();
                F::As<void(Object, int32_t, int32_t, Array, int32_t, bool)>(f)(self, subMesh, topology, values, count, in.Bool());
            }},
        {"QueltEngine.Mesh::GetTrianglesNonAllocImpl", &F::MeshIndexedListFiller},
        {"QueltEngine.Mesh::GetIndicesNonAllocImpl", &F::MeshIndexedListFiller},
        {"QueltEngine.Mesh::GetBoneWeightsNonAllocImpl", &F::MeshListFiller},
        {"QueltEngine.Mesh::GetBindposesNonAllocImpl", &F::MeshListFiller},
        {"QueltEngine.Mesh::set_boneWeights", &F::MeshArraySetter},
        {"QueltEngine.Mesh::set_bindposes", &F::MeshArraySetter},
        {"QueltEngine.Mesh::GetBlendShapeFrameVertices", &F::MeshThreeVectors},
        {"QueltEngine.Mesh::CombineMeshes",
            [](const void* f, GraphicsFuzzInput& in) {
                Object self = F::MeshReceiver(in);
                // Only one of the ten array kinds is CombineInstance; with the others the binding
                // receives elements of a different class and size.
                Array combine = F::AnyValueArray(in);
                const bool merge = in.Bool();
                const bool matrices = in.Bool();
                F::As<void(Object, Array, bool, bool, bool)>(f)(self, combine, merge, matrices, in.Bool());
            }},
        {"QueltEngine.Mesh::GetTopology",
            [](const void* f, GraphicsFuzzInput& in) {
                Object self = F::MeshReceiver(in);
                F::As<int32_t(Object, int32_t)>(f)(self, in.Int());
            }},
        {"QueltEngine.Mesh::GetBlendShapeName",
            [](const void* f, GraphicsFuzzInput& in) {
                Object self = F::MeshReceiver(in);
                F::As<ScriptingStringPtr(Object, int32_t)>(f)(self, in.Int());
            }},
        {"QueltEngine.Mesh::GetNativeVertexBufferPtr",
            [](const void* f, GraphicsFuzzInput& in) {
                Object self = F::MeshReceiver(in);
                // The returned pointer is dropped without being read.
                F::As<void*(Object, int32_t)>(f)(self, in.Int());
            }},
        {"QueltEngine.ComputeBuffer::InternalSetData", &F::ComputeData},
        {"QueltEngine.ComputeBuffer::InternalGetData", &F::ComputeData},
        {"QueltEngine.ComputeBuffer::InitBuffer",
            [](const void* f, GraphicsFuzzInput& in) {
                // A fresh wrapper with no native buffer is used rather than the shared live one,
                // so that the buffer made here can be destroyed without touching the one other
                // calls rely on.
                Object wrapper = in.runtime.NewWrapper(in.runtime.EngineClass("ComputeBuffer"), nullptr);
                const int32_t count = in.Int();
                const int32_t stride = in.Int();
                // The buffer made is given up again (as its Release would), so that inputs leave nothing.
                struct Release
                {
                    Object wrapper;
                    // Runs when the lambda is left, also if the binding leaves it through a C++
                    // exception.
                    ~Release()
                    {
                        // The pointer is still null when the binding made no buffer, and then
                        // there is nothing to free.
                        if (ComputeBuffer* buffer = static_cast<ComputeBuffer*>(GetWrapperNativePointer(wrapper)))
                        {
                            // The wrapper is detached first, so that it never points to a deleted
                            // buffer. The cast gives the argument the type void* instead of
                            // nullptr_t.
                            ConnectWrapperToNative(wrapper, static_cast<void*>(nullptr));
                            // The buffer is shut down while the object still exists; delete then
                            // frees the object itself.
                            buffer->DestroyBuffer();
                            delete buffer;
                        }
                    }
                } release{wrapper};
                // The guard above must be declared before this call, or an exception from the
                // binding would skip the clean-up.
                F::As<void(Object, int32_t, int32_t, int32_t)>(f)(wrapper, count, stride, in.Int());
            }},
        {"QueltEngine.ComputeBuffer::CopyCount",
            [](const void* f, GraphicsFuzzInput& in) {
                // Two separate draws, so both can be the live buffer, making it source and
                // destination at once, or either can be null or released.
                Object source = F::BufferReceiver(in);
                Object destination = F::BufferReceiver(in);
                F::As<void(Object, Object, int32_t)>(f)(source, destination, in.Int());
            }},
        {"QueltEngine.ComputeShader::SetTextureFromGlobal",
            [](const void* f, GraphicsFuzzInput& in) {
                // This family makes no compute shader, so null is passed in place of a live object
                // and no draw can lead to a real one. The same holds for the float array call
                // below.
                Object self = in.Receiver(in.runtime.EngineClass("ComputeShader"), nullptr);
                const int32_t kernel = in.Int();
                const int32_t name = in.Int();
                F::As<void(Object, int32_t, int32_t, int32_t)>(f)(self, kernel, name, in.Int());
            }},
        {"QueltEngine.ComputeShader::Internal_SetFloats",
            [](const void* f, GraphicsFuzzInput& in) {
                Object self = in.Receiver(in.runtime.EngineClass("ComputeShader"), nullptr);
                const int32_t name = in.Int();
                F::As<void(Object, int32_t, Array)>(f)(self, name, F::AnyValueArray(in));
            }},
    };
    // The entries are copied into the caller's vector, so the local table may go out of scope; the
    // names are string literals and last as long as the process.
    calls.insert(calls.end(), std::begin(added), std::end(added));
}

/// Makes the live engine objects this family's calls use; once, before the first input.
inline void PrepareMeshComputeFuzzObjects(FakeScriptingRuntime&)
{
    namespace F = MeshComputeFuzzCalls;
    F::Objects& objects = F::Get();
    // The type record asked for is that of Mesh, which is what makes the downcast valid. The mesh
    // is then reused by every input without being reset here.
    objects.mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    objects.buffer = new ComputeBuffer();
    // The shared buffer gets its layout once. The fuzzed InitBuffer call works on its own wrapper,
    // so it does not change this one.
    objects.buffer->InitBuffer(16, 8, 0);
}
