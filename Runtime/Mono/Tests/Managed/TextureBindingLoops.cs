// Loops that write a 2D texture's pixels from C#, for the texture binding benchmarks: one whole
// level from 32-bit colours per call, the colours kept in a static array so that the C++ peer can
// hand the engine call the very same buffer.
using QueltEngine;

namespace QueltTests
{
    public static class TexturePixelLoops
    {
        static Color32[] s_Colors;

        public static Color32[] PrepareColors(int count)
        {
            s_Colors = new Color32[count];
            for (int i = 0; i < count; ++i)
                s_Colors[i] = new Color32((byte)i, (byte)(i >> 8), (byte)(i >> 16), 255);
            return s_Colors;
        }

        public static int SetPixels32(Texture2D texture, int count)
        {
            for (int i = 0; i < count; ++i)
                texture.SetPixels32(s_Colors);
            return count;
        }
    }
}
