// The other texture kinds in the player: a cubemap's face read past its mip chain as one texel, a
// 2D array with invalid parameters refused with its message and leaving no texture, a volume's
// level of width x height x depth colours, and a 2D array's slice round-tripping.
using System;
using QueltEngine;
using Object = QueltEngine.Object;

public class TextureKindChecks : GraphicsCheckGroup
{
    public override string Name { get { return "TextureKinds"; } }

    public override void Run()
    {
        Cubemap cube = new Cubemap(4, TextureFormat.RGBA32, true);
        Check.Equal(3, cube.mipmapCount, "a 4 x 4 cubemap's chain");
        Check.Equal(16, cube.GetPixels(CubemapFace.PositiveY, 0).Length, "a face of level 0");
        // Logged: "Invalid mip level".
        Check.Equal(1, cube.GetPixels(CubemapFace.PositiveY, 5).Length, "a face past the chain is 1 x 1");

        int arraysBefore = Resources.FindObjectsOfTypeAll(typeof(Texture2DArray)).Length;
        Check.Throws<QueltException>(() => { new Texture2DArray(4, 4, 0, TextureFormat.RGBA32, false); },
            "Failed to create 2D array texture because of invalid parameters.", "a 2D array without slices");
        Check.Equal(arraysBefore, Resources.FindObjectsOfTypeAll(typeof(Texture2DArray)).Length, "the refused array left nothing");

        Texture2DArray array = new Texture2DArray(2, 2, 3, TextureFormat.RGBA32, false);
        Color32[] slice = new Color32[] { new Color32(1, 2, 3, 4), new Color32(5, 6, 7, 8), new Color32(9, 10, 11, 12), new Color32(13, 14, 15, 16) };
        array.SetPixels32(slice, 2);
        Color32[] read = array.GetPixels32(2);
        Check.Equal(4, read.Length, "a slice of 2 x 2");
        Check.Equal((byte)13, read[3].r, "the slice round-trips");
        Check.Equal(3, array.depth, "the slice count");

        if (SystemInfo.supports3DTextures)
        {
            Texture3D volume = new Texture3D(8, 2, 4, TextureFormat.RGBA32, true);
            Check.Equal(8, volume.GetPixels(1).Length, "level 1 of 8 x 2 x 4 is 4 x 1 x 2");
            Object.DestroyImmediate(volume);
        }
        Object.DestroyImmediate(cube);
        Object.DestroyImmediate(array);
    }
}
