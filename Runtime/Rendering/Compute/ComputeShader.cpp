#include "Runtime/Rendering/Compute/ComputeShader.h"

#include "Runtime/Objects/Types/ClassRegistration.h"

// Declarations first: the bodies below are placeholders that keep the tree building until the
// shader's operations land.
QUELT_IMPLEMENT_CATALOGUE_CLASS(ComputeShader, 72)

ComputeShader::ComputeShader(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
ComputeShader::~ComputeShader() = default;
ComputeShader* ComputeShader::Produce(MemLabelIdentifier label, ObjectCreationMode mode)
{
    return static_cast<ComputeShader*>(CreateInstance(label, mode));
}
void ComputeShader::ReleaseBeforeDestroy() { Super::ReleaseBeforeDestroy(); }
void ComputeShader::ApplyLoadedState(int32_t mode) { Super::ApplyLoadedState(mode); }
ComputeShaderVariant& ComputeShader::GetCompatibleVariant()
{
    if (m_Variants.empty())
        m_Variants.emplace_back();
    return m_Variants[0];
}
void ComputeShader::CreateGpuPrograms() {}
void ComputeShader::DestroyGpuPrograms() {}
int32_t ComputeShader::FindKernel(int32_t) { return -1; }
bool ComputeShader::HasKernel(int32_t) { return false; }
bool ComputeShader::GetKernelThreadGroupSizes(uint32_t, uint32_t&, uint32_t&, uint32_t&) { return false; }
bool ComputeShader::SetValueParam(int32_t, int32_t, const void*) { return true; }
bool ComputeShader::SetTextureParam(uint32_t, int32_t, TextureID, int32_t) { return false; }
bool ComputeShader::SetBufferParam(uint32_t, int32_t, ComputeBufferID) { return false; }
bool ComputeShader::Dispatch(uint32_t, uint32_t, uint32_t, uint32_t) { return false; }
bool ComputeShader::DispatchIndirect(uint32_t, ComputeBufferID, uint32_t) { return false; }
bool ComputeShader::PrepareDispatch(uint32_t) { return false; }
const ComputeKernelState* ComputeShader::GetKernelState(uint32_t) const { return nullptr; }
void ComputeShader::InitializeClass() {}
void ComputeShader::CleanupClass() {}
uint32_t ComputeShader::UsedConstantBufferCount(const ComputeShaderVariant&) const { return 0; }

void ComputeShaderDeviceFacing::SetValueParam(int32_t nameID, uint32_t value) { m_Owner.SetValueParam(nameID, 4, &value); }
void ComputeShaderDeviceFacing::SetBufferParam(int32_t, int32_t, ComputeBufferID, GfxBuffer*) {}
void ComputeShaderDeviceFacing::Dispatch(int32_t kernel, uint32_t x, uint32_t y, uint32_t z)
{
    m_Owner.Dispatch(static_cast<uint32_t>(kernel), x, y, z);
}
