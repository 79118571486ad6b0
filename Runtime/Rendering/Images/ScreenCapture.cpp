// The pending screenshot request, its capture (plain, or S x S renders with sub-pixel projection
// offsets interleaved into one image) and the store thread that writes the PNG.
#include "Runtime/Rendering/Images/ScreenCapture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/FileSystem/FileOperations.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Loop/FrameScreenServices.h"
#include "Runtime/Player/Loop/PlayerLoop.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraStack.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Images/ImageEncoding.h"
#include "Runtime/Rendering/Textures/Image.h"
#include "Runtime/Rendering/Textures/Texture.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
// Main thread only.
bool s_ScreenshotPending = false;
core::string s_PendingScreenshotPath(kMemString);
// 0 and 1 both mean a plain capture; from 2 up the super-size path is taken.
int32_t s_PendingSuperSize = 0;

// One store, owned by the store thread from its start.
struct ScreenshotStoreRequest
{
    core::string path {kMemString};
    // Freed together with the request, by StoreScreenshot at its end or by
    // ProcessPendingScreenshot when the thread did not start.
    Image* image = nullptr;
};

// One thread object serves every store, so stores never overlap.
Thread s_ScreenshotStoreThread;

void* StoreScreenshot(void* userData)
{
    ScreenshotStoreRequest* request = static_cast<ScreenshotStoreRequest*>(userData);
    Image& image = *request->image;
    // RGBA32 to RGB24 inside the image's own block (each RGB pixel lands at or before the RGBA
    // pixel it comes from): a second copy of a super-size capture could be more than is left.
    uint8_t* const bytes = static_cast<uint8_t*>(image.data);
    // Kept from before the Reformat below, since the source rows are stepped by the RGBA layout.
    const int32_t rgbaRowBytes = image.rowBytes;
    for (int32_t y = 0; y < image.height; ++y)
    {
        const uint8_t* from = bytes + int64_t(y) * rgbaRowBytes;
        uint8_t* to = bytes + int64_t(y) * image.width * 3;
        // Both loops must run forwards. At width 100, row 1 is read from byte 400 and written from
        // byte 300; within row 0, pixel 1 is read from bytes 4..6 and written to 3..5, so a write
        // only covers bytes already read.
        for (int32_t x = 0; x < image.width; ++x, from += 4, to += 3)
        {
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
        }
    }
    image.Reformat(image.width, image.height, kTexFormatRGB24, false);
    if (!EncodeImageToPNGFile(image, request->path))
        ReportError(FormatString("Failed to store screen shot (%s)", request->path.c_str()).c_str());
    delete request->image;
    delete request;
    return nullptr;
}

// Cameras are remembered by instance ID and looked up again at each use, because the hooks and
// renders between may destroy one; a pointer would then dangle.
struct RememberedCamera
{
    int32_t instanceID;
    Rectf viewport;
};

struct RememberedTexture
{
    int32_t instanceID;
    // The bias as it was before the capture. Putting this value back, instead of subtracting the
    // offset again, leaves no rounding error behind.
    float mipBias;
};

// `into` must hold width * height * 4 bytes in rows without padding: the clear below counts on
// that size, and the device is given no row stride.
bool ReadBackBuffer(int32_t width, int32_t height, ImageView& into)
{
    GfxDevice* device = GetMainGfxDevice();
    if (device == nullptr)
        return false;
    // A device that draws nothing (the null device of a run without graphics) answers true and
    // writes no pixel: the file then shows black, never what the memory held before.
    memset(into.data, 0, size_t(width) * size_t(height) * 4);
    return device->CaptureScreenshot(0, 0, width, height, static_cast<uint8_t*>(into.data));
}

