// Textures in the player: 4 x 4 pixels round-tripping through SetPixels32 and GetPixels32, a
// block of pixels whose element count overflows 32 bits read as null, a block width of -1 logged
// and writing nothing, a refused creation raising, the unset mip level refused with its message,
// and a destroyed texture's empty NullReferenceException.
using System;
using System.Runtime.InteropServices;
using System.Runtime.Serialization;
using QueltEngine;
using Object = QueltEngine.Object;

public class TextureChecks : GraphicsCheckGroup
{
    public override string Name { get { return "Texture"; } }

    static Color32[] TextureCheckColors(int count, int seed)
    {
        Color32[] colors = new Color32[count];
        for (int i = 0; i < count; ++i)
            colors[i] = new Color32((byte)(seed + i), (byte)(seed + 2 * i), (byte)(255 - i), (byte)(128 + i));
        return colors;
    }

    static bool TextureCheckSame(Color32[] expected, Color32[] actual)
    {
        if (expected == null || actual == null || expected.Length != actual.Length)
            return false;
        for (int i = 0; i < expected.Length; ++i)
            if (expected[i].r != actual[i].r || expected[i].g != actual[i].g || expected[i].b != actual[i].b || expected[i].a != actual[i].a)
                return false;
        return true;
    }

    public override void Run()
    {
        Check.Equal(4, Marshal.SizeOf(typeof(Color32)), "Color32 crosses as 4 bytes");
        Check.Equal(16, Marshal.SizeOf(typeof(Color)), "Color crosses as 16 bytes");
        Check.Equal(16, Marshal.SizeOf(typeof(Rect)), "Rect crosses as 16 bytes");

        Texture2D texture = new Texture2D(4, 4, TextureFormat.RGBA32, false);
        Check.Equal(4, texture.width, "the created width");
        Check.Equal(TextureFormat.RGBA32, texture.format, "the created format");
        Check.Equal(1, texture.mipmapCount, "no mip chain");
        Color32[] colors = TextureCheckColors(16, 3);
        texture.SetPixels32(colors);
        Check.True(TextureCheckSame(colors, texture.GetPixels32()), "4 x 4 pixels round-trip");

        Check.True(texture.GetPixels(0, 0, 65536, 65536) == null, "a block overflowing 32 bits reads as null");
        Check.Equal(6, texture.GetPixels(1, 1, 2, 3).Length, "a block reads width x height colours");

        // Logged: "SetPixels32 failed: array of size 16 cannot contain -1x4 area", and nothing written.
        texture.SetPixels32(0, 0, -1, 4, TextureCheckColors(16, 90));
        Check.True(TextureCheckSame(colors, texture.GetPixels32()), "a width of -1 writes nothing");

        // Logged: "GetPixels32 failed: invalid miplevel, must be between 0 and 1".
        Check.True(texture.GetPixels32(1) == null, "a mip level past the chain reads as null");

        Check.Throws<QueltException>(() => { new Texture2D(-1, 4, TextureFormat.RGBA32, false); },
            "Failed to create texture because of invalid parameters.", "a negative width");

        Texture2D black = Texture2D.blackTexture;
        Check.True(black != null && black.width > 0, "the built-in black texture");

        Texture2D detached = (Texture2D)FormatterServices.GetUninitializedObject(typeof(Texture2D));
        Check.Throws<NullReferenceException>(() => { detached.GetPixels32(); }, "", "GetPixels32 of a texture without native object");
        Check.Throws<NullReferenceException>(() => { int w = detached.width; }, "", "the width of a texture without native object");
        Object.DestroyImmediate(texture);
    }
}
