#pragma once
// The component that shows a string as geometry in the world (class 102): it lays its text out
// through the generator cache in the font's units, copies the mesh into a mesh of its own with
// the anchor, alignment shift, character size and z offset applied, and hands it to the
// GameObject's MeshRenderer, which draws it with the font's material. No per-frame work: the mesh
// is rebuilt when a setting changes, on load or activation, and after a dynamic font's texture
// was rebuilt. Main thread.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/BaseLevels/Component.h"

class Font;
class Mesh;

class TextMesh : public Component
{
    QUELT_DECLARE_OBJECT_CLASS(TextMesh, Component)

public:
    TextMesh(MemLabelIdentifier label, ObjectCreationMode mode);
    ~TextMesh() override;

    /// Registers the "OnDidAddComponent" handler.
    static void InitializeClass();

    /// Offset 0, alignment and anchor 0, character size, line spacing 1, tab size 4.
    void Reset() override;
    /// On an active GameObject: the renderer gets the mesh (and the font's material) and the mesh
    /// is rebuilt.
    void ApplyLoadedState(int32_t mode) override;
    void ReleaseBeforeDestroy() override;

    /// "m_Text", "m_OffsetZ", "m_CharacterSize", "m_LineSpacing", "m_Anchor", "m_Alignment",
    /// "m_TabSize", "m_FontSize", "m_FontStyle", "m_RichText", "m_Font", "m_Color" (version 3).
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// The font, else the built-in "Arial.ttf"; null without either.
    Font* GetFont() const;
    /// The owned mesh, made on first use.
    Mesh* GetMesh();
    /// Gives the GameObject's MeshRenderer the mesh, and the font's material when its first slot is
    /// empty or dead.
    void ConnectMeshRenderer();
    /// Rebuilds the owned mesh from the generator cache.
    void ApplyToMesh();

    // Each setter rebuilds the mesh when the value changes.
    void SetText(const core::string& text);
    void SetFont(int32_t fontInstanceID);
    void SetFontSize(int32_t size);
    void SetFontStyle(int32_t style);
    void SetOffsetZ(float offset);
    void SetAlignment(int16_t alignment);
    void SetAnchor(int16_t anchor);
    void SetCharacterSize(float size);
    void SetLineSpacing(float spacing);
    void SetTabSize(float size);
    void SetRichText(bool richText);
    void SetColor(ColorRGBA32 color);

    const core::string& GetText() const { return m_Text; }
    int32_t GetFontInstanceID() const { return m_Font; }
    int32_t GetFontSize() const { return m_FontSize; }
    int32_t GetFontStyle() const { return m_FontStyle; }
    float GetOffsetZ() const { return m_OffsetZ; }
    int16_t GetAlignment() const { return m_Alignment; }
    int16_t GetAnchor() const { return m_Anchor; }
    float GetCharacterSize() const { return m_CharacterSize; }
    float GetLineSpacing() const { return m_LineSpacing; }
    float GetTabSize() const { return m_TabSize; }
    bool GetRichText() const { return m_RichText; }
    ColorRGBA32 GetColor() const { return m_Color; }
    /// How often the mesh was rebuilt (tests and diagnostics).
    int32_t GetRebuildCount() const { return m_RebuildCount; }

private:
    core::string m_Text;
    int32_t m_Font = 0;
    float m_OffsetZ = 0.0f;
    int16_t m_Alignment = 0;
    int16_t m_Anchor = 0;
    float m_CharacterSize = 1.0f;
    float m_LineSpacing = 1.0f;
    float m_TabSize = 4.0f;
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    ColorRGBA32 m_Color = ColorRGBA32(255, 255, 255, 255);
    bool m_RichText = true;
    Mesh* m_Mesh = nullptr;
    int32_t m_RebuildCount = 0;
    bool m_ReportedNoFont = false;
};
