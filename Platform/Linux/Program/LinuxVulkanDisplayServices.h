#pragma once
// What the Vulkan device needs of the Linux platform, joined by the program: the device factory of
// renderer 21, the X11 display and window of a platform window for the Xlib surface, and the
// swap-chain reset when the screen manager gives the window its size. The player and the scene
// harness install it the same way.
//
//     InstallLinuxVulkanDisplayServices(true);   // before the device is created
//     ...
//     InstallLinuxVulkanDisplayServices(false);  // after it is destroyed
//
// Main thread.

void InstallLinuxVulkanDisplayServices(bool installed);
