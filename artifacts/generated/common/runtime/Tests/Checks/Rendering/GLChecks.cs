// GL: Begin refuses the codes that name no primitive and takes the five that do, the back-face
// inversion and the device switches read back what was set, the GPU projection leaves its input alone, and a push and pop
// of the matrices gives back what was there.
using System;
using QueltEngine;

public class GLChecks : GraphicsCheckGroup
{
    public override string Name { get { return "GL"; } }

    public override void Run()
    {
        foreach (int mode in new int[] { 0, 3, 6, 8 })
            Check.Throws<QueltException>(() => GL.Begin(mode), "Invalid mode for GL.Begin", "GL.Begin(" + mode + ")");
        // The primitive codes begin a batch; with a pass set up, its end draws the (empty) batch.
        Material material = GameObject.Find("Lantern").GetComponent<Renderer>().sharedMaterial;
        Check.True(material.SetPass(0), "the Lantern's material sets up its pass");
        foreach (int mode in new int[] { GL.TRIANGLES, GL.TRIANGLE_STRIP, GL.QUADS, GL.LINES, GL.LINE_STRIP })
        {
            GL.Begin(mode);
            GL.End();
        }

        GL.SetRevertBackfacing(true);
        Check.True(GL.invertCulling, "SetRevertBackfacing(true) inverts culling");
        GL.invertCulling = false;
        Check.True(!GL.invertCulling, "invertCulling false clears it again");

        bool wireframe = GL.wireframe;
        GL.wireframe = !wireframe;
        Check.Equal(!wireframe, GL.wireframe, "wireframe reads back");
        GL.wireframe = wireframe;
        bool sRGBWrite = GL.sRGBWrite;
        GL.sRGBWrite = !sRGBWrite;
        Check.Equal(!sRGBWrite, GL.sRGBWrite, "sRGBWrite reads back");
        GL.sRGBWrite = sRGBWrite;

        Matrix4x4 projection = Matrix4x4.Perspective(60f, 1.5f, 0.3f, 1000f);
        Matrix4x4 input = projection;
        GL.GetGPUProjectionMatrix(input, true);
        Check.Equal(projection, input, "GetGPUProjectionMatrix leaves its input unchanged");

        Matrix4x4 before = GL.modelview;
        GL.PushMatrix();
        GL.MultMatrix(Matrix4x4.Translate(new Vector3(1f, 2f, 3f)));
        GL.LoadIdentity();
        GL.LoadOrtho();
        GL.PopMatrix();
        Check.Equal(before, GL.modelview, "PopMatrix gives back the pushed matrices");
    }
}
