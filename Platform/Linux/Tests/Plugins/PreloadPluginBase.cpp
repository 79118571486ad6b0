// A plug-in library that another one needs: the preloading tests load it from a copy whose file
// name differs from its soname, so only its soname satisfies the other library's dependency.
extern "C" __attribute__((visibility("default"))) int QueltPreloadPluginBaseValue()
{
    return 7;
}
