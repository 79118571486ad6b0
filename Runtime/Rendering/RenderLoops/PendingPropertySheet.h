#pragma once
// The per-draw properties a render loop sets for its next draw: a property sheet plus a side list
// of the values appended on the fast path (a float, vector or matrix whose value bytes go to the
// end of the sheet's value block at once, its name into the sheet's sections only when the sheet
// is applied). Loops set a handful of values per object, so appending without sorting and folding
// once per draw beats keeping the sections sorted on every write. One thread.
#include <cstdint>

#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class Matrix4x4f;
struct Vector4f;

class PendingPropertySheet
{
public:
    explicit PendingPropertySheet(MemLabelIdentifier label);
    PendingPropertySheet(const PendingPropertySheet&) = delete;
    PendingPropertySheet& operator=(const PendingPropertySheet&) = delete;

    /// Appends a value for the next draw; a name appended again before Clear overwrites its value.
    void AddFloat(int32_t nameID, float value);
    void AddVector(int32_t nameID, const Vector4f& value);
    void AddMatrix(int32_t nameID, const Matrix4x4f& value);
    /// Sets a texture in the sheet itself (textures have no fast path).
    void SetTexture(int32_t nameID, TextureID textureID, int32_t dimension);

    /// Folds the appended values into the sheet's sections.
    void Finalize();
    /// Drops every value, keeping the storage.
    void Clear();
    bool IsEmpty() const { return m_Queued.empty() && m_Sheet.GetCount() == 0; }
    uint32_t GetAppendedCount() const { return uint32_t(m_Queued.size()); }

    /// The sheet, complete after Finalize.
    ShaderParameterSheet& GetSheet() { return m_Sheet; }
    const ShaderParameterSheet& GetSheet() const { return m_Sheet; }

private:
    /// Where the values of a (float, vector or matrix) name go: the appended or set entry of that
    /// name, else a new appended one; null when the sheet refuses it.
    void* Append(int32_t nameID, ShaderParamType type);

    /// One appended value: kind, name and where its bytes lie in the sheet's value block.
    struct AppendedProperty
    {
        int32_t m_Kind;
        int32_t m_NameID;
        uint32_t m_Offset;
    };

    ShaderParameterSheet m_Sheet;
    dynamic_array<AppendedProperty> m_Queued;
};
