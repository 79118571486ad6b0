/*
 * Reads and writes the body of a stored shader and owns its parsed form and program blob. A read
 * replaces the parsed form, gathers the slice arrays in temporary memory and unpacks them into the
 * blob before those arrays go away, then reads the dependencies and the baked flag. A write sends
 * the same fields in the same order, with slices supplied by the caller or empty arrays.
 * Corruption is checked once before unpacking and again at the end.
 */
#include "Runtime/Rendering/Shaders/Serialized/ShaderStoredForm.h"

#include <cstring>
#include <span>

#include "Runtime/Rendering/Shaders/Serialized/SerializedRecordTransfers.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/TransferReadCorruption.h"

ShaderStoredForm::ShaderStoredForm() : m_ParsedForm(SerializedShader::Create())
{
}

ShaderStoredForm::~ShaderStoredForm()
{
    SerializedShader::Destroy(m_ParsedForm);
}

void ShaderStoredForm::SetParsedForm(SerializedShader* parsedForm)
{
    // Handing back the form already held must not destroy it, or the member would be left pointing
    // at freed memory.
    if (parsedForm == m_ParsedForm)
        return;
    SerializedShader::Destroy(m_ParsedForm);
    m_ParsedForm = parsedForm;
}

namespace
{
template<class T>
void CopySliceArray(dynamic_array<T>& array, std::span<const T> source)
{
    // The new elements are left unset because the copy below overwrites every one of them.
    array.resize_uninitialized(source.size());
    // An empty span may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!source.empty())
        std::memcpy(array.data(), source.data(), source.size() * sizeof(T));
}
}

template<class TransferFunction>
void ShaderStoredForm::Transfer(TransferFunction& transfer, const ShaderPlatformSlices* writtenSlices)
{
    // The parsed form and the slice arrays hold no object references, so a remap skips them and
    // goes straight to m_Dependencies.
    if constexpr (TransferFunction::kKind != TransferKind::ReferenceRemap)
    {
        if constexpr (TransferFunction::kIsReading)
        {
            // A fresh form for every read; the previous one (or none, once released) is gone.
            SetParsedForm(SerializedShader::Create());
            // Released before anything is read, because a shader stored without platforms never
            // reaches the unpacking step and would otherwise keep the blob of its previous read.
            m_ProgramBlob.Release();
            transfer.Transfer(*m_ParsedForm, "m_ParsedForm");
        }
        else if (m_ParsedForm != nullptr)
        {
            transfer.Transfer(*m_ParsedForm, "m_ParsedForm");
        }
        else
        {
            // The field is moved even when the form was released: the binary layout has no names,
            // so leaving it out would shift everything after it.
            SerializedShader empty;
            transfer.Transfer(empty, "m_ParsedForm");
        }

        struct
        {
            dynamic_array<uint32_t> platforms {kMemTempAlloc};
            dynamic_array<uint32_t> offsets {kMemTempAlloc};
            dynamic_array<uint32_t> compressedLengths {kMemTempAlloc};
            dynamic_array<uint32_t> decompressedLengths {kMemTempAlloc};
            dynamic_array<uint8_t> compressedBlob {kMemTempAlloc};
        } arrays;
        if constexpr (TransferFunction::kIsWriting)
        {
            if (writtenSlices != nullptr)
            {
                CopySliceArray(arrays.platforms, writtenSlices->platforms);
                CopySliceArray(arrays.offsets, writtenSlices->offsets);
                CopySliceArray(arrays.compressedLengths, writtenSlices->compressedLengths);
                CopySliceArray(arrays.decompressedLengths, writtenSlices->decompressedLengths);
                CopySliceArray(arrays.compressedBlob, writtenSlices->compressedBlob);
            }
        }
        // The five arrays are moved even when empty, each then storing just its count. Padding
        // after each one matters most for the byte blob, whose length need not be a multiple of
        // four.
        transfer.Transfer(arrays.platforms, "platforms");
        transfer.Align();
        transfer.Transfer(arrays.offsets, "offsets");
        transfer.Align();
        transfer.Transfer(arrays.compressedLengths, "compressedLengths");
        transfer.Align();
        transfer.Transfer(arrays.decompressedLengths, "decompressedLengths");
        transfer.Align();
        transfer.Transfer(arrays.compressedBlob, "compressedBlob");
        transfer.Align();
        if constexpr (TransferFunction::kIsReading)
        {
            if (!arrays.platforms.empty() && !TransferReadWasCorrupt(transfer))
            {
                // The view borrows the temporary arrays without copying, so it has to be used up
                // while they are still in scope.
                ShaderPlatformSlices view;
                view.platforms = std::span<const uint32_t>(arrays.platforms.data(), arrays.platforms.size());
                view.offsets = std::span<const uint32_t>(arrays.offsets.data(), arrays.offsets.size());
                view.compressedLengths =
                    std::span<const uint32_t>(arrays.compressedLengths.data(), arrays.compressedLengths.size());
                view.decompressedLengths =
                    std::span<const uint32_t>(arrays.decompressedLengths.data(), arrays.decompressedLengths.size());
                view.compressedBlob = std::span<const uint8_t>(arrays.compressedBlob.data(), arrays.compressedBlob.size());
                UnpackShaderPlatformSlices(view, m_ProgramBlob);
            }
        }
    }
    transfer.Transfer(m_Dependencies, "m_Dependencies");
    transfer.Align();
    if constexpr (TransferFunction::kIsWriting)
    {
        // A local is written so that storing a shader leaves its own m_ShaderIsBaked as it was.
        bool baked = true;
        transfer.Transfer(baked, "m_ShaderIsBaked");
    }
    else
    {
        transfer.Transfer(m_ShaderIsBaked, "m_ShaderIsBaked");
    }
    transfer.Align();
    if constexpr (TransferFunction::kIsReading)
    {
        // A refused read leaves a shader with nothing to draw, not with what came before the fault.
        if (TransferReadWasCorrupt(transfer))
        {
            // The parsed form cannot be null here, since this same read created it. The blob is
            // released again because the fault may lie in the dependencies, which are read after
            // the slices were unpacked.
            m_ParsedForm->m_SubShaders.clear();
            m_ProgramBlob.Release();
        }
    }
}

// The body of Transfer is visible in this file alone, so a transfer kind needs a line below before
// other files can link against it.
#define QUELT_INSTANTIATE_SHADER_STORED_FORM(Kind) \
    template void ShaderStoredForm::Transfer<Kind>(Kind&, const ShaderPlatformSlices*);
QUELT_INSTANTIATE_SHADER_STORED_FORM(BinaryStreamReadTransfer)
QUELT_INSTANTIATE_SHADER_STORED_FORM(SwappedBinaryStreamReadTransfer)
QUELT_INSTANTIATE_SHADER_STORED_FORM(BinaryStreamWriteTransfer)
QUELT_INSTANTIATE_SHADER_STORED_FORM(SwappedBinaryStreamWriteTransfer)
QUELT_INSTANTIATE_SHADER_STORED_FORM(PPtrRemapTransfer)
QUELT_INSTANTIATE_SHADER_STORED_FORM(TypeTreeBuildTransfer)
QUELT_INSTANTIATE_SHADER_STORED_FORM(TypeCheckedReadTransfer)
