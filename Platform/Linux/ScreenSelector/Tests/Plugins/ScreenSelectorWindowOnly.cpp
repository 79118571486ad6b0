// A broken dialog library: its window entry point exists, the callback set-up does not.
extern "C" {
__attribute__((visibility("default"))) int g_WindowOnlyCalls = 0;

__attribute__((visibility("default"))) int LoadVuzoviDezovozeWindow(void*, const char*, const char*, const char*)
{
    ++g_WindowOnlyCalls;
    return 0;
}
}
