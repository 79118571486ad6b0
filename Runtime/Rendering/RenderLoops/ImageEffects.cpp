#include "Runtime/Rendering/RenderLoops/ImageEffects.h"

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/Containers/DynamicArrayEdits.h"
#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraStack.h"
#include "Runtime/Rendering/Camera/CameraStackRenderState.h"
#include "Runtime/Rendering/Camera/CameraViewport.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
bool SameImageFilter(const ImageFilter& a, const ImageFilter& b)
{
    return a.userData == b.userData && a.callback == b.callback;
}

/// The position of the effect's behaviour among its GameObject's components; -1 when it is no
/// component, has no GameObject or is not among its components.
int32_t ImageFilterComponentIndex(const ImageFilter& filter)
{
    Object* object = filter.userData;
    if (object == nullptr || !object->IsDerivedFrom(*Component::GetClassTypeRecord()))
        return -1;
    const Component* component = static_cast<const Component*>(object);
    const GameObject* gameObject = component->GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetComponentIndex(component) : -1;
}
} // namespace

ImageFilters::ImageFilters(MemLabelIdentifier label) : m_Lists{dynamic_array<ImageFilter>(label), dynamic_array<ImageFilter>(label)} {}

void ImageFilters::AddImageFilter(const ImageFilter& filter)
{
    // A behaviour registers again when it is enabled again or its attributes changed: it keeps one
    // entry, which may move to the other list.
    RemoveImageFilter(filter);
    dynamic_array<ImageFilter>& list = m_Lists[filter.opaque != 0 ? kOpaqueList : kFinalList];
    const int32_t index = ImageFilterComponentIndex(filter);
    size_t position = 0;
    for (size_t i = list.size(); i-- > 0;)
    {
        const int32_t present = ImageFilterComponentIndex(list[i]);
        if (present < 0 || index >= present)
        {
            position = i + 1;
            break;
        }
    }
    list.push_back(filter);
    MoveArrayElement(list, list.size() - 1, position);
}

void ImageFilters::RemoveImageFilter(const ImageFilter& filter)
{
    for (dynamic_array<ImageFilter>& list : m_Lists)
    {
        for (size_t i = list.size(); i-- > 0;)
        {
            if (SameImageFilter(list[i], filter))
                EraseArrayElement(list, i);
        }
    }
}

bool ImageFilters::IsRegistered(int32_t list, const ImageFilter& filter) const
{
    for (const ImageFilter& present : m_Lists[list])
    {
        if (SameImageFilter(present, filter))
            return true;
    }
    return false;
}

namespace
{
constexpr char kImageEffectTemporaryName[] = "ImageEffects Temp";

/// Half the camera's pixel size for a width or height given to the pool as -2.
constexpr int32_t kPoolCameraSize = -1;
constexpr int32_t kPoolHalfCameraSize = -2;
constexpr int32_t kImageEffectDepthFormat = 2;
/// The pool's legacy flag of a 2D array.
constexpr uint32_t kPoolFlag2DArray = 0x20;
constexpr int32_t kImageEffectReadWriteDefault = 0;

RenderTexture* FinishImageEffectTemporary(RenderTexture* texture)
{
    // The pool's texel-height mark stands: the effects' blits draw into the temporary through the
    // same flipped projection as any other target of its kind, so it says how the rows are stored.
    if (texture != nullptr)
        texture->SetName(kImageEffectTemporaryName);
    return texture;
}

CameraStackRenderState* CurrentStackState()
{
    RenderManager* manager = GetRenderManager();
    return manager != nullptr ? manager->GetCurrentStackState() : nullptr;
}

Camera* CurrentCamera()
{
    CameraStackRenderState* state = CurrentStackState();
    if (state != nullptr && state->GetCurrentCamera() != nullptr)
        return state->GetCurrentCamera();
    RenderManager* manager = GetRenderManager();
    return manager != nullptr ? FindCameraForInstanceID(manager->GetCurrentCameraID()) : nullptr;
}

bool DeviceSupportsImageEffects()
{
    return GetGpuCapabilities().renderTextureSupport != 0;
}

int32_t ImageEffectDepthSlice(const RenderTexture* destination)
{
    return destination != nullptr && destination->GetDimension() == kRTDimension2DArray ? -1 : 0;
}

void ReleaseUnlessSource(RenderTexture* texture, const RenderTexture* source)
{
    if (texture != nullptr && texture != source)
    {
        if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
            pool->ReleaseTempBuffer(texture);
    }
}

void PrepareEffectOutput(RenderTexture* output)
{
    RenderTexture::PrepareAsTarget(output);
    if (output != nullptr)
        RenderTexture::EnsureCreated(output);
}

/// The chain's destination as a target. After opaque geometry the camera goes on drawing into it,
/// depth-tested against what it drew before: then only its colour contents are given up.
void PrepareChainDestination(RenderTexture* destination, bool keepDepth)
{
    if (!keepDepth)
    {
        PrepareEffectOutput(destination);
        return;
    }
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || destination == nullptr || !RenderTexture::EnsureCreated(destination))
        return;
    RenderSurface* color = destination->GetColorSurface();
    if (color != nullptr && !color->m_BackBuffer)
        device->DiscardContents(color);
}

