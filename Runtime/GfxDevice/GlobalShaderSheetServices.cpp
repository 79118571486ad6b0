#include "Runtime/GfxDevice/GlobalShaderSheetServices.h"

#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"

namespace
{
struct RecordedGlobalTexture
{
    int32_t nameID;
    GlobalShaderTexture texture;
};

using RecordedGlobalTextures = dynamic_array<RecordedGlobalTexture>;

// Made on first use; the runtime clean-up frees it.
LazyGlobalObjectSlot s_RecordedGlobalTexturesSlot = {nullptr, kMemGfxDevice, alignof(RecordedGlobalTextures), "GlobalShaderTextures"};
RegisterRuntimeInitializeAndCleanup s_RecordedGlobalTexturesCleanup(nullptr, &DestroyLazyGlobalObject<RecordedGlobalTextures>,
    0, &s_RecordedGlobalTexturesSlot);

// The stand-in sheet: one entry per property name ever set (a handful: the eight framebuffer
// inputs), searched in order.
class RecordingGlobalShaderSheet final : public GlobalShaderSheetServices
{
public:
    constexpr RecordingGlobalShaderSheet() = default;

    void SetTextureProperty(int32_t nameID, uint32_t textureID, int32_t dimension) override
    {
        MutexAutoLock lock(GetLock());
        CreateLazyGlobalObject<RecordedGlobalTextures>(&s_RecordedGlobalTexturesSlot);
        RecordedGlobalTextures* textures = GetLazyGlobalObject<RecordedGlobalTextures>(s_RecordedGlobalTexturesSlot);
        if (textures == nullptr)
            return;
        for (RecordedGlobalTexture& entry : *textures)
            if (entry.nameID == nameID)
            {
                entry.texture = GlobalShaderTexture {textureID, dimension};
                return;
            }
        textures->push_back(RecordedGlobalTexture {nameID, GlobalShaderTexture {textureID, dimension}});
    }

    bool GetTextureProperty(int32_t nameID, GlobalShaderTexture& texture) override
    {
        MutexAutoLock lock(GetLock());
        const RecordedGlobalTextures* textures = GetLazyGlobalObject<RecordedGlobalTextures>(s_RecordedGlobalTexturesSlot);
        if (textures == nullptr)
            return false;
        for (const RecordedGlobalTexture& entry : *textures)
            if (entry.nameID == nameID)
            {
                texture = entry.texture;
                return true;
            }
        return false;
    }

private:
    static Mutex& GetLock()
    {
        static Mutex mutex;
        return mutex;
    }
};

constinit RecordingGlobalShaderSheet s_RecordingGlobalShaderSheet;
constinit SeamSlot<GlobalShaderSheetServices*> s_GlobalShaderSheetSlot {&s_RecordingGlobalShaderSheet};
} // namespace

void SetGlobalShaderSheetServices(GlobalShaderSheetServices* services)
{
    s_GlobalShaderSheetSlot.Set(services);
}

GlobalShaderSheetServices& GetGlobalShaderSheetServices()
{
    return *s_GlobalShaderSheetSlot.Get();
}
