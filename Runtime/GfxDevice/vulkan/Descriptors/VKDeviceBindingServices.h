#pragma once
// What the render-state block's value stream binds through the Vulkan device: textures as
// sampled images and random-write textures as storage images (the texture records of the
// process-wide table, moved into the layout the binding word's stages read), and the buffers of
// the stream's buffer section with the view their binding selects. The core device installs them
// while it lives.
//
//     InstallVKDeviceBindingServices(true);

void InstallVKDeviceBindingServices(bool installed);
