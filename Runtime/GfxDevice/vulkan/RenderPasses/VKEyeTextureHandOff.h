#pragma once
// The Vulkan side of the VR eye textures (GfxDevice/Services/VulkanEyeTextureServices.h): the eye
// surfaces the back end made, with the image each draws into, so that an XR device handing them to
// its runtime is answered only for images that still exist; and the queue, barriers and
// descriptions it asks for. Device thread.
struct RenderSurfaceVK;
class VKImage;

/// A colour surface flagged as an eye texture was made (again) with this image.
void RememberVulkanEyeSurface(RenderSurfaceVK& surface, VKImage* image);
/// Such a surface is being destroyed: its image is refused from now on.
void ForgetVulkanEyeSurface(RenderSurfaceVK& surface);
/// Installs (true) or withdraws (false) the back end's hand-off services.
void InstallVulkanEyeHandOffServices(bool install);
