// ComputeBuffer: layouts refused before anything is made, data ranges checked against the managed
// array, data written and read back (no device buffer without compute support: reads leave the
// array alone), counts and the released buffer's "GetRef".
using System;
using QueltEngine;

public class ComputeChecks : GraphicsCheckGroup
{
    public override string Name { get { return "Compute"; } }

    public override void Run()
    {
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

        buffer.Release();
        buffer.Release();
        Check.Throws<NullReferenceException>(() => { int count = buffer.count; }, "GetRef", "count of a released buffer");
        Check.Throws<NullReferenceException>(() => buffer.GetNativeBufferPtr(), "(null)", "native pointer of a released buffer");
        ComputeBuffer.CopyCount(null, null, 0);
    }
}
