// Graphics and RenderBufferHelper as scripts call them: the random-write slots with both messages
// (the device's maximum found by probing the slots that unbind without error), a load and a store
// action kept as their low byte on the back buffer's surface, the instance maximum, the blits'
// refusals and the indirect procedural draw's null buffer (the harness counts its logged error);
// buffers kept past their texture's Release are refused as bad ones and keep no actions.
using System;
using QueltEngine;

public class GraphicsChecks : GraphicsCheckGroup
{
    public override string Name { get { return "Graphics"; } }

    static int LoadAction(RenderBuffer buffer)
    {
        return (int)PrivateCalls.Call(typeof(RenderBufferHelper), "GetLoadAction", buffer);
    }

    static int StoreAction(RenderBuffer buffer)
    {
        return (int)PrivateCalls.Call(typeof(RenderBufferHelper), "GetStoreAction", buffer);
    }

    public override void Run()
    {
        Check.Throws<IndexOutOfRangeException>(() => Graphics.SetRandomWriteTarget(-1, (RenderTexture)null), "index must be positive",
            "random-write index -1 for a texture");
        Check.Throws<IndexOutOfRangeException>(() => Graphics.SetRandomWriteTarget(-1, (ComputeBuffer)null), "index must be positive",
            "random-write index -1 for a buffer");
        // Null unbinds a slot without error; the first slot past the device's raises the second message.
        int maximum = 0;
        while (maximum < 64)
        {
            try
            {
                Graphics.SetRandomWriteTarget(maximum, (RenderTexture)null);
            }
            catch (IndexOutOfRangeException exception)
            {
                Check.Equal("index (" + maximum + ") must be less than the number of random write targets (" + maximum + ")",
                    exception.Message, "the slot past the device's maximum");
                break;
            }
            ++maximum;
        }
        Check.True(maximum < 64, "a slot past the device's maximum raised");
        Check.Throws<NullReferenceException>(() => Graphics.SetRandomWriteTarget(0, (ComputeBuffer)null), "GetRef",
            "a null random-write buffer");
        Graphics.ClearRandomWriteTargets();

        Check.Equal(1023, Graphics.maxDrawMeshInstanceCount, "the instance maximum");
        Check.Equal(1023, (int)PrivateCalls.Call(typeof(Graphics), "Internal_GetMaxDrawMeshInstanceCount"), "the internal call");

        RenderBuffer back = Graphics.activeColorBuffer;
        int savedLoad = LoadAction(back);
        int savedStore = StoreAction(back);
        PrivateCalls.Call(typeof(RenderBufferHelper), "SetLoadAction", back, 258);
        Check.Equal(2, LoadAction(back), "load action 258 stores 2");
        PrivateCalls.Call(typeof(RenderBufferHelper), "SetStoreAction", back, 257);
        Check.Equal(1, StoreAction(back), "store action 257 stores 1");
        PrivateCalls.Call(typeof(RenderBufferHelper), "SetLoadAction", back, savedLoad);
        PrivateCalls.Call(typeof(RenderBufferHelper), "SetStoreAction", back, savedStore);

        RenderTexture released = new RenderTexture(16, 16, 24);
        released.Create();
        RenderBuffer keptColor = released.colorBuffer;
        RenderBuffer keptDepth = released.depthBuffer;
        released.Release();
        Check.Throws<ArgumentException>(() => Graphics.SetRenderTarget(keptColor, keptDepth),
            "Graphics.SetRenderTarget called with bad depth RenderBuffer.", "a released texture's buffers as the target");
        PrivateCalls.Call(typeof(RenderBufferHelper), "SetLoadAction", keptColor, 1);
        Check.Equal(0, LoadAction(keptColor), "a released texture's colour buffer keeps no load action");
        QueltEngine.Object.DestroyImmediate(released);

        Check.Throws<ArgumentException>(() => Graphics.Blit(null, null, (Material)null), "material is null", "a blit without a material");
        Check.Throws<ArgumentException>(() => Graphics.BlitMultiTap(null, null, null, new Vector2[1]), "material is null",
            "a multi-tap blit without a material");
        GameObject lantern = GameObject.Find("Lantern");
        if (lantern == null)
            throw new CheckFailure("the sample scene's Lantern is missing");
        Material material = lantern.GetComponent<Renderer>().sharedMaterial;
        Check.Throws<ArgumentException>(() => Graphics.BlitMultiTap(null, null, material, (Vector2[])null), "offsets is null",
            "a multi-tap blit without offsets");

        // Logs "Graphics.DrawProceduralIndirect with null buffer" and returns.
        Graphics.DrawProceduralIndirect(0, null, 0);
        Check.Throws<NullReferenceException>(() => Graphics.DrawMeshNow(null, Matrix4x4.identity), null, "an immediate draw without a mesh");
        Check.Throws<NullReferenceException>(() => Graphics.ExecuteCommandBuffer(null), "GetRef", "executing a null command buffer");
    }
}
