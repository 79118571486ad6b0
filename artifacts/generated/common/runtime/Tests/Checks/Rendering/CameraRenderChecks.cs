// Camera rendering, lists, command buffers and picking as scripts call them: two new screen
// cameras and one with a target texture counted and listed, the screen ones first in depth
// order, GetAllCameras into an array too short and one long
// enough, a command buffer added twice and removed once, fresh wrappers from GetCommandBuffers,
// a null cubemap of each kind and a refused colour-buffer count logged, a cubemap rendered (the harness counts them), rendering on
// demand, and picking without physics.
using System;
using QueltEngine;
using QueltEngine.Rendering;
using Object = QueltEngine.Object;

public class CameraRenderChecks : GraphicsCheckGroup
{
    public override string Name { get { return "CameraRender"; } }

    public override void Run()
    {
        int before = Camera.allCamerasCount;
        Check.Equal(before, Camera.allCameras.Length, "allCameras holds allCamerasCount cameras");
        GameObject farHolder = new GameObject("CameraRender far");
        Camera far = farHolder.AddComponent<Camera>();
        far.depth = 50.0f;
        GameObject nearHolder = new GameObject("CameraRender near");
        Camera near = nearHolder.AddComponent<Camera>();
        near.depth = 40.0f;
        // The lowest depth of the three: listed after the screen cameras all the same.
        GameObject targetHolder = new GameObject("CameraRender target");
        Camera targeted = targetHolder.AddComponent<Camera>();
        targeted.depth = -10.0f;
        RenderTexture target = new RenderTexture(16, 16, 0);
        targeted.targetTexture = target;

        int count = Camera.allCamerasCount;
        Check.Equal(before + 3, count, "two screen cameras and a target camera more");
        Camera[] all = Camera.allCameras;
        Check.Equal(count, all.Length, "allCameras after adding three");
        int nearIndex = Array.IndexOf(all, near);
        int farIndex = Array.IndexOf(all, far);
        int targetIndex = Array.IndexOf(all, targeted);
        Check.True(nearIndex >= 0 && farIndex == nearIndex + 1, "the new cameras listed in depth order: " + nearIndex + ", " + farIndex);
        bool listedTarget = false;
        for (int i = 0; i < count; ++i)
        {
            if (all[i].targetTexture != null)
                listedTarget = true;
            else
                Check.True(!listedTarget, "a screen camera listed after a target camera: camera " + i);
        }
        Check.True(targetIndex > farIndex, "the target camera after the screen cameras: " + targetIndex);

        Camera[] small = new Camera[count - 1];
        Check.Throws<ArgumentException>(() => Camera.GetAllCameras(small),
            "Passed in array to fill with cameras is to small to hold the number of cameras. Use Camera.allCamerasCount to get the needed size.",
            "an array one too short");
        Check.Throws<NullReferenceException>(() => Camera.GetAllCameras(null), "(null)", "a null array");
        Camera[] roomy = new Camera[count + 2];
        roomy[count + 1] = near;
        Check.Equal(count, Camera.GetAllCameras(roomy), "cameras written");
        Check.True(roomy[count] == null && ReferenceEquals(roomy[count + 1], near), "elements past the cameras untouched");

        CommandBuffer buffer = new CommandBuffer();
        buffer.name = "CameraRenderChecks";
        near.AddCommandBuffer(3, buffer);
        near.AddCommandBuffer(3, buffer);
        Check.Equal(2, near.commandBufferCount, "a buffer added twice");
        CommandBuffer[] listed = near.GetCommandBuffers(3);
        CommandBuffer[] again = near.GetCommandBuffers(3);
        Check.Equal(2, listed.Length, "both entries listed");
        Check.True(!ReferenceEquals(listed[0], again[0]) && !ReferenceEquals(listed[0], buffer), "fresh wrappers on every call");
        Check.Equal("CameraRenderChecks", listed[0].name, "a listed wrapper reaches the buffer");
        near.RemoveCommandBuffer(3, buffer);
        Check.Equal(0, near.commandBufferCount, "removed once, neither entry left");
        Check.Equal(0, near.GetCommandBuffers(3).Length, "nothing listed");
        Check.Equal("CameraRenderChecks", listed[1].name, "a listed wrapper outlives the entry");
        foreach (CommandBuffer wrapper in listed)
            wrapper.Release();
        foreach (CommandBuffer wrapper in again)
            wrapper.Release();
        Check.Throws<NullReferenceException>(() => near.AddCommandBuffer(0, null), "GetRef", "adding a null buffer");
        near.AddCommandBuffer(1, buffer);
        near.RemoveAllCommandBuffers();
        Check.Equal(0, near.commandBufferCount, "every event emptied");
        buffer.Release();

        // Logs "Cubemap must not be null" twice and "Invalid color buffer count for SetTargetBuffers".
        Check.True(!near.RenderToCubemap((RenderTexture)null, 63), "rendering to a null cube render texture");
        Check.True(!near.RenderToCubemap((Cubemap)null), "rendering to a null cubemap");
        Cubemap cube = new Cubemap(8, TextureFormat.RGBA32, false);
        Check.True(near.RenderToCubemap(cube), "rendering into a cubemap");
        Object.DestroyImmediate(cube);
        near.SetTargetBuffers(new RenderBuffer[9], Graphics.activeDepthBuffer);

        near.Render();
        near.RenderWithShader(null, null);
        near.SetReplacementShader(null, "RenderType");
        near.ResetReplacementShader();

        Ray ray = new Ray(near.transform.position, new Vector3(0.0f, 0.0f, 1.0f));
        Check.True(PrivateCalls.Call(typeof(Camera), "INTERNAL_CALL_RaycastTry", near, ray, 100.0f) == null, "picking without physics");
        Check.True(PrivateCalls.Call(typeof(Camera), "INTERNAL_CALL_RaycastTry2D", near, ray, 100.0f) == null,
            "2D picking without physics");

        Object.DestroyImmediate(farHolder);
        Object.DestroyImmediate(nearHolder);
        Object.DestroyImmediate(targetHolder);
        Object.DestroyImmediate(target);
        Check.Equal(before, Camera.allCamerasCount, "the destroyed cameras leave the lists");
    }
}
