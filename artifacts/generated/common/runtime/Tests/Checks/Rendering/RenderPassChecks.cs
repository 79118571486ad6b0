// The render pass bindings as scripts call them: an attachment's properties, its clear colour and
// both targets round-tripping all 40 bytes, and the context's begin commands refusing nine colour
// or input attachments before they look at the context.
using System;
using System.Runtime.InteropServices;
using QueltEngine;
using QueltEngine.Experimental.Rendering;
using QueltEngine.Rendering;

public class RenderPassChecks : GraphicsCheckGroup
{
    public override string Name { get { return "RenderPass"; } }

    // An identifier with every one of its 40 bytes set, through its unmanaged form.
    static RenderTargetIdentifier PatternedIdentifier(byte seed, out byte[] bytes)
    {
        bytes = new byte[40];
        for (int i = 0; i < bytes.Length; ++i)
            bytes[i] = (byte)(seed + i);
        IntPtr block = Marshal.AllocHGlobal(40);
        Marshal.Copy(bytes, 0, block, 40);
        RenderTargetIdentifier identifier = (RenderTargetIdentifier)Marshal.PtrToStructure(block, typeof(RenderTargetIdentifier));
        Marshal.FreeHGlobal(block);
        return identifier;
    }

    static byte[] BytesOf(RenderTargetIdentifier identifier)
    {
        byte[] bytes = new byte[40];
        IntPtr block = Marshal.AllocHGlobal(40);
        Marshal.StructureToPtr(identifier, block, false);
        Marshal.Copy(block, bytes, 0, 40);
        Marshal.FreeHGlobal(block);
        return bytes;
    }

    static void ExpectSameBytes(byte[] expected, byte[] actual, string what)
    {
        for (int i = 0; i < expected.Length; ++i)
            Check.Equal(expected[i], actual[i], what + ", byte " + i);
    }

    public override void Run()
    {
        RenderPassAttachment attachment = new RenderPassAttachment(RenderTextureFormat.ARGB32);
        Check.Equal(RenderTextureFormat.ARGB32, attachment.format, "the format given to the constructor");
        attachment.loadAction = 1;
        attachment.storeAction = 2;
        attachment.clearDepth = 0.5f;
        attachment.clearStencil = 7u;
        Check.Equal(1, attachment.loadAction, "the load action");
        Check.Equal(2, attachment.storeAction, "the store action");
        Check.Equal(0.5f, attachment.clearDepth, "the clear depth");
        Check.Equal(7u, attachment.clearStencil, "the clear stencil");

        Color color = new Color(0.125f, 0.25f, 0.5f, 0.75f);
        attachment.clearColor = color;
        Color read = attachment.clearColor;
        Check.True(read.r == color.r && read.g == color.g && read.b == color.b && read.a == color.a, "the clear colour's four floats");

        byte[] loadStore;
        byte[] resolve;
        attachment.loadStoreTarget = PatternedIdentifier(1, out loadStore);
        attachment.resolveTarget = PatternedIdentifier(101, out resolve);
        ExpectSameBytes(loadStore, BytesOf(attachment.loadStoreTarget), "the load-store target");
        ExpectSameBytes(resolve, BytesOf(attachment.resolveTarget), "the resolve target");

        RenderPassAttachment[] nine = new RenderPassAttachment[9];
        RenderPassAttachment[] one = new RenderPassAttachment[] { attachment };
        Type context = typeof(ScriptableRenderContext);
        Check.Throws<ArgumentException>(() => PrivateCalls.Call(context, "BeginRenderPassInternal", IntPtr.Zero, 4, 4, 1, nine, attachment),
            null, "nine colour attachments");
        Check.Throws<ArgumentException>(() => PrivateCalls.Call(context, "BeginSubPassInternal", IntPtr.Zero, nine, one, false),
            null, "nine sub-pass colour attachments");
        Check.Throws<ArgumentException>(() => PrivateCalls.Call(context, "BeginSubPassInternal", IntPtr.Zero, one, nine, true),
            null, "nine input attachments");
        // A context without a native command list is refused rather than written through.
        Check.Throws<ArgumentNullException>(() => PrivateCalls.Call(context, "EndRenderPassInternal", IntPtr.Zero), null,
            "a context without its command list");
        QueltEngine.Object.DestroyImmediate(attachment);
    }
}
