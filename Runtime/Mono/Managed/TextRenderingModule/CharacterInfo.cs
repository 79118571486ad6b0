// One character of a font's table as scripts see it (the engine's record without its scale and
// frame stamp, 52 bytes): where its glyph lies in the texture and its quad and advance in font
// units, for the size and style it was rendered at.
using System.Runtime.InteropServices;

namespace QueltEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public struct CharacterInfo
    {
        public int index;
        public Rect uv;
        public Rect vert;
        public float advance;
        public int size;
        public FontStyle style;
        public bool flipped;
    }
}
