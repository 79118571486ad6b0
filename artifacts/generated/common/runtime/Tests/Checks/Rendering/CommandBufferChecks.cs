// The command buffer bindings as scripts call them: a new buffer's name, releasing twice, the
// calls of a released buffer raising "GetRef", colour target lists of a refused length (the
// harness counts the two logged errors), temporaries of every depth and from descriptors, empty
// and null global arrays and lists, and the managed identifier's 40 bytes.
using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using QueltEngine;
using QueltEngine.Rendering;

public class CommandBufferChecks : GraphicsCheckGroup
{
    public override string Name { get { return "CommandBuffer"; } }

    public override void Run()
    {
        Check.Equal(40, Marshal.SizeOf(typeof(RenderTargetIdentifier)), "the identifier's managed size");
        Check.Equal(16, Marshal.SizeOf(typeof(RenderBuffer)), "the render buffer's managed size");

        CommandBuffer buffer = new CommandBuffer();
        Check.Equal("Unnamed command buffer", buffer.name, "a new buffer's name");
        buffer.name = "CommandBufferChecks";
        Check.Equal("CommandBufferChecks", buffer.name, "the name set");
        buffer.name = null;
        Check.Equal("", buffer.name, "a null name");
        Check.Equal(0, buffer.sizeInBytes, "an empty recording");

        // Nine identifiers and none: each logs "Invalid color buffer count for SetRenderTarget".
        buffer.SetRenderTarget(new RenderTargetIdentifier[9], new RenderTargetIdentifier(2));
        buffer.SetRenderTarget(new RenderTargetIdentifier[0], new RenderTargetIdentifier(2));
        Check.Equal(0, buffer.sizeInBytes, "refused colour target lists record nothing");
        buffer.SetRenderTarget(new RenderTargetIdentifier[] { new RenderTargetIdentifier(2), new RenderTargetIdentifier(3) },
            new RenderTargetIdentifier(2));
        Check.True(buffer.sizeInBytes > 0, "two colour targets are recorded");

        int recorded = buffer.sizeInBytes;
        int nameID = Shader.PropertyToID("_CommandBufferChecksTemp");
        foreach (int depth in new int[] { 0, 16, 24, -5 })
            buffer.GetTemporaryRT(nameID, 16, 16, depth);
        Check.True(buffer.sizeInBytes > recorded, "temporaries of every depth are recorded");
        recorded = buffer.sizeInBytes;
        buffer.GetTemporaryRT(nameID, new RenderTextureDescriptor(32, 16, RenderTextureFormat.Default, 24), FilterMode.Bilinear);
        buffer.GetTemporaryRT(nameID, new RenderTextureDescriptor(8, 8));
        Check.True(buffer.sizeInBytes > recorded, "temporaries from descriptors are recorded");
        buffer.ReleaseTemporaryRT(nameID);

        Check.Throws<ArgumentException>(() => buffer.SetGlobalFloatArray(nameID, new float[0]), "Zero-sized array is not allowed.",
            "an empty float array");
        Check.Throws<ArgumentNullException>(() => buffer.SetGlobalFloatArray(nameID, (float[])null), null, "a null float array");
        Check.Throws<ArgumentNullException>(() => buffer.SetGlobalVectorArray(nameID, (List<Vector4>)null), null, "a null vector list");
        buffer.SetGlobalFloatArray(nameID, new List<float> { 1.0f, 2.0f });
        buffer.SetGlobalMatrixArray(nameID, new Matrix4x4[] { Matrix4x4.identity });
        buffer.ClearRenderTarget(true, true, new Color(0.0f, 0.0f, 0.0f, 1.0f));
        buffer.SetViewMatrix(Matrix4x4.identity);
        buffer.EnableShaderKeyword("COMMAND_BUFFER_CHECKS");
        buffer.BeginSample("Checks");
        buffer.EndSample("Checks");
        Check.Throws<NullReferenceException>(() => buffer.DrawMesh(null, Matrix4x4.identity, null), "mesh is null", "a draw without a mesh");
        Check.Throws<NullReferenceException>(() => buffer.DrawRenderer(null, null), "renderer is null", "a draw without a renderer");
        Check.Throws<IndexOutOfRangeException>(() => buffer.SetRandomWriteTarget(-1, new RenderTargetIdentifier(2)), "index must be positive",
            "a negative random-write index");
        buffer.Clear();
        Check.Equal(0, buffer.sizeInBytes, "a cleared recording");

        // The second release does nothing; a released buffer's calls raise "GetRef", but its
        // argument checks still come first.
        buffer.Release();
        buffer.Release();
        Check.Throws<NullReferenceException>(() => { string unused = buffer.name; }, "GetRef", "the name of a released buffer");
        Check.Throws<NullReferenceException>(() => buffer.ClearRandomWriteTargets(), "GetRef", "a call on a released buffer");
        Check.Throws<IndexOutOfRangeException>(() => buffer.SetRandomWriteTarget(-1, new RenderTargetIdentifier(2)), "index must be positive",
            "a negative random-write index on a released buffer");
        buffer.BeginSample("Released");
        buffer.EndSample("Released");

        using (CommandBuffer disposed = new CommandBuffer())
            disposed.SetGlobalFloat(nameID, 1.0f);

        // Executed, a temporary is the global texture of its name: its depth shows the kind its
        // depth bits became, and a script-made descriptor arrives field for field.
        foreach (int[] depths in new int[][] { new int[] { 0, 0 }, new int[] { 16, 16 }, new int[] { 24, 24 }, new int[] { -5, 0 } })
        {
            RenderTexture temporary = CommandBufferExecutedTemporary(nameID, executed => executed.GetTemporaryRT(nameID, 16, 16, depths[0]));
            Check.Equal(depths[1], temporary.depth, "the executed temporary of depth bits " + depths[0]);
        }
        RenderTextureDescriptor descriptor = new RenderTextureDescriptor(24, 8, RenderTextureFormat.ARGB32, 16);
        RenderTexture described = CommandBufferExecutedTemporary(nameID, executed => executed.GetTemporaryRT(nameID, descriptor, FilterMode.Bilinear));
        Check.Equal(24, described.width, "the descriptor's width");
        Check.Equal(8, described.height, "the descriptor's height");
        Check.Equal(16, described.depth, "the descriptor's depth");
        Check.Equal(FilterMode.Bilinear, described.filterMode, "the temporary's filter");
    }

    // Records one temporary request, executes it, reads the temporary back from the global
    // texture of its name and gives it back to the pool.
    static RenderTexture CommandBufferExecutedTemporary(int nameID, Action<CommandBuffer> record)
    {
        using (CommandBuffer executed = new CommandBuffer())
        {
            record(executed);
            Graphics.ExecuteCommandBuffer(executed);
            RenderTexture temporary = Shader.GetGlobalTexture(nameID) as RenderTexture;
            Check.True(temporary != null, "the executed temporary is the global texture of its name");
            executed.Clear();
            executed.ReleaseTemporaryRT(nameID);
            Graphics.ExecuteCommandBuffer(executed);
            return temporary;
        }
    }
}