void CallImageFilter(const ImageFilter& filter, RenderTexture* input, RenderTexture* output)
{
    filter.callback(filter.userData, input, output);
}

/// The camera whose lists a chain runs, when they are the current camera's: a callback may destroy
/// it, and its lists with it.
class ImageEffectChainOwner
{
public:
    explicit ImageEffectChainOwner(const ImageFilters& filters)
    {
        Camera* camera = CurrentCamera();
        if (camera != nullptr && &camera->GetRenderLoop().GetImageFilters() == &filters)
        {
            m_Camera = camera;
            m_CameraID = camera->GetInstanceID();
        }
    }
    bool IsGone() const { return m_Camera != nullptr && !IsStillRegistered(m_CameraID, *m_Camera); }

private:
    const Camera* m_Camera = nullptr;
    int32_t m_CameraID = 0;
};

/// The chain without effects: a plain copy, in the camera's pixel rect when it is the last of its
/// stack.
void CopyWithoutEffects(GlobalShaderState& keywords, RenderTexture* source, RenderTexture* destination, bool keepDepth)
{
    if (source == destination)
        return;
    PrepareChainDestination(destination, keepDepth);
    const int32_t slice = ImageEffectDepthSlice(destination);
    GfxDevice* device = GetGfxDevice();
    const RectInt saved = device != nullptr ? device->GetViewport() : RectInt{};
    bool keepViewport = false;
    Vector2f scale(1.0f, 1.0f);
    Vector2f offset(0.0f, 0.0f);
    CameraStackRenderState* state = CurrentStackState();
    Camera* camera = CurrentCamera();
    if (device != nullptr && state != nullptr && state->IsLastCamera() && destination != nullptr && camera != nullptr)
    {
        const RectInt rect = camera->GetPixelRectInt();
        device->SetViewport(rect);
        keepViewport = true;
        // A source of the destination's size (an XR eye's intermediate) holds the picture where the
        // camera drew it, in its pixel rect: that region is copied, not the whole texture squeezed
        // into the rect.
        if (source != nullptr && source->GetWidth() == destination->GetWidth()
            && source->GetHeight() == destination->GetHeight() && source->GetWidth() > 0 && source->GetHeight() > 0)
        {
            const float width = float(source->GetWidth());
            const float height = float(source->GetHeight());
            scale = Vector2f(float(rect.width) / width, float(rect.height) / height);
            offset = Vector2f(float(rect.x) / width, float(rect.y) / height);
        }
    }
    Blit(keywords, source, destination, slice, scale, offset, keepViewport);
    if (device != nullptr)
        device->SetViewport(saved);
}
} // namespace

