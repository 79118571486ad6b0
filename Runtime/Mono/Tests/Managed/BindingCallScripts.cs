// Loops that cross into the core bindings from C#, for the internal-call benchmarks: a Transform
// read-out through its binding, the graphics calls scripts make most (a material's float by name
// ID, a camera's field of view read and written, a renderer's shared material, immediate-mode
// vertices), and an internal call that does nothing, the runtime's own floor.
using System.Runtime.CompilerServices;
using QueltEngine;

namespace QueltTests
{
    public static class BindingCalls
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Empty();

        public static int CallEmpty(int count)
        {
            for (int i = 0; i < count; ++i)
                Empty();
            return count;
        }

        public static float ReadPositions(QueltEngine.Transform transform, int count)
        {
            float sum = 0f;
            for (int i = 0; i < count; ++i)
                sum += transform.position.x;
            return sum;
        }

        public static int SetMaterialFloats(Material material, int nameID, int count)
        {
            for (int i = 0; i < count; ++i)
                material.SetFloat(nameID, 0.5f);
            return count;
        }

        public static float ReadFieldsOfView(Camera camera, int count)
        {
            float sum = 0f;
            for (int i = 0; i < count; ++i)
                sum += camera.fieldOfView;
            return sum;
        }

        // Two values in turn, so that every write changes the camera.
        public static int WriteFieldsOfView(Camera camera, int count)
        {
            for (int i = 0; i < count; ++i)
                camera.fieldOfView = (i & 1) == 0 ? 50f : 60f;
            return count;
        }

        // A plain reference test: the engine object's own comparison would cross again.
        public static int ReadSharedMaterials(Renderer renderer, int count)
        {
            int found = 0;
            for (int i = 0; i < count; ++i)
            {
                if ((object)renderer.sharedMaterial != null)
                    ++found;
            }
            return found;
        }

        // One frame of immediate-mode triangles after the material's pass is set up; false when
        // the pass could not be.
        public static bool DrawVertices(Material material, int count)
        {
            bool passSet = material.SetPass(0);
            GL.Begin(GL.TRIANGLES);
            for (int i = 0; i < count; ++i)
                GL.Vertex3(i, 0f, 0f);
            GL.End();
            return passSet;
        }
    }
}
