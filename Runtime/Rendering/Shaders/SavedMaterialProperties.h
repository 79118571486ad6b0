#pragma once
// The property values a material asset saved for its shader (its "m_SavedProperties"): textures
// with scale and offset, floats and colours, each keyed by property id. At run time they are
// merged with the shader's declarations: the declarations the saved sheet lacks are added with the
// shader's defaults, and the saved values are pushed into the material's live sheet, only for
// properties that sheet declares. The saved sheet is written in name order. Main thread.
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"

/// A saved texture: the texture's instance ID (0 for none), its scale and offset.
struct QueltTexEnv
{
    int32_t m_Texture = 0;
    float m_Scale[2] = {1.0f, 1.0f};
    float m_Offset[2] = {0.0f, 0.0f};
};

/// A saved colour, r, g, b, a.
struct QueltSavedColor
{
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
};

class QueltPropertySheet
{
public:
    /// Keyed by id, in ascending signed id order.
    std::map<int32_t, QueltTexEnv> m_TexEnvs;
    std::map<int32_t, float> m_Floats;
    std::map<int32_t, QueltSavedColor> m_Colors;

    /// Pushes the saved floats, colours and textures into `sheet`, only where it declares them in
    /// the same section. A texture is the object its instance ID names (registered or loaded; none
    /// for 0 or a non-texture) and goes in with its saved scale and offset. Saved entries the sheet
    /// lacks stay.
    void AssignDefinedPropertiesTo(ShaderParameterSheet& sheet) const;
    /// Adds every float, non-derived vector and texture `sheet` declares that this lacks, with
    /// the sheet's values (gamma for colours; a texture: none, with the tiling of its linked
    /// name_ST); true when anything was added.
    bool AddNewShaderProperties(const ShaderParameterSheet& sheet);
    /// Adds every entry of `other` that this lacks, with the other's value.
    void AddMissingPropertiesFrom(const QueltPropertySheet& other);
    void AddMissingFrom(const QueltPropertySheet& other) { AddMissingPropertiesFrom(other); }

    /// The entries sorted by their names' texts, bytewise ascending (the order they are written).
    std::vector<std::pair<int32_t, float>> GetSortedFloats() const;
    std::vector<std::pair<int32_t, QueltTexEnv>> GetSortedTexEnvs() const;
    std::vector<std::pair<int32_t, QueltSavedColor>> GetSortedColors() const;
};