RenderTexture* GetImageEffectTemporary(bool hdr)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (pool == nullptr || CurrentCamera() == nullptr)
        return nullptr;
    return FinishImageEffectTemporary(pool->GetTempBufferWithFlags(kPoolCameraSize, kPoolCameraSize, 0,
        GetCameraTargetFormat(hdr, false, true), 0, 1, kImageEffectReadWriteDefault, 1, 0));
}

RenderTexture* GetImageEffectTemporaryLike(const RenderTextureDescriptor& desc, bool hdr)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (pool == nullptr)
        return nullptr;
    RenderTextureDescriptor shaped = desc;
    shaped.depthFormat = 0;
    shaped.antiAliasing = 1;
    shaped.colorFormat = GetCameraTargetFormat(hdr, false, true);
    return FinishImageEffectTemporary(pool->GetTempBuffer(shaped));
}

RenderTexture* GetImageEffectTemporaryWithFlags(bool depthBuffer, bool hdr, int32_t antiAliasing, bool halfWidth,
    bool halfHeight, bool twoSliceArray)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (pool == nullptr || CurrentCamera() == nullptr)
        return nullptr;
    return FinishImageEffectTemporary(pool->GetTempBufferWithFlags(halfWidth ? kPoolHalfCameraSize : kPoolCameraSize,
        halfHeight ? kPoolHalfCameraSize : kPoolCameraSize, depthBuffer ? kImageEffectDepthFormat : 0,
        GetCameraTargetFormat(hdr, false, true), twoSliceArray ? kPoolFlag2DArray : 0u, twoSliceArray ? 2 : 1,
        kImageEffectReadWriteDefault, antiAliasing, 0));
}

void BlitForImageEffects(GlobalShaderState& keywords, RenderTexture* source, RenderTexture* destination,
    int32_t depthSlice, bool keepViewport)
{
    Blit(keywords, source, destination, depthSlice, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f), keepViewport);
}

void RunImageEffectChain(GlobalShaderState& keywords, RenderTexture* source, RenderTexture* destination,
    const ImageFilters& filters, int32_t list, bool keepDestinationDepth)
{
    // A callback may enable or disable effects of this camera, which edits the live list: walk a
    // copy of it, and skip an entry that is no longer registered when its turn comes (its behaviour
    // may be gone).
    const dynamic_array<ImageFilter> chain(filters.GetList(list), kMemTempAlloc);
    const size_t count = chain.size();
    const ImageEffectChainOwner owner(filters);
    const bool keepDepth = list == ImageFilters::kOpaqueList || keepDestinationDepth;
    if (count == 0)
    {
        CopyWithoutEffects(keywords, source, destination, keepDepth);
        return;
    }
    bool hdr = source != nullptr && RenderFormatIsFloat(source->GetColorFormat());
    RenderTexture* input = source;
    for (size_t i = 0; i + 1 < count; ++i)
    {
        const ImageFilter& filter = chain[i];
        if (!filters.IsRegistered(list, filter))
            continue;
        if (filter.transformsToLDR != 0)
            hdr = false;
        RenderTexture* output = nullptr;
        if (input != nullptr)
        {
            RenderTextureDescriptor desc = input->GetDescriptor();
            if (GetActiveColorSpace() == 1)
                desc.flags |= kRTFlagSRGB;
            output = GetImageEffectTemporaryLike(desc, hdr);
        }
        else
        {
            output = GetImageEffectTemporary(hdr);
        }
        PrepareEffectOutput(output);
        CallImageFilter(filter, input, output);
        ReleaseUnlessSource(input, source);
        input = output;
        if (owner.IsGone())
        {
            // The camera went with its lists and targets: nothing more is drawn for it.
            ReleaseUnlessSource(input, source);
            return;
        }
    }

    const ImageFilter& last = chain[count - 1];
    const bool lastRuns = filters.IsRegistered(list, last);
    // With the last effect gone, the picture still has to reach the destination.
    if (!lastRuns && input == destination)
        return;
    const bool copyBack = lastRuns && input == destination;
    RenderTexture* output = destination;
    if (copyBack)
        output = destination != nullptr ? GetImageEffectTemporaryLike(destination->GetDescriptor(), hdr)
                                        : GetImageEffectTemporary(hdr);
    const int32_t slice = ImageEffectDepthSlice(destination);
    if (lastRuns)
    {
        if (copyBack)
            PrepareEffectOutput(output);
        else
            PrepareChainDestination(output, keepDepth);
        CallImageFilter(last, input, output);
    }
    else
    {
        PrepareChainDestination(destination, keepDepth);
        BlitForImageEffects(keywords, input, destination, slice, false);
    }
    ReleaseUnlessSource(input, source);
    if (copyBack)
    {
        PrepareChainDestination(destination, keepDepth);
        BlitForImageEffects(keywords, output, destination, slice, false);
        ReleaseUnlessSource(output, source);
    }
}

