#include "Runtime/GfxDevice/GlobalShaderSheetServices.h"

#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/GfxDevice/GlobalShaderState.h"

namespace
{
// The default: the global sheet of the global shader state, under a lock because the device may
// set a render pass's input attachments from the thread that drives it.
class GlobalShaderStateSheet final : public GlobalShaderSheetServices
{
public:
    constexpr GlobalShaderStateSheet() = default;

    void SetTextureProperty(int32_t nameID, uint32_t textureID, int32_t dimension) override
    {
        MutexAutoLock lock(GetLock());
        GetGlobalShaderState().GetGlobalSheet().SetTextureProperty(nameID, textureID, dimension);
    }

    bool GetTextureProperty(int32_t nameID, GlobalShaderTexture& texture) override
    {
        MutexAutoLock lock(GetLock());
        const ShaderTextureValue* value = GetGlobalShaderState().GetGlobalSheet().FindTexture(nameID);
        if (value == nullptr)
            return false;
        texture = GlobalShaderTexture {value->textureID, value->dimension};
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
