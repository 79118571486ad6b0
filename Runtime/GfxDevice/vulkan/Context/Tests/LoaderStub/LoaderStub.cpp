// A stand-in "libvulkan.so.1" for the loader's failure path: it exports the first five bootstrap
// commands but not vkEnumeratePhysicalDevices, so a load finds the library and then misses an entry.
extern "C"
{
__attribute__((visibility("default"))) void* vkGetInstanceProcAddr(void*, const char*) { return nullptr; }
__attribute__((visibility("default"))) int vkCreateInstance(const void*, const void*, void*) { return -3; }
__attribute__((visibility("default"))) void vkDestroyInstance(void*, const void*) {}
__attribute__((visibility("default"))) int vkEnumerateInstanceExtensionProperties(const char*, unsigned*, void*) { return -3; }
__attribute__((visibility("default"))) int vkEnumerateInstanceLayerProperties(unsigned*, void*) { return -3; }
__attribute__((visibility("default"))) void vkGetPhysicalDeviceProperties(void*, void*) {}
}
