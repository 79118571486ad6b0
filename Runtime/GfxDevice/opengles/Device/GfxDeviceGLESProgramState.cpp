// Per-draw program state of the GL device: binding a pass's program, the six per-object matrices
// (a plain uniform or a slot of a cached uniform buffer), the preparation before every draw, and
// the matrix, viewport and scissor operations.
#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h"

#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Programs/GpuProgramValueStream.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/GfxDevice/Programs/ShaderStagePrograms.h"
#include "Runtime/GfxDevice/Programs/ShaderSubProgram.h"
#include "Runtime/GfxDevice/opengles/Programs/GpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/Buffers/MemoryBarriersGLES.h"
#include "Runtime/GfxDevice/opengles/Programs/ProgramStateGLES.h"

namespace
{
// A GLSL program carries every stage; the pass hands it in the vertex stage's entry.
constexpr int32_t kGLSLProgramStage = 1;

// Sends one matrix by the route its binding names. With a slot, m_Index is a place inside the
// cached constant buffer, and the data reaches GL when UpdateAndBind runs; without one, m_Index is
// a uniform location in the current program. The binding must be present, since its uniform
// pointer is read at once.
void SendBuiltinMatrixGLES(GLApiWrapper& gl, ConstantBufferManagerGLES& buffers, const BuiltinMatrixBindingGLES& binding,
    const Matrix4x4f& matrix)
{
    const BuiltinInstanceMatrixBinding& entry = *binding.uniform;
    if (binding.constantBufferSlot >= 0)
    {
        buffers.SetData(binding.constantBufferSlot, uint32_t(entry.m_Index), matrix.GetPtr(), sizeof(Matrix4x4f));
        return;
    }
    // GL refuses a matrix call on a uniform declared as a vec4 array, so the same 16 floats go as
    // four vectors. Both forms send the columns in memory order, without a transpose.
    if (entry.m_IsVectorArray)
        gl.glUniform4fv(entry.m_Index, 4, matrix.GetPtr());
    else
        gl.glUniformMatrix4fv(entry.m_Index, 1, GL_FALSE, matrix.GetPtr());
}
} // namespace

// Returns the slot of the block a matrix lives in, or -1 for a plain uniform. Key 0 means no
// block, and a key that matches none of the program's blocks also gives -1, which sends the matrix
// down the uniform route.
int32_t FindConstantBufferSlotGLES(ConstantBufferManagerGLES& buffers, uint32_t key, const GpuProgramParameters& parameters)
{
    if (key == 0)
        return -1;
    for (const ConstantBuffer& block : parameters.m_ConstantBuffers)
    {
        if (block.GetKey() == key)
            return buffers.FindAndSetBindPoint(block.m_NameID, block.m_BindIndex, uint32_t(block.m_Size));
    }
    return -1;
}

// Selects the pass's program, applies its values, then rebuilds the matrix bindings that
// BeforeDrawCall reads. The matrices themselves are not sent here but at the next draw.
void GfxDeviceGLES::SetShadersThreadable(const ShaderStagePrograms& programs, const PreparedShaderValues& values)
{
    ProgramStateGLES& state = m_State.m_ProgramState;
    GpuProgram* program = programs.programs[kGLSLProgramStage];
    const GpuProgramParameters* parameters = programs.parameters[kGLSLProgramStage];
    // Only a linked GL program is kept; anything else clears both pointers. The static casts to
    // GpuProgramGLES elsewhere in the device rest on this check.
    if (program != nullptr && program->GetKind() == kGpuProgramKindLinked && dynamic_cast<GpuProgramGLES*>(program) != nullptr)
    {
        state.m_Program = program;
        state.m_ProgramParameters = parameters;
    }
    else
    {
        state.m_Program = nullptr;
        state.m_ProgramParameters = nullptr;
    }
    if (state.m_Program != nullptr && state.m_ProgramParameters != nullptr)
    {
        static_cast<GpuProgramGLES*>(state.m_Program)->ApplyGpuProgram(*state.m_ProgramParameters,
            values.values[kGLSLProgramStage], values.sizes[kGLSLProgramStage]);
    }

    // Cleared before the early return, so that no binding still points into the previous program's
    // parameters when the new pass has none.
    for (BuiltinMatrixBindingGLES& binding : state.m_BuiltinMatrixBindings)
        binding = BuiltinMatrixBindingGLES {};
    if (state.m_ProgramParameters == nullptr)
        return;
    for (int32_t i = 0; i < kBuiltinInstanceMatrixParamCount; ++i)
    {
        BuiltinMatrixBindingGLES& binding = state.m_BuiltinMatrixBindings[i];
        const BuiltinInstanceMatrixBinding& entry = state.m_ProgramParameters->m_BuiltinMatrices[i];
        // The binding borrows the entry from the parameters and does not copy it, so the
        // parameters must live as long as the program stays selected.
        binding.uniform = &entry;
        // The test is against -1 because 0 is a valid uniform location and a valid place in a
        // buffer.
        binding.present = entry.m_Index != -1 ? 1 : 0;
        if (binding.present)
            binding.constantBufferSlot = FindConstantBufferSlotGLES(m_State.m_ConstantBuffers, entry.m_BufferKey, *state.m_ProgramParameters);
    }
}

