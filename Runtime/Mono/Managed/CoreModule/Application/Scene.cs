// A scene as scripts hold it: the engine's 32-bit scene handle (0 for none). Every answer is asked
// of the scene manager, so a handle whose scene is gone answers as no scene.
using System.Collections.Generic;
using System.Runtime.InteropServices;

namespace QueltEngine.SceneManagement
{
    [StructLayout(LayoutKind.Sequential)]
    public partial struct Scene
    {
        int m_Handle;

        public int handle { get { return m_Handle; } }
        public bool IsValid() { return IsValidInternal(m_Handle); }
        public string path { get { return GetPathInternal(m_Handle); } }
        public string name
        {
            get { return GetNameInternal(m_Handle); }
            set { SetNameInternal(m_Handle, value); }
        }
        internal string guid { get { return GetGUIDInternal(m_Handle); } }
        public bool isLoaded { get { return GetIsLoadedInternal(m_Handle); } }
        internal int loadingState { get { return GetLoadingStateInternal(m_Handle); } }
        public bool isDirty { get { return GetIsDirtyInternal(m_Handle); } }
        public int buildIndex { get { return GetBuildIndexInternal(m_Handle); } }
        public int rootCount { get { return GetRootCountInternal(m_Handle); } }

        public GameObject[] GetRootGameObjects()
        {
            List<GameObject> roots = new List<GameObject>(rootCount);
            GetRootGameObjects(roots);
            return roots.ToArray();
        }

        public void GetRootGameObjects(List<GameObject> rootGameObjects)
        {
            if (rootGameObjects == null)
                throw new System.ArgumentNullException("rootGameObjects");
            if (!IsValid())
                throw new System.ArgumentException("The scene is invalid.");
            if (!isLoaded)
                throw new System.ArgumentException("The scene is not loaded.");
            if (rootGameObjects.Capacity < rootCount)
                rootGameObjects.Capacity = rootCount;
            GetRootGameObjectsInternal(m_Handle, rootGameObjects);
        }

        public static bool operator==(Scene lhs, Scene rhs) { return lhs.m_Handle == rhs.m_Handle; }
        public static bool operator!=(Scene lhs, Scene rhs) { return lhs.m_Handle != rhs.m_Handle; }
        public override bool Equals(object other) { return other is Scene && ((Scene)other).m_Handle == m_Handle; }
        public override int GetHashCode() { return m_Handle; }
    }
}
