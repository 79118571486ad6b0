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
#include "Runtime/GfxDevice/ShaderParameterSheet.h"

/// The framebuffer inputs a sub-pass can bind.
constexpr int32_t kFramebufferInputCount = 8;

class GlobalShaderState
{
public:
    /// Copies the graphics-jobs setting of the loaded player settings (off before they load) and
    /// adds the framebuffer-input textures to the sheet.
    GlobalShaderState();

    ShaderParameterSheet& GetGlobalSheet() { return m_GlobalSheet; }
    const ShaderParameterSheet& GetGlobalSheet() const { return m_GlobalSheet; }
    bool AreGraphicsJobsEnabled() const { return m_GraphicsJobs; }

    /// The slot of framebuffer input `nameID` ("_QueltFBInput0".."7") in 0..7, or -1.
    int32_t FindFramebufferInput(int32_t nameID) const;
    /// Overwrites framebuffer input `slot` in place. Any thread.
    void SetFramebufferInput(int32_t slot, TextureID textureID, int32_t dimension);
    /// The value of framebuffer input `slot`. Any thread.
    ShaderTextureValue GetFramebufferInput(int32_t slot) const;

private:
    ShaderParameterSheet m_GlobalSheet;
    bool m_GraphicsJobs;
    int32_t m_FramebufferInputNames[kFramebufferInputCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
    /// Where each input's value lives in the sheet's value block (null when it could not be added).
    uint8_t* m_FramebufferInputValues[kFramebufferInputCount] = {};
};

/// The process's state, created on first call. Any thread once created; create it on the main
/// thread.
GlobalShaderState& GetGlobalShaderState();
/// Frees the state (the next call to GetGlobalShaderState makes a new one). Main thread, at
/// shutdown or between tests.
void DestroyGlobalShaderState();
