/*
 * Supplies the functions that decode fuzzed arguments for command buffer and render pass bindings,
 * and the table that ties them to binding names. The command buffer functions first construct a
 * CallBuffer, which spends one input byte on the choice of receiver and whose destructor releases
 * any buffer it made. The render pass functions use a sink on the stack instead, passed as an
 * untyped context that may also be null. Both helpers live until the binding has returned, so
 * nothing has to be prepared ahead of the first input.
 */
#pragma once
// The command buffer and render pass bindings the graphics binding fuzz target calls, the
// array-taking ones first: identifier arrays, float, vector and matrix arrays and lists, matrix
// arrays with their counts, and attachment arrays. Each call records into a buffer of its own,
// released again after the call, so no recording outlives its input; the receiver is that buffer,
// a released wrapper or null. Render pass commands go to a sink that drops them.
#include <cstdint>
#include <vector>

#include "Fuzz/GraphicsBindingArgs/GraphicsFuzzInput.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Rendering/CommandBuffers/CommandBufferCommands.h"
#include "Runtime/Rendering/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Rendering/RenderPipeline/RenderPassCommands.h"
#include "Runtime/Rendering/RenderPipeline/ScriptableCulling.h"

// The forward declaration is enough for the prepare function below, which only names the type in a
// reference.
class FakeScriptingRuntime;

namespace CommandBufferFuzz
{
// Callers must give the binding's exact signature; the address carries no type that the compiler
// could check it against.
template<class Function>
Function* As(const void* function)
{
    return reinterpret_cast<Function*>(const_cast<void*>(function));
}

/// A buffer made for one call and released when the call is done (or raised).
struct CallBuffer
{
    explicit CallBuffer(GraphicsFuzzInput& in)
    {
        ScriptingClassPtr klass = in.runtime.Class("QueltEngine.Rendering", "CommandBuffer");
        // The remainder picks the case: 0 gives null, 1 a wrapper with no buffer, 2 and 3 a live
        // buffer. A byte of 5 gives 1, the empty wrapper, and a byte of 6 gives 2, a live one.
        // Half of the 256 byte values therefore reach the recording code, and a quarter go to each
        // of the other two cases.
        switch (in.reader.Byte() % 4)
        {
        case 0:
            wrapper = nullptr;
            break;
        case 1:
            wrapper = in.runtime.NewWrapper(klass, nullptr);
            break;
        default:
            buffer = RenderingCommandBuffer::Create(kMemRenderer);
            wrapper = in.runtime.NewWrapper(klass, buffer);
            break;
        }
    }
    ~CallBuffer()
    {
        // Still null in the first two cases, where no buffer was created and there is nothing to
        // release.
        if (buffer != nullptr)
            buffer->Release();
    }
    // A copy would hold the same pointer and release the buffer a second time, so copying is ruled
    // out.
    CallBuffer(const CallBuffer&) = delete;
    CallBuffer& operator=(const CallBuffer&) = delete;

    // The initialisers take effect before the constructor's body, so the cases that create no
    // buffer leave a null for the destructor to find.
    RenderingCommandBuffer* buffer = nullptr;
    ScriptingObjectPtr wrapper = nullptr;
};

// Stands in for a render context's command sink. It keeps no commands and no pointers to their
// data, so a command's memory need only be valid during AddCommand.
class DroppingSink : public ScriptableRenderContextCommandSink
{
public:
    void AddCommand(int32_t, const void* data, size_t size) override
    {
        // Touch every byte the command claims, so that a size past its data shows.
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i)
            checksum += bytes[i];
    }
    // The results are handed over for good: since the sink stores nothing, it must destroy them
    // here or they would leak. The caller may not use them afterwards.
    void AddCullResults(CullResults* results) override { DestroyScriptableCullResults(results); }
    void Submit() override { ++checksum; }
    // Sum of the bytes seen, plus one for each Submit. It is unsigned, so overflow wraps around;
    // the value matters only in giving the byte reads a result.
    uint32_t checksum = 0;
};

inline ScriptingArrayPtr Identifiers(GraphicsFuzzInput& in)
{
    return in.Array(in.runtime.Class("QueltEngine.Rendering", "RenderTargetIdentifier"), 40);
}

