// The assets of the build's resource index, loaded by their path below a "Resources" folder
// (without extension; "/" or "\" between folders, any letter case).
using System;

namespace QueltEngine
{
    public partial class Resources
    {
        public static Object Load(string path) { return Load(path, typeof(Object)); }
        public static T Load<T>(string path) where T : Object { return (T)Load(path, typeof(T)); }
        public static Object[] LoadAll(string path) { return LoadAll(path, typeof(Object)); }

        public static ResourceRequest LoadAsync(string path) { return LoadAsync(path, typeof(Object)); }

        public static ResourceRequest LoadAsync(string path, Type type)
        {
            ResourceRequest request = LoadAsyncInternal(path, type);
            request.m_Path = path;
            request.m_Type = type;
            return request;
        }
    }
}