// Brings GL up to date for the next draw: targets, matrices, constant buffers, random write
// targets, then barriers. The draw methods call it just before they issue their GL draw, and it
// clears the change marks, so a second draw with nothing changed sends no matrices again.
void GfxDeviceGLES::BeforeDrawCall()
{
    if (m_ContextRegistry != nullptr && m_ContextRegistry->GetCurrent() != nullptr)
        GetFrameBuffer().PrepareTargets();

    ProgramStateGLES& state = m_State.m_ProgramState;
    const BuiltinMatrixBindingGLES* bindings = state.m_BuiltinMatrixBindings;
    if (m_State.m_MatricesDirty)
    {
        const Matrix4x4f& world = m_Context.m_WorldMatrix;
        if (bindings[kBuiltinMatrixWorld].present)
            SendBuiltinMatrixGLES(m_GLApi, m_State.m_ConstantBuffers, bindings[kBuiltinMatrixWorld], world);
        // The inverse is computed only for a program that reads it, and from the world matrix as
        // an affine transform.
        if (bindings[kBuiltinMatrixInverseWorld].present)
        {
            Matrix4x4f inverse;
            world.InvertAffine(inverse);
            SendBuiltinMatrixGLES(m_GLApi, m_State.m_ConstantBuffers, bindings[kBuiltinMatrixInverseWorld], inverse);
        }
    }
    uint32_t changed = m_TransformChangedBits;
    // Uniform values belong to a program object. If the view was sent to program 7 and program 9
    // is now current, 9 may hold old matrices, so view and projection count as changed although no
    // transform moved.
    if (m_GLApi.m_Program != state.m_ViewMatricesProgram)
    {
        changed |= kTransformChangedView | kTransformChangedProjection;
        state.m_ViewMatricesProgram = m_GLApi.m_Program;
    }
    if (changed != 0)
    {
        const BuiltinShaderParamValues& params = m_Context.m_BuiltinParams;
        if ((changed & kTransformChangedView) != 0)
        {
            if (bindings[kBuiltinMatrixView].present)
                SendBuiltinMatrixGLES(m_GLApi, m_State.m_ConstantBuffers, bindings[kBuiltinMatrixView], params.GetMatrixParam(kShaderMatView));
            if (bindings[kBuiltinMatrixInverseView].present)
                SendBuiltinMatrixGLES(m_GLApi, m_State.m_ConstantBuffers, bindings[kBuiltinMatrixInverseView], params.GetMatrixParam(kShaderMatInvView));
        }
        if ((changed & kTransformChangedProjection) != 0 && bindings[kBuiltinMatrixProjection].present)
            SendBuiltinMatrixGLES(m_GLApi, m_State.m_ConstantBuffers, bindings[kBuiltinMatrixProjection], params.GetMatrixParam(kShaderMatProj));
        // Sent on any change, since either factor alters the product: a new projection sends
        // projection and view-projection but not the view.
        if (bindings[kBuiltinMatrixViewProjection].present)
            SendBuiltinMatrixGLES(m_GLApi, m_State.m_ConstantBuffers, bindings[kBuiltinMatrixViewProjection], params.GetMatrixParam(kShaderMatViewProj));
        m_TransformChangedBits = 0;
    }
    m_State.m_MatricesDirty = false;
    // Must follow the matrices, because SendBuiltinMatrixGLES may just have written some into
    // these buffers; bound earlier, the draw would read the previous object's values.
    m_State.m_ConstantBuffers.UpdateAndBind();
    BindRandomWriteTargets();
    // Last, so that barriers marked pending before or during the preparation, such as the command
    // barrier of an indirect draw, are issued ahead of the draw.
    FlushMemoryBarriers(m_State);
}

void GfxDeviceGLES::SetWorldMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetWorldMatrix(matrix);
    // Only marked here: several world matrices set between two draws cost one upload, that of the
    // last.
    m_State.m_MatricesDirty = true;
}

void GfxDeviceGLES::SetInvertProjectionMatrix(bool)
{
    // GL renders into textures the right way up; the projection is never flipped.
}