// Renders the frame S x S times, each time with the projections moved by a fraction of a pixel,
// and spreads each tile's pixels over the result. Camera projections, texture mip biases, the
// anisotropic limits and the sRGB write state are changed meanwhile and put back before returning.
// The caller owns the image; null means that memory or a read-back failed.
Image* CaptureSuperSized(int32_t width, int32_t height, int32_t superSize)
{
    GfxDevice& device = *GetMainGfxDevice();
    // S x S screens of pixels can be more than the machine has: that capture fails, the player goes on.
    Image* result = new Image(width * superSize, height * superSize, kTexFormatRGBA32, Image::MayFail {});
    if (result->data == nullptr)
    {
        delete result;
        return nullptr;
    }
    Image tile(width, height, kTexFormatRGBA32, Image::MayFail {});
    if (tile.data == nullptr)
    {
        delete result;
        return nullptr;
    }
    const bool sRGBWrite = device.GetSRGBWrite();

    dynamic_array<RememberedCamera> cameras(kMemDynamicArray);
    if (RenderManager* manager = GetRenderManager())
    {
        for (int32_t id : manager->GetOnScreenCameras())
            if (Camera* camera = FindCameraForInstanceID(id))
                cameras.push_back(RememberedCamera {id, camera->GetNormalizedViewportRect()});
    }

    // The result has S times the pixels along each axis, so finer mips are wanted: log2(S) levels,
    // and one more. S = 2 gives -2, S = 4 gives -3, S = 16 gives -5.
    const float offset = -std::log2(float(superSize)) - 1.0f;
    dynamic_array<Object*> objects(kMemTempAlloc);
    FindObjectsOfType(Texture::GetClassTypeRecord(), objects);
    dynamic_array<RememberedTexture> textures(kMemTempAlloc);
    for (Object* object : objects)
    {
        Texture& texture = static_cast<Texture&>(*object);
        // Recorded for every texture, before the bias is changed, so that the restoring loop need
        // not know which ones were altered.
        textures.push_back(RememberedTexture {texture.GetInstanceID(), texture.GetSettings().m_MipBias});
        if (texture.HasMipMap() && texture.GetDimension() == 2)
            texture.GetSettingsForWrite().m_MipBias += offset;
        texture.PushSamplerSettings();
    }
    int32_t anisoMinimum = 0, anisoMaximum = 0;
    Texture::GetGlobalAnisotropicFilteringLimits(anisoMinimum, anisoMaximum);
    Texture::SetGlobalAnisotropicFilteringLimits(16, 16);

    bool captured = true;
    // `captured` is tested in both loop conditions because the break below leaves only the inner
    // loop.
    for (int32_t y = 0; y < superSize && captured; ++y)
    {
        for (int32_t x = 0; x < superSize && captured; ++x)
        {
            for (const RememberedCamera& remembered : cameras)
            {
                Camera* camera = FindCameraForInstanceID(remembered.instanceID);
                if (camera == nullptr)
                    continue;
                // Drops the previous pass's shifted matrix; without this the offsets would add up
                // from pass to pass.
                camera->ResetProjectionMatrix();
                const Rectf pixels = camera->GetPixelRect();
                // Clip space is 2 wide, so one pixel is 2 / width. With S = 2 and a width of 800,
                // x = 0 gives -0.5 / 400 = -0.00125, half a pixel, and x = 1 gives 0.
                const float dx = (float(x) / float(superSize) - 0.5f) / (0.5f * pixels.width);
                const float dy = (float(y) / float(superSize) - 0.5f) / (0.5f * pixels.height);
                Matrix4x4f projection = camera->GetProjectionMatrix();
                // An orthographic matrix leaves w at 1, so the translation column shifts the
                // picture directly. In perspective the term in the z column is later divided by w
                // = -z, which flips its sign: adding there and subtracting here move the picture
                // the same way.
                if (camera->GetOrthographic())
                {
                    projection.Get(0, 3) -= dx;
                    projection.Get(1, 3) -= dy;
                }
                else
                {
                    projection.Get(0, 2) += dx;
                    projection.Get(1, 2) += dy;
                }
                camera->SetProjectionMatrix(projection);
            }
            InvokeCanvasHooks();
            InvokeCanvasRenderHooks();
            if (RenderManager* manager = GetRenderManager())
                manager->RenderCameras(0);
            // sRGB conversion on write is off for the GUI hook only; the overlay canvases draw
            // with the device's earlier setting again.
            device.SetSRGBWrite(false);
            InvokeGUIHook(0);
            device.SetSRGBWrite(sRGBWrite);
            InvokeCanvasOverlayHook(0);
            // Read only after the overlay hook, so that cameras, GUI and overlays are all in the
            // tile.
            if (!ReadBackBuffer(width, height, tile))
            {
                captured = false;
                break;
            }
            const uint8_t* source = static_cast<const uint8_t*>(tile.data);
            uint8_t* destination = static_cast<uint8_t*>(result->data);
            // Tile pixel (i, j) of pass (x, y) goes to column i * S + x, row j * S + y. With S =
            // 2, pixel (3, 5) of pass (1, 0) lands at column 7, row 10, and the four passes
            // together fill each 2 x 2 block.
            for (int32_t j = 0; j < height; ++j)
                for (int32_t i = 0; i < width; ++i)
                    std::memcpy(destination + int64_t(j * superSize + y) * result->rowBytes +
                                    int64_t(i * superSize + x) * 4,
                        source + int64_t(j) * tile.rowBytes + int64_t(i) * 4, 4);
        }
    }

    Texture::SetGlobalAnisotropicFilteringLimits(anisoMinimum, anisoMaximum);
    for (const RememberedTexture& remembered : textures)
    {
        Object* object = FindObjectByInstanceID(remembered.instanceID, false);
        if (object == nullptr || !object->IsDerivedFrom(*Texture::GetClassTypeRecord()))
            continue;
        Texture& texture = static_cast<Texture&>(*object);
        texture.GetSettingsForWrite().m_MipBias = remembered.mipBias;
        texture.PushSamplerSettings();
    }
    for (const RememberedCamera& remembered : cameras)
    {
        if (Camera* camera = FindCameraForInstanceID(remembered.instanceID))
        {
            camera->SetNormalizedViewportRect(remembered.viewport);
            camera->ResetProjectionMatrix();
        }
    }
    device.SetSRGBWrite(sRGBWrite);
    // Tested only after everything is restored, so a failed read leaves no shifted camera or
    // biased texture behind.
    if (!captured)
    {
        delete result;
        return nullptr;
    }
    return result;
}
} // namespace

