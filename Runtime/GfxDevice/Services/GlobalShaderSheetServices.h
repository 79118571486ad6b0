#pragma once
// The global shader property sheet as the device layer reaches it. By default it is the global
// sheet of the global shader state (GlobalShaderState.h); the materials subsystem may install its
// own access. Any thread: the default overwrites the framebuffer inputs in place and takes a
// lock for any other name.
#include <cstdint>

/// A texture property as the sheet holds it.
struct GlobalShaderTexture
{
    uint32_t textureID = 0;
    int32_t dimension = 0;
};

/// What the materials subsystem installs.
class GlobalShaderSheetServices
{
public:
    constexpr GlobalShaderSheetServices() = default;
    constexpr virtual ~GlobalShaderSheetServices() = default;
    /// Sets the texture property `nameID` (an interned property name) of the global sheet.
    virtual void SetTextureProperty(int32_t nameID, uint32_t textureID, int32_t dimension) = 0;
    /// The texture property `nameID`; false when the sheet has none.
    virtual bool GetTextureProperty(int32_t nameID, GlobalShaderTexture& texture) = 0;
};

/// Installs the materials subsystem's sheet (kept, not copied); null restores the global state's.
/// Main thread, at start-up or shutdown.
void SetGlobalShaderSheetServices(GlobalShaderSheetServices* services);
/// The installed sheet, or the table here. Any thread.
GlobalShaderSheetServices& GetGlobalShaderSheetServices();