void GfxDeviceGLES::SetViewport(const RectInt& rect)
{
    // Stored even without a current context, so GetViewport answers with the latest request. GL
    // gets position and size, not two corners.
    m_State.m_Viewport = rect;
    if (m_ContextRegistry != nullptr && m_ContextRegistry->GetCurrent() != nullptr)
    {
        const int32_t gl[4] = {rect.x, rect.y, rect.width, rect.height};
        GetFrameBuffer().SetViewport(gl);
    }
}

RectInt GfxDeviceGLES::GetViewport()
{
    return m_State.m_Viewport;
}

void GfxDeviceGLES::SetScissorRect(const RectInt& rect)
{
    // The flag mirrors GL's scissor test and spares repeated enables; it has to change together
    // with each Enable or Disable.
    if (!m_State.m_ScissorEnabled)
    {
        m_GLApi.Enable(kGLScissorTest);
        m_State.m_ScissorEnabled = true;
    }
    m_State.m_Scissor = rect;
    if (m_ContextRegistry != nullptr && m_ContextRegistry->GetCurrent() != nullptr)
    {
        const int32_t gl[4] = {rect.x, rect.y, rect.width, rect.height};
        GetFrameBuffer().SetScissor(gl);
    }
}

void GfxDeviceGLES::DisableScissor()
{
    if (!m_State.m_ScissorEnabled)
        return;
    m_GLApi.Disable(kGLScissorTest);
    m_State.m_ScissorEnabled = false;
}

bool GfxDeviceGLES::IsScissorEnabled()
{
    return m_State.m_ScissorEnabled;
}

RectInt GfxDeviceGLES::GetScissorRect()
{
    // The last rectangle set, also while the scissor is disabled: DisableScissor leaves it as it
    // was.
    return m_State.m_Scissor;
}

void GfxDeviceGLES::ApplyPropertiesToCurrentProgram(const ShaderParameterSheet& properties)
{
    ProgramStateGLES& state = m_State.m_ProgramState;
    // An empty sheet changes nothing; applying it would still make the program current again.
    if (properties.GetCount() == 0 || state.m_Program == nullptr || state.m_ProgramParameters == nullptr)
        return;
    // The scratch list is a member reused by every call, so it is emptied first to keep the last
    // sheet's values out of this program.
    m_ScratchValues.clear();
    PrepareValues(*state.m_ProgramParameters, properties, m_ScratchValues);
    // No values means the sheet holds nothing for this program, and the program need not be
    // applied.
    if (m_ScratchValues.empty())
        return;
    static_cast<GpuProgramGLES*>(state.m_Program)->ApplyGpuProgram(*state.m_ProgramParameters, m_ScratchValues.data(),
        m_ScratchValues.size());
}

bool GfxDeviceGLES::IsShaderActive(int32_t shaderStage)
{
    const ProgramStateGLES& state = m_State.m_ProgramState;
    if (state.m_Program == nullptr)
        return false;
    const GpuProgramGLES& program = *static_cast<const GpuProgramGLES*>(state.m_Program);
    // A linked program carries its vertex and fragment stages together; the others when present.
    switch (shaderStage)
    {
        case 0:
        // Two names stand for no GL program, 0 and kGLInvalidName, and both must be ruled out.
        case 1: return program.m_GLProgram != 0 && program.m_GLProgram != kGLInvalidName;
        case 2: return program.m_HasTessControl;
        case 3: return program.m_HasTessEval;
        case 4: return program.m_HasGeometry;
        default: return false;
    }
}

void GfxDeviceGLES::DestroySubProgram(ShaderSubProgram* subProgram)
{
    if (subProgram == nullptr)
        return;
    // The device parts go first, while the object that refers to them still exists.
    subProgram->ReleaseDeviceParts(this);
    delete subProgram;
}

void GfxDeviceGLES::DestroyGpuProgram(GpuProgram* program)
{
    if (program == nullptr)
        return;
    ProgramStateGLES& state = m_State.m_ProgramState;
    // GL may give the name to the next program made.
    state.m_ViewMatricesProgram = 0;
    // The state does not own the program, so its pointers and the bindings into its parameters are
    // dropped before the delete; the next draw then sends no matrices through them.
    if (state.m_Program == program)
    {
        state.m_Program = nullptr;
        state.m_ProgramParameters = nullptr;
        for (BuiltinMatrixBindingGLES& binding : state.m_BuiltinMatrixBindings)
            binding = BuiltinMatrixBindingGLES {};
    }
    delete program;
}

void GfxDeviceGLES::UpdateConstantBuffer(int32_t index, uint32_t byteSize, const void* data)
{
    // The data goes to the manager's cached buffer for this index, which is made if there is none
    // yet; BeforeDrawCall later has the manager update and bind its buffers.
    m_State.m_ConstantBuffers.FindOrCreate(index, byteSize, data);
}
