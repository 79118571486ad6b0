#pragma once
// The global shader state: the process's global property sheet (values every program may read
// when a pass's own sheet lacks them) and the player setting "graphicsJobs" as it was when the
// state was created, so that render-job decisions do not change under a running frame. Made on
// first use; the main thread writes the sheet, the device threads read it between frames.
//
// One exception: the device sets a sub-pass's input attachments ("_QueltFBInput0".."7") from the
// thread that executes it, while the main thread may be reading or growing the sheet. Those eight
// texture properties are therefore added when the state is made, and the sheet's value block is
// reserved at its full size then, so it never moves: the device thread only overwrites the eight
// values in place, each as one 8-byte store, and never touches the name list. The sheet must
// therefore not be cleared or copied over while a device thread may run.
//
// The same record serves as a per-draw working copy: work that changes keywords or properties for
// its own draws makes one (WorkingCopy), copies the global state into it (CopyFrom) and hands the
// copy to pass application; the global state stays as it was. A working copy has no framebuffer
// inputs of its own and reserves nothing up front.
#include "Runtime/GfxDevice/ShaderState/ShaderKeywordBits.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"

/// The framebuffer inputs a sub-pass can bind.
constexpr int32_t kFramebufferInputCount = 8;

class GlobalShaderState
{
public:
    /// Copies the graphics-jobs setting of the loaded player settings (off before they load) and
    /// adds the framebuffer-input textures to the sheet.
    GlobalShaderState();
    /// Marks the constructor of a working copy.
    struct WorkingCopy
    {
    };
    /// A working copy with the creation values: no keyword, an empty sheet whose storage goes
    /// under `label` ("Shader" unless the copy lives as long as a frame's job records do),
    /// applyPassStencil on, graphicsJobs off.
    explicit GlobalShaderState(WorkingCopy, MemLabelIdentifier label = kMemShader);
    GlobalShaderState(const GlobalShaderState&) = delete;
    GlobalShaderState& operator=(const GlobalShaderState&) = delete;

    /// Makes this record equal to `source`: the reserved word, the keywords, the sheet and both
    /// switches. Framebuffer inputs stay those of this record.
    void CopyFrom(const GlobalShaderState& source);

    /// The globally enabled keywords; pass application ORs them with the material's own.
    ShaderKeywordBits& GetKeywords() { return m_Keywords; }
    const ShaderKeywordBits& GetKeywords() const { return m_Keywords; }
    /// When true, applying a pass sets its stencil state with its reference; when false only the
    /// reference reaches the device.
    bool GetApplyPassStencil() const { return m_ApplyPassStencil; }
    void SetApplyPassStencil(bool apply) { m_ApplyPassStencil = apply; }
    /// A word every copy carries; nothing gives it a meaning yet. 0 at creation.
    int32_t GetReserved() const { return m_Reserved; }
    void SetReserved(int32_t value) { m_Reserved = value; }

    ShaderParameterSheet& GetGlobalSheet() { return m_GlobalSheet; }
    const ShaderParameterSheet& GetGlobalSheet() const { return m_GlobalSheet; }
    bool AreGraphicsJobsEnabled() const { return m_GraphicsJobs; }
    /// Takes "graphicsJobs" from the loaded player settings again (off without settings).
    void ReadGraphicsJobsSetting();

    /// The slot of framebuffer input `nameID` ("_QueltFBInput0".."7") in 0..7, or -1.
    int32_t FindFramebufferInput(int32_t nameID) const;
    /// Overwrites framebuffer input `slot` in place. Any thread.
    void SetFramebufferInput(int32_t slot, TextureID textureID, int32_t dimension);
    /// The value of framebuffer input `slot`. Any thread.
    ShaderTextureValue GetFramebufferInput(int32_t slot) const;

private:
    int32_t m_Reserved = 0;
    ShaderKeywordBits m_Keywords;
    ShaderParameterSheet m_GlobalSheet;
    bool m_ApplyPassStencil = true;
    bool m_GraphicsJobs;
    int32_t m_FramebufferInputNames[kFramebufferInputCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
    /// Where each input's value lives in the sheet's value block (null when it could not be added).
    uint8_t* m_FramebufferInputValues[kFramebufferInputCount] = {};
};

/// The process's state, created on first call. Any thread once created; create it on the main
/// thread.
GlobalShaderState& GetGlobalShaderState();
/// The state when one exists, null otherwise (nothing is made). Any thread.
GlobalShaderState* FindGlobalShaderState();
/// Engine initialisation, once the player settings exist: makes the state unless made and takes
/// "graphicsJobs" from the settings now. Main thread.
void CreateGlobalShaderState();
/// Frees the state (the next call to GetGlobalShaderState makes a new one). Main thread, at
/// shutdown or between tests.
void DestroyGlobalShaderState();
