// ComputeDouble: the compute fixture's shader from the resources, its kernel "CSDouble" found by
// name (an unknown name logs and raises), 1,024 floats given to a buffer with SetData, doubled by
// a dispatch on the device and read back with GetData; a second dispatch doubles them again.
using System;
using System.Collections;
using QueltEngine;

public class ComputeDoubleDrawing : DrawingCheck
{
    public override string Name { get { return "ComputeDouble"; } }

    const int kElements = 1024;
    const int kGroupSize = 64;

    public override IEnumerator Run(DrawingCheckRunner host)
    {
        ComputeShader shader = Resources.Load<ComputeShader>("checks/compute");
        if (shader == null)
            throw new CheckFailure("the drawing game carries no compute shader at checks/compute");
        Check.True(shader.HasKernel("CSDouble"), "the doubling kernel is there");
        Check.Throws<QueltException>(() => shader.FindKernel("NoSuchKernel"), "FindKernel failed", "an unknown kernel");
        int kernel = shader.FindKernel("CSDouble");
        Check.Equal(1, kernel, "the doubling kernel is the second");
        uint x, y, z;
        shader.GetKernelThreadGroupSizes(kernel, out x, out y, out z);
        Check.Equal((uint)kGroupSize, x, "64 threads per group");

        float[] input = new float[kElements];
        for (int i = 0; i < kElements; ++i)
            input[i] = i * 0.5f - 100f;
        ComputeBuffer buffer = new ComputeBuffer(kElements, sizeof(float));
        try
        {
            buffer.SetData(input);
            shader.SetBuffer(kernel, "Data", buffer);
            shader.Dispatch(kernel, kElements / kGroupSize, 1, 1);
            float[] output = new float[kElements];
            buffer.GetData(output);
            for (int i = 0; i < kElements; ++i)
                if (output[i] != input[i] * 2f)
                    throw new CheckFailure("element " + i + ": expected " + (input[i] * 2f) + ", got " + output[i]);
            yield return null;
            shader.Dispatch(kernel, kElements / kGroupSize, 1, 1);
            float[] part = new float[4];
            buffer.GetData(part, 0, 100, 4);
            for (int i = 0; i < 4; ++i)
                Check.Equal(input[100 + i] * 4f, part[i], "element " + (100 + i) + " doubled twice");
        }
        finally
        {
            buffer.Release();
        }
    }
}
