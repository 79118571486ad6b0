#include "Runtime/GfxDevice/Services/GlobalShaderSheetServices.h"

#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"

namespace
{
// The default: the global sheet of the global shader state. The framebuffer inputs, which the
// device sets from the thread that drives it, are overwritten in place without a lock (see
// GlobalShaderState.h); any other name goes through the sheet under a lock.
class GlobalShaderStateSheet final : public GlobalShaderSheetServices
{
public:
    constexpr GlobalShaderStateSheet() = default;

    void SetTextureProperty(int32_t nameID, uint32_t textureID, int32_t dimension) override
    {
        GlobalShaderState& state = GetGlobalShaderState();
        const int32_t slot = state.FindFramebufferInput(nameID);
        if (slot >= 0)
        {
            state.SetFramebufferInput(slot, textureID, dimension);
            return;
        }
        MutexAutoLock lock(GetLock());
        state.GetGlobalSheet().SetTextureProperty(nameID, textureID, dimension);
    }

    bool GetTextureProperty(int32_t nameID, GlobalShaderTexture& texture) override
    {
        GlobalShaderState& state = GetGlobalShaderState();
        const int32_t slot = state.FindFramebufferInput(nameID);
        if (slot >= 0)
        {
            const ShaderTextureValue value = state.GetFramebufferInput(slot);
            texture = GlobalShaderTexture {value.textureID, value.dimension};
            return true;
        }
        MutexAutoLock lock(GetLock());
        const ShaderTextureValue* at = state.GetGlobalSheet().FindTexture(nameID);
        if (at == nullptr)
            return false;
        const ShaderTextureValue value = LoadShaderTextureValue(reinterpret_cast<const uint8_t*>(at));
        texture = GlobalShaderTexture {value.textureID, value.dimension};
        return true;
    }

private:
    static Mutex& GetLock()
    {
        static Mutex mutex;
        return mutex;
    }
};

constinit GlobalShaderStateSheet s_GlobalShaderStateSheet;
constinit SeamSlot<GlobalShaderSheetServices*> s_GlobalShaderSheetSlot {&s_GlobalShaderStateSheet};
} // namespace

void SetGlobalShaderSheetServices(GlobalShaderSheetServices* services)
{
    s_GlobalShaderSheetSlot.Set(services);
}

GlobalShaderSheetServices& GetGlobalShaderSheetServices()
{
    return *s_GlobalShaderSheetSlot.Get();
}
