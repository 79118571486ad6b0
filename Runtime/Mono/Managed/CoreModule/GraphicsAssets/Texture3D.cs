// The volume texture as scripts see it; the natives come with the texture kind bindings.
namespace QueltEngine
{
    public partial class Texture3D : Texture
    {
        public Texture3D(int width, int height, int depth, TextureFormat format, bool mipmap)
        {
            Internal_Create(this, width, height, depth, format, mipmap);
        }

        public Color[] GetPixels()
        {
            return GetPixels(0);
        }

        public Color32[] GetPixels32()
        {
            return GetPixels32(0);
        }

        public void SetPixels(Color[] colors)
        {
            SetPixels(colors, 0);
        }

        public void SetPixels32(Color32[] colors)
        {
            SetPixels32(colors, 0);
        }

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
