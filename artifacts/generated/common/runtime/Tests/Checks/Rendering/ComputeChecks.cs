// ComputeShader and ComputeBuffer: kernels found by name (an unknown one logs, then raises), layouts
// refused before anything is made, data ranges checked against the managed array, lists giving the
// elements they hold, counts and the released buffer's "GetRef".
using System;
using System.Collections.Generic;
using QueltEngine;

public class ComputeChecks : GraphicsCheckGroup
{
    public override string Name { get { return "Compute"; } }

    public override void Run()
    {
        ComputeShader shader = Resources.Load<ComputeShader>("computechecks/fill");
        Check.True(shader != null, "the compute fixture's shader is a resource");
        Check.Equal(0, shader.FindKernel("CSMain"), "the first kernel");
        Check.True(!shader.HasKernel("NoSuchKernel"), "HasKernel of an unknown name");
        Check.Throws<QueltException>(() => shader.FindKernel("NoSuchKernel"), "FindKernel failed", "FindKernel of an unknown name");
        uint x = 7, y = 7, z = 7;
        Check.Throws<QueltException>(() => shader.GetKernelThreadGroupSizes(5, out x, out y, out z), "Invalid kernel index passed.",
            "thread group sizes of kernel 5");
        Check.Equal(0u, x + y + z, "the sizes are zeroed before the raise");
        Check.Throws<QueltException>(() => shader.SetTextureFromGlobal(0, "_ComputeChecksTex", "_ComputeChecksNoGlobal"), "SetTexture failed",
            "a global texture nobody set");

        Check.Throws<ArgumentException>(() => new ComputeBuffer(0, 4), "ComputeBuffer: count (0) must be greater than 0", "count 0");
        Check.Throws<ArgumentException>(() => new ComputeBuffer(4, 6), "ComputeBuffer: stride (6) must be a multiple of 4", "stride 6");
        Check.Throws<ArgumentException>(() => new ComputeBuffer(4, -4), "ComputeBuffer: stride (-4) must be greater than 0", "negative stride");

        ComputeBuffer buffer = new ComputeBuffer(16, 4);
        Check.Equal(16, buffer.count, "the count");
        Check.Equal(4, buffer.stride, "the stride");
        float[] data = new float[8];
        buffer.SetData(data);
        Check.Throws<ArgumentException>(() => buffer.SetData(data, 4, 0, 5), null, "a managed range past the array");
        Check.Throws<ArgumentException>(() => buffer.GetData(data, -1, 0, 1), null, "a negative managed start");
        Check.Throws<ArgumentException>(() => buffer.SetData(data, 0, -1, 1), null, "a negative buffer start");
        Check.Throws<ArgumentException>(() => buffer.SetData(new string[2]), null, "an array of references");
        buffer.GetData(data, 2, 0, 6);

        // A list's range is measured against its count, not the room of its backing array.
        List<float> values = new List<float>(32);
        for (int i = 0; i < 6; ++i)
            values.Add(i + 1.5f);
        buffer.SetData(new float[16]);
        buffer.SetData(values);
        buffer.SetData(values, 2, 10, 4);
        float[] read = new float[16];
        buffer.GetData(read);
        for (int i = 0; i < 16; ++i)
        {
            float expected = i < 6 ? i + 1.5f : i >= 10 && i < 14 ? i - 8 + 1.5f : 0.0f;
            Check.Equal(expected, read[i], "element " + i + " after the list uploads");
        }
        Check.Throws<ArgumentException>(() => buffer.SetData(values, 4, 0, 3), null, "a list range past the list's count");
        Check.Throws<ArgumentException>(() => buffer.SetData(values, -1, 0, 1), null, "a negative list start");
        Check.Throws<ArgumentNullException>(() => buffer.SetData((List<float>)null), null, "a null list");
        buffer.SetData(new List<float>());

        buffer.Release();
        buffer.Release();
        Check.Throws<NullReferenceException>(() => { int count = buffer.count; }, "GetRef", "count of a released buffer");
        Check.Throws<NullReferenceException>(() => buffer.GetNativeBufferPtr(), "(null)", "native pointer of a released buffer");
        ComputeBuffer.CopyCount(null, null, 0);
    }
}
