// The reflection probe bindings' operations over the component.
#include <cstdint>

#include "Runtime/Rendering/Lighting/Probes/ReflectionProbe.h"

namespace
{
// Checks the type record before the static cast, so an object of another class yields null and
// each operation below falls back to its own neutral answer.
ReflectionProbe* AsReflectionProbe(Object& object)
{
    if (!object.IsDerivedFrom(*ReflectionProbe::GetClassTypeRecord()))
        return nullptr;
    return static_cast<ReflectionProbe*>(&object);
}

class ReflectionProbeComponentOperations final : public ReflectionProbeScriptOperations
{
public:
    // Hands out the component's own settings, not a copy. Writing a field through this pointer
    // skips the work the component's setters do, such as marking the entry for a rewrite, which is
    // why the operations below exist for some fields.
    ReflectionProbeSettings* GetSettings(Object& object) override
    {
        ReflectionProbe* probe = AsReflectionProbe(object);
        return probe != nullptr ? &probe->GetSettings() : nullptr;
    }
    // Like the other setters here, this forwards to the component and silently does nothing for an
    // object of another class.
    void SetMode(Object& object, int32_t mode) override
    {
        if (ReflectionProbe* probe = AsReflectionProbe(object))
            probe->SetMode(mode);
    }
    void SetRefreshMode(Object& object, int32_t mode) override
    {
        if (ReflectionProbe* probe = AsReflectionProbe(object))
            probe->SetRefreshMode(mode);
    }
    void SetTimeSlicingMode(Object& object, int32_t mode) override
    {
        if (ReflectionProbe* probe = AsReflectionProbe(object))
            probe->SetTimeSlicingMode(mode);
    }
    void SetResolution(Object& object, int32_t resolution) override
    {
        if (ReflectionProbe* probe = AsReflectionProbe(object))
            probe->SetResolution(resolution);
    }
    void SetImportance(Object& object, int16_t importance) override
    {
        if (ReflectionProbe* probe = AsReflectionProbe(object))
            probe->SetImportance(importance);
    }
    void SetBakedTexture(Object& object, int32_t textureID) override
    {
        if (ReflectionProbe* probe = AsReflectionProbe(object))
            probe->SetBakedTexture(textureID);
    }
    void SetCustomBakedTexture(Object& object, int32_t textureID) override
    {
        if (ReflectionProbe* probe = AsReflectionProbe(object))
            probe->SetCustomBakedTexture(textureID);
    }
    // An object of another class gets a default-constructed box.
    AABB GetWorldBounds(Object& object) override
    {
        ReflectionProbe* probe = AsReflectionProbe(object);
        return probe != nullptr ? probe->GetWorldBounds() : AABB();
    }
    int32_t GetTexture(Object& object) override
    {
        ReflectionProbe* probe = AsReflectionProbe(object);
        return probe != nullptr ? probe->GetTexture() : 0;
    }
    Vector4f GetTextureHDRDecodeValues(Object& object) override
    {
        ReflectionProbe* probe = AsReflectionProbe(object);
        // The fallback is a fixed vector, returned without looking up a texture.
        return probe != nullptr ? probe->GetTextureHDRDecodeValues() : Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    }
    // The script's request is never forced: a pending refresh answers its own ID.
    int32_t RenderProbe(Object& object, int32_t timeSlicingMode, int32_t targetID, int32_t flags) override
    {
        ReflectionProbe* probe = AsReflectionProbe(object);
        return probe != nullptr ? probe->RenderProbe(timeSlicingMode, targetID, flags != 0) : -1;
    }
    // Answers false for an object of another class whatever the ID, so a caller that waits on such
    // an object must not loop until this turns true.
    bool IsFinishedRendering(Object& object, int32_t renderID) override
    {
        const ReflectionProbe* probe = AsReflectionProbe(object);
        return probe != nullptr && probe->IsFinishedRendering(renderID);
    }
};
} // namespace

ReflectionProbeScriptOperations& GetReflectionProbeComponentOperations()
{
    // The object has no fields of its own, so one instance serves all callers. Being constinit, it
    // is initialised at compile time and can be fetched during start-up without depending on the
    // order of other static initialisers.
    static constinit ReflectionProbeComponentOperations s_Operations;
    return s_Operations;
}