inline ScriptingArrayPtr AttachmentArray(GraphicsFuzzInput& in)
{
    // Elements are references: an array of nulls (fuzzed bytes would be made-up pointers).
    const uint8_t choice = in.reader.Byte();
    // The low three bits decide: 8 has them all clear and gives null, 9 does not and gives an
    // array. One byte value in eight means null.
    if ((choice & 7) == 0)
        return nullptr;
    // The added one puts the maximum length itself within reach; zero is possible too and gives an
    // empty array, which is a different case from null.
    const int32_t length = static_cast<int32_t>(in.reader.Below(kGraphicsFuzzMaxArrayLength + 1));
    return in.runtime.NewArray(in.runtime.Class("QueltEngine.Experimental.Rendering", "RenderPassAttachment"), 8, length);
}

inline void SetRenderTargetMultiple(const void* function, GraphicsFuzzInput& in)
{
    CallBuffer self(in);
    ScriptingArrayPtr colors = Identifiers(in);
    // Initialisers in braces are evaluated from left to right, so the three integers come from the
    // input in a fixed order. In the parentheses of an ordinary function call that order would be
    // open.
    const RenderTargetIdentifier depth{in.Int(), in.Int(), in.Int()};
    As<void(ScriptingObjectPtr, ScriptingArrayPtr, const RenderTargetIdentifier*)>(function)(self.wrapper, colors, &depth);
}

// The element size selects the class as well: 4 gives System.Single, 16 a Vector4 of four floats,
// and anything else Matrix4x4. The template is therefore meant for 4, 16 and 64 only; another size
// would be paired with the matrix class.
template<int32_t kElementSize>
void GlobalArray(const void* function, GraphicsFuzzInput& in)
{
    CallBuffer self(in);
    const int32_t nameID = in.Int();
    const char* name = kElementSize == 4 ? "Single" : kElementSize == 16 ? "Vector4" : "Matrix4x4";
    ScriptingArrayPtr values = in.Array(in.runtime.Class(kElementSize == 4 ? "System" : "QueltEngine", name), kElementSize);
    As<void(ScriptingObjectPtr, int32_t, ScriptingArrayPtr)>(function)(self.wrapper, nameID, values);
}

// Same choice of class by size as GlobalArray, but the values arrive as a managed list object, so
// the binding has to get at the list's storage itself.
template<int32_t kElementSize>
void GlobalList(const void* function, GraphicsFuzzInput& in)
{
    CallBuffer self(in);
    const int32_t nameID = in.Int();
    const char* name = kElementSize == 4 ? "Single" : kElementSize == 16 ? "Vector4" : "Matrix4x4";
    ScriptingObjectPtr values = in.List(in.runtime.Class(kElementSize == 4 ? "System" : "QueltEngine", name), kElementSize);
    As<void(ScriptingObjectPtr, int32_t, ScriptingObjectPtr)>(function)(self.wrapper, nameID, values);
}

inline void DrawMeshInstanced(const void* function, GraphicsFuzzInput& in)
{
    CallBuffer self(in);
    ScriptingArrayPtr matrices = in.Array(in.runtime.EngineClass("Matrix4x4"), 64);
    // Read separately from the array, so it can be negative or larger than the array's length: two
    // matrices may come with a count of 1000. The binding has to compare the two.
    const int32_t count = in.Int();
    const int32_t subMesh = in.Int();
    const int32_t pass = in.Int();
    using Call = void(ScriptingObjectPtr, ScriptingObjectPtr, int32_t, ScriptingObjectPtr, int32_t, ScriptingArrayPtr, int32_t, ScriptingObjectPtr);
    // The arguments are passed in another order than they were read; reading them into locals
    // first keeps the input layout independent of the signature.
    As<Call>(function)(self.wrapper, nullptr, subMesh, nullptr, pass, matrices, count, nullptr);
}

inline void ComputeArray(const void* function, GraphicsFuzzInput& in)
{
    CallBuffer self(in);
    ScriptingArrayPtr values = in.Array(in.runtime.Class("System", "Int32"), 4);
    ScriptingStringPtr name = in.String();
    using Call = void(ScriptingObjectPtr, ScriptingObjectPtr, ScriptingStringPtr, ScriptingArrayPtr);
    As<Call>(function)(self.wrapper, nullptr, name, values);
}

