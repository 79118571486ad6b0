/*
 * Moves a parsed shader, its sub-shaders and its dependency pairs to or from storage, with one
 * field list per record serving the transfer kinds instantiated at the end. A shader's fields lead
 * into the records they hold, so the order of the calls is the stored order. Create and Destroy
 * pair up around one block of shader memory.
 */
#include "Runtime/Rendering/Shaders/Serialized/SerializedShader.h"

#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedRecordTransfers.h"
#include "Runtime/Serialization/FieldTypes/VectorTransfer.h"

template<class TransferFunction>
void SerializedSubShader::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Passes, "m_Passes");
    transfer.Transfer(m_Tags, "m_Tags");
    transfer.Transfer(m_LOD, "m_LOD");
}

template<class TransferFunction>
void SerializedShaderDependency::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(from, "from");
    transfer.Transfer(to, "to");
}

template<class TransferFunction>
void SerializedShader::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_PropInfo, "m_PropInfo");
    transfer.Transfer(m_SubShaders, "m_SubShaders");
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_CustomEditorName, "m_CustomEditorName");
    transfer.Transfer(m_FallbackName, "m_FallbackName");
    transfer.Transfer(m_Dependencies, "m_Dependencies");
    transfer.Transfer(m_DisableNoSubshadersMessage, "m_DisableNoSubshadersMessage");
    // The flag before this takes one byte; the padding keeps whatever follows the record aligned.
    transfer.Align();
}

SerializedShader* SerializedShader::Create()
{
    void* block = AllocateMemory(sizeof(SerializedShader), alignof(SerializedShader), kMemShader);
    return new (block) SerializedShader();
}

void SerializedShader::Destroy(SerializedShader* shader)
{
    // A destructor must not run on null, whereas the free below is reached either way.
    if (shader != nullptr)
        shader->~SerializedShader();
    FreeMemory(shader, kMemShader);
}

QUELT_INSTANTIATE_RECORD_TRANSFERS(SerializedSubShader)
QUELT_INSTANTIATE_RECORD_TRANSFERS(SerializedShaderDependency)
QUELT_INSTANTIATE_RECORD_TRANSFERS(SerializedShader)
