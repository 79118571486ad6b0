// Frustum planes, plane tests of boxes and the bounds of points for scripts.
using System;

namespace QueltEngine
{
    public static partial class GeometryUtility
    {
        /// Whether the box lies on the inner side of, or across, every plane.
        public static bool TestPlanesAABB(Plane[] planes, Bounds bounds)
        {
            return INTERNAL_CALL_TestPlanesAABB(planes, ref bounds);
        }

        /// The six planes (left, right, bottom, top, near, far) of the camera's view and projection.
        public static Plane[] CalculateFrustumPlanes(Camera camera)
        {
            return CalculateFrustumPlanes(camera.projectionMatrix * camera.worldToCameraMatrix);
        }

        /// The six planes (left, right, bottom, top, near, far) of a world-to-projection matrix.
        public static Plane[] CalculateFrustumPlanes(Matrix4x4 worldToProjectionMatrix)
        {
            Plane[] planes = new Plane[6];
            INTERNAL_CALL_Internal_ExtractPlanes(planes, ref worldToProjectionMatrix);
            return planes;
        }

        /// The same planes written into `planes`, which must hold six.
        public static void CalculateFrustumPlanes(Camera camera, Plane[] planes)
        {
            CalculateFrustumPlanes(camera.projectionMatrix * camera.worldToCameraMatrix, planes);
        }

        public static void CalculateFrustumPlanes(Matrix4x4 worldToProjectionMatrix, Plane[] planes)
        {
            INTERNAL_CALL_Internal_ExtractPlanes(planes, ref worldToProjectionMatrix);
        }

        /// The box around the positions transformed by `transform`.
        public static Bounds CalculateBounds(Vector3[] positions, Matrix4x4 transform)
        {
            Bounds bounds;
            INTERNAL_CALL_Internal_CalculateBounds(positions, ref transform, out bounds);
            return bounds;
        }
    }
}