inline void RandomWriteTexture(const void* function, GraphicsFuzzInput& in)
{
    CallBuffer self(in);
    const int32_t index = in.Int();
    const RenderTargetIdentifier target{in.Int(), in.Int(), in.Int()};
    As<void(ScriptingObjectPtr, int32_t, const RenderTargetIdentifier*)>(function)(self.wrapper, index, &target);
}

inline void TemporaryRT(const void* function, GraphicsFuzzInput& in)
{
    CallBuffer self(in);
    // Eight of these go before the random write flag and the ninth after it, although all nine are
    // read before the flag.
    int32_t values[9];
    for (int32_t& value : values)
        value = in.Int();
    const bool randomWrite = in.Bool();
    using Call = void(ScriptingObjectPtr, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, bool, int32_t);
    As<Call>(function)(self.wrapper, values[0], values[1], values[2], values[3], values[4], values[5], values[6], values[7], randomWrite, values[8]);
}

inline void BeginRenderPass(const void* function, GraphicsFuzzInput& in)
{
    DroppingSink sink;
    ScriptingArrayPtr colors = AttachmentArray(in);
    const int32_t width = in.Int();
    const int32_t height = in.Int();
    const int32_t samples = in.Int();
    // The sink is declared first in the function and so outlives the call that gets its address.
    void* context = in.Bool() ? &sink : nullptr;
    using Call = void(void*, int32_t, int32_t, int32_t, ScriptingArrayPtr, ScriptingObjectPtr);
    As<Call>(function)(context, width, height, samples, colors, nullptr);
}

inline void BeginSubPass(const void* function, GraphicsFuzzInput& in)
{
    DroppingSink sink;
    ScriptingArrayPtr colors = AttachmentArray(in);
    // Drawn on its own, so the two arrays can differ in length, and either can be null while the
    // other is not.
    ScriptingArrayPtr inputs = AttachmentArray(in);
    const bool readOnly = in.Bool();
    void* context = in.Bool() ? &sink : nullptr;
    As<void(void*, ScriptingArrayPtr, ScriptingArrayPtr, bool)>(function)(context, colors, inputs, readOnly);
}
} // namespace CommandBufferFuzz

inline void PrepareCommandBufferFuzzObjects(FakeScriptingRuntime&) {}

inline void AddCommandBufferFuzzCalls(std::vector<GraphicsFuzzCall>& calls)
{
    using namespace CommandBufferFuzz;
    // The template argument must fit the binding's element type: 4 for floats, 16 for vectors, 64
    // for matrices. A wrong one still compiles, since each instantiation has the same function
    // type.
    const GraphicsFuzzCall added[] = {
        {"QueltEngine.Rendering.CommandBuffer::SetRenderTarget_Multiple", &SetRenderTargetMultiple},
        {"QueltEngine.Rendering.CommandBuffer::SetGlobalFloatArray", &GlobalArray<4>},
        {"QueltEngine.Rendering.CommandBuffer::SetGlobalVectorArray", &GlobalArray<16>},
        {"QueltEngine.Rendering.CommandBuffer::SetGlobalMatrixArray", &GlobalArray<64>},
        {"QueltEngine.Rendering.CommandBuffer::SetGlobalFloatArrayListImpl", &GlobalList<4>},
        {"QueltEngine.Rendering.CommandBuffer::SetGlobalVectorArrayListImpl", &GlobalList<16>},
        {"QueltEngine.Rendering.CommandBuffer::SetGlobalMatrixArrayListImpl", &GlobalList<64>},
        {"QueltEngine.Rendering.CommandBuffer::Internal_DrawMeshInstanced", &DrawMeshInstanced},
        {"QueltEngine.Rendering.CommandBuffer::Internal_SetComputeInts", &ComputeArray},
        {"QueltEngine.Experimental.Rendering.ScriptableRenderContext::BeginRenderPassInternal", &BeginRenderPass},
        {"QueltEngine.Experimental.Rendering.ScriptableRenderContext::BeginSubPassInternal", &BeginSubPass},
        {"QueltEngine.Rendering.CommandBuffer::SetRandomWriteTarget_Texture", &RandomWriteTexture},
        {"QueltEngine.Rendering.CommandBuffer::GetTemporaryRT", &TemporaryRT},
    };
    calls.insert(calls.end(), std::begin(added), std::end(added));
}
