// A plug-in library that loads only once the base library is in the process.
extern "C" int QueltPreloadPluginBaseValue();

extern "C" __attribute__((visibility("default"))) int QueltPreloadPluginDependentValue()
{
    return QueltPreloadPluginBaseValue() + 1;
}
