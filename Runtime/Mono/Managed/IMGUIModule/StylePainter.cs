// Draws rectangles, textures and text with explicit parameters instead of a style.
namespace QueltEngine
{
    public sealed partial class StylePainter
    {
        // The native placeholder; the engine reads it as the object's first field.
        internal System.IntPtr m_Ptr;

        public StylePainter() { Init(); }

        public void DrawRect(Rect screenRect, Color color, Vector4 borderWidths, float cornerRadius)
        {
            INTERNAL_CALL_DrawRect_Internal(this, ref screenRect, ref color, ref borderWidths, cornerRadius);
        }

        public float ComputeTextWidth(string text, bool wordWrap, Font font, int fontSize, FontStyle fontStyle, float width, TextAnchor alignment, bool richText)
        {
            return ComputeTextWidth_Internal(text, wordWrap, font, fontSize, fontStyle, width, alignment, richText);
        }
    }
}
