// RenderTexture: depth bits to formats, the derived power-of-two flag, a created texture refusing a
// dimension change, descriptors, render buffers of a destroyed texture, the active target, the
// temporary pool, stencil support and the struct sizes that cross to the engine.
using System;
using System.Runtime.InteropServices;
using QueltEngine;
using QueltEngine.Rendering;
using Object = QueltEngine.Object;

public class RenderTextureChecks : GraphicsCheckGroup
{
    public override string Name { get { return "RenderTexture"; } }

    public override void Run()
    {
        Check.Equal(44, Marshal.SizeOf(typeof(RenderTextureDescriptor)), "a descriptor is eleven 32-bit fields");
        Check.Equal(16, Marshal.SizeOf(typeof(RenderBuffer)), "a render buffer is an ID and a pointer");

        RenderTexture texture = new RenderTexture(256, 100, 17);
        Check.Equal(24, texture.depth, "17 depth bits store the 24-bit format");
        texture.depth = 8;
        Check.Equal(16, texture.depth, "8 depth bits store the 16-bit format");
        texture.depth = -5;
        Check.Equal(0, texture.depth, "negative depth bits store none");
        Check.True(!texture.isPowerOfTwo, "256 x 100 is not a power of two");
        texture.height = 128;
        Check.True(texture.isPowerOfTwo, "256 x 128 is a power of two");
        texture.isPowerOfTwo = false;
        Check.True(texture.isPowerOfTwo, "the flag follows the size, not its setter");

        RenderTextureDescriptor desc = texture.descriptor;
        Check.Equal(256, desc.width, "the descriptor's width");
        Check.Equal(128, desc.height, "the descriptor's height");
        Check.Equal(0, desc.depthBufferBits, "the descriptor's depth");

        CheckCreatedRefusals();
        CheckActiveTarget(texture);
        CheckTemporaries();

        RenderTexture shallow = new RenderTexture(16, 16, 16);
        Check.True(!RenderTexture.SupportsStencil(shallow), "a 16-bit depth has no stencil");
        shallow.depth = 24;
        Check.True(RenderTexture.SupportsStencil(shallow), "a 24-bit depth has stencil");
        Check.True(RenderTexture.SupportsStencil(null), "the back buffer's depth has stencil");
        Object.DestroyImmediate(shallow);

        Object.DestroyImmediate(texture);
        Check.True(texture.colorBuffer.Equals(default(RenderBuffer)), "a destroyed texture's colour buffer is empty");
        Check.True(texture.depthBuffer.Equals(default(RenderBuffer)), "a destroyed texture's depth buffer is empty");
        Check.Throws<NullReferenceException>(() => { int depth = texture.depth; }, "", "depth of a destroyed texture");
        Check.Throws<NullReferenceException>(() => texture.Create(), "", "Create on a destroyed texture");
        Check.Throws<NullReferenceException>(() => { RenderTextureDescriptor d = texture.descriptor; }, "",
            "descriptor of a destroyed texture");
    }

    static void CheckCreatedRefusals()
    {
        RenderTexture cube = new RenderTexture(32, 32, 0);
        cube.isCubemap = true;
        Check.True(cube.isCubemap, "a cube before creation");
        Check.True(cube.Create(), "the cube is created");
        Check.True(cube.IsCreated(), "and reports it");
        cube.isCubemap = false;
        Check.True(cube.isCubemap, "a created texture keeps its dimension");
        Check.Equal(TextureDimension.Cube, cube.dimension, "the stored dimension");
        cube.Release();
        Check.True(!cube.IsCreated(), "released");
        cube.isCubemap = false;
        Check.Equal(TextureDimension.Tex2D, cube.dimension, "released, false on a cube makes it 2D");
        Object.DestroyImmediate(cube);
    }

    static void CheckActiveTarget(RenderTexture texture)
    {
        RenderTexture.active = texture;
        Check.True(texture.IsCreated(), "an active texture is created first");
        Check.Equal(texture, RenderTexture.active, "the texture is the active target");
        Check.True(texture.colorBuffer.Equals(texture.colorBuffer), "a live texture's colour buffer reads the same twice");
        Check.True(!texture.colorBuffer.Equals(default(RenderBuffer)), "a live texture's colour buffer is not empty");
        RenderTexture.active = null;
        Check.Equal(null, RenderTexture.active, "null selects the back buffer");
        Check.True(RenderTexture.enabled, "render textures are always enabled");
        texture.Release();
    }

    static void CheckTemporaries()
    {
        RenderTexture temporary = RenderTexture.GetTemporary(64, 32, 16);
        Check.True(temporary != null, "a temporary from the pool");
        Check.Equal(64, temporary.width, "the temporary's width");
        Check.Equal(16, temporary.depth, "the temporary's depth");
        RenderTexture.ReleaseTemporary(temporary);
        RenderTexture.ReleaseTemporary(null);
        RenderTexture own = new RenderTexture(8, 8, 0);
        RenderTexture.ReleaseTemporary(own);
        Object.DestroyImmediate(own);
    }
}
