/*
 * Two switches translate pixel format codes in either direction, with a fallback for codes they do
 * not list.
 */
#include "Runtime/Procedural/Texture/SubstanceFormatMaps.h"

int32_t KitToEngineTextureFormat(uint8_t kitFormat, bool& known)
{
    known = true;
    switch (kitFormat)
    {
        case 0: return 4;
        case 1: return 10;
        case 7: return 33;
        case 11: return 34;
        case 17: return 12;
        case 64: return 20;
        case 80: return 19;
        default: known = false; return 4;
    }
}

uint32_t EngineToKitTextureFormat(int32_t engineFormat)
{
    switch (engineFormat)
    {
        case 10: return 1;
        case 12: return 17;
        case 19: return 80;
        case 20: return 64;
        // Two engine formats share kit code 7, so 32 does not survive a round trip: it comes back
        // as 33.
        case 32:
        case 33: return 7;
        case 34: return 11;
        default: return 0;
    }
}