void RequestScreenshot(const core::string& path, int32_t superSize)
{
    s_PendingScreenshotPath = PathToAbsolutePath(path);
    // A request for 20 becomes 16, and one for -3 becomes 0.
    s_PendingSuperSize = std::clamp(superSize, 0, kMaxScreenshotSuperSize);
    s_ScreenshotPending = true;
}

bool IsScreenshotPending()
{
    return s_ScreenshotPending;
}

// Both outputs keep their values when nothing is pending.
bool GetPendingScreenshot(core::string& path, int32_t& superSize)
{
    if (!s_ScreenshotPending)
        return false;
    path = s_PendingScreenshotPath;
    superSize = s_PendingSuperSize;
    return true;
}

Image* CaptureScreenshotImage(int32_t superSize)
{
    const FrameScreenServices& screen = GetFrameScreenServices();
    const int32_t width = screen.GetScreenWidth();
    const int32_t height = screen.GetScreenHeight();
    // CaptureSuperSized dereferences the device unchecked and relies on this test.
    if (width <= 0 || height <= 0 || GetMainGfxDevice() == nullptr)
        return nullptr;
    if (superSize >= 2)
        return CaptureSuperSized(width, height, std::min(superSize, kMaxScreenshotSuperSize));
    Image* image = new Image(width, height, kTexFormatRGBA32, Image::MayFail {});
    if (image->data == nullptr || !ReadBackBuffer(width, height, *image))
    {
        delete image;
        return nullptr;
    }
    return image;
}

// The request is cleared whether or not the capture worked, so a failure is reported once and not
// retried each frame.
void ProcessPendingScreenshot()
{
    if (!s_ScreenshotPending)
        return;
    Image* image = CaptureScreenshotImage(s_PendingSuperSize);
    if (image == nullptr)
    {
        ReportError("Failed to capture screen shot");
    }
    else
    {
        ScreenshotStoreRequest* request = new ScreenshotStoreRequest;
        request->path = s_PendingScreenshotPath;
        request->image = image;
        // Blocks the main thread until the previous PNG is finished, as the thread object is about
        // to be reused.
        s_ScreenshotStoreThread.WaitForExit(false);
        // Once Run succeeds the request belongs to the store thread and must not be touched here;
        // if it fails, StoreScreenshot never sees it, so both objects are freed here.
        if (!s_ScreenshotStoreThread.Run(&StoreScreenshot, request))
        {
            delete request->image;
            delete request;
        }
    }
    s_PendingScreenshotPath = core::string(kMemString);
    s_ScreenshotPending = false;
}

void WaitForScreenshotStore()
{
    s_ScreenshotStoreThread.WaitForExit(false);
}
