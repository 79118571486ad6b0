// The cube texture as scripts see it; the natives come with the texture kind bindings.
using System;

namespace QueltEngine
{
    public partial class Cubemap : Texture
    {
        public Cubemap(int size, TextureFormat format, bool mipmap)
        {
            Internal_Create(this, size, format, mipmap, IntPtr.Zero);
        }

        internal Cubemap(int size, TextureFormat format, bool mipmap, IntPtr nativeTex)
        {
            Internal_Create(this, size, format, mipmap, nativeTex);
        }

        public static Cubemap CreateExternalTexture(int size, TextureFormat format, bool mipmap, IntPtr nativeTex)
        {
            return new Cubemap(size, format, mipmap, nativeTex);
        }

        public void SetPixel(CubemapFace face, int x, int y, Color color)
        {
            INTERNAL_CALL_SetPixel(this, face, x, y, ref color);
        }

        public Color GetPixel(CubemapFace face, int x, int y)
        {
            Color value;
            INTERNAL_CALL_GetPixel(this, face, x, y, out value);
            return value;
        }

        public Color[] GetPixels(CubemapFace face)
        {
            return GetPixels(face, 0);
        }

        public void SetPixels(Color[] colors, CubemapFace face)
        {
            SetPixels(colors, face, 0);
        }

        /// Over one pixel of each edge.
        public void SmoothEdges() { SmoothEdges(1); }

        public void Apply()
        {
            Apply(true, false);
        }

        public void Apply(bool updateMipmaps)
        {
            Apply(updateMipmaps, false);
        }
    }
}