namespace
{
/// The camera drew its picture into a texture of its own (`source`) and the final effects write it
/// into `destination`, its real target, whose depth the camera never drew: the camera's rect of
/// that depth is cleared, so that an effect whose material tests the depth meets a defined depth on
/// every device. Cleared again after the effects, it is the camera's depth for what the camera
/// draws then (command buffers of events 19 and 20, which find it bound with the colour), not what
/// an effect's material wrote there. The scene's depth stays in the camera's texture: the GL
/// window's depth cannot be bound with a texture's colour, nor take a texture's depth of another
/// format. False when the destination has no depth.
bool ClearFinalTargetDepth(RenderTexture* destination)
{
    GfxDevice* device = GetGfxDevice();
    Camera* camera = CurrentCamera();
    if (device == nullptr || camera == nullptr || (destination != nullptr && !RenderTexture::EnsureCreated(destination)))
        return false;
    if (destination != nullptr ? destination->GetDepthFormat() == 0 : device->GetBackBufferDepthSurface() == nullptr)
        return false;
    // A camera outside its target draws nothing there.
    const Rectf rect = camera->GetPixelRect();
    if (rect.width <= 0.0f || rect.height <= 0.0f)
        return false;
    RenderTexture::SetActive(destination);
    ClearCameraTarget(Camera::kClearDepthOnly, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), false, false, rect);
    return true;
}

/// Outside a stack render the camera goes on with the target it has.
RenderTexture* CurrentCameraTarget()
{
    Camera* camera = CurrentCamera();
    return camera != nullptr ? camera->GetCurrentTargetTexture() : nullptr;
}
} // namespace

RenderTexture* RenderOpaqueImageEffects(const ImageFilters& filters)
{
    CameraStackRenderState* state = CurrentStackState();
    if (state == nullptr)
        return CurrentCameraTarget();
    if (DeviceSupportsImageEffects())
    {
        RenderTexture* target = state->GetImageEffectTarget(true);
        RunImageEffectChain(GetGlobalShaderState(), target, target, filters, ImageFilters::kOpaqueList);
    }
    return state->GetCurrentTarget();
}

RenderTexture* RenderImageEffects(const ImageFilters& filters)
{
    CameraStackRenderState* state = CurrentStackState();
    if (state == nullptr)
        return CurrentCameraTarget();
    const ImageEffectChainOwner owner(filters);
    if (DeviceSupportsImageEffects())
    {
        RenderTexture* source = state->GetImageEffectTarget(true);
        RenderTexture* destination = state->GetImageEffectTarget(false);
        const bool cleared = source != destination && ClearFinalTargetDepth(destination);
        RunImageEffectChain(GetGlobalShaderState(), source, destination, filters, ImageFilters::kFinalList, cleared);
        if (cleared && !owner.IsGone())
            ClearFinalTargetDepth(destination);
    }
    // The final target is the camera's own: a camera an effect destroyed has none left.
    if (owner.IsGone())
        return nullptr;
    return state->IsLastCamera() ? state->GetFinalTarget() : state->GetCurrentTarget();
}
