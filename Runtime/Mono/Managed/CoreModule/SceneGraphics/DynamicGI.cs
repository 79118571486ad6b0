// The real-time global illumination as scripts see it: the scene's GI scales and what the GI
// runtime takes and answers while it runs.
using System;

namespace QueltEngine
{
    public sealed partial class DynamicGI
    {
        public static void SetEmissive(Renderer renderer, Color color) { INTERNAL_CALL_SetEmissive(renderer, ref color); }
    }
}
