#pragma once
// The global shader property sheet as the device layer reaches it. The sheet belongs to the
// materials subsystem above this layer, which installs its own when its global shader state
// exists; until then a small table here keeps the texture properties set through the seam, so
// what the device sets (a render pass's input attachments) can be read back. Any thread; the
// default table takes a lock.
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

/// Installs the materials subsystem's sheet (kept, not copied); null restores the table here.
/// Main thread, at start-up or shutdown.
void SetGlobalShaderSheetServices(GlobalShaderSheetServices* services);
/// The installed sheet, or the table here. Any thread.
GlobalShaderSheetServices& GetGlobalShaderSheetServices();
