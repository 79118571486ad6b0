// A loaded asset bundle and the ways to load one: from a file, a byte array or a stream, at once
// or as an operation to wait for; its assets by name and type.
using System;

namespace QueltEngine
{
    public sealed partial class AssetBundle : Object
    {
        AssetBundle() {}

        public static AssetBundle LoadFromFile(string path) { return LoadFromFile(path, 0, 0); }
        public static AssetBundleCreateRequest LoadFromFileAsync(string path) { return LoadFromFileAsync(path, 0, 0); }
        public static AssetBundle LoadFromMemory(byte[] binary) { return LoadFromMemory(binary, 0); }
        public static AssetBundleCreateRequest LoadFromMemoryAsync(byte[] binary) { return LoadFromMemoryAsync(binary, 0); }

        public static AssetBundle LoadFromStream(System.IO.Stream stream, uint crc = 0, uint managedReadBufferSize = 0)
        {
            CheckStream(stream);
            return LoadFromStreamInternal(stream, crc, managedReadBufferSize);
        }

        public static AssetBundleCreateRequest LoadFromStreamAsync(System.IO.Stream stream, uint crc = 0, uint managedReadBufferSize = 0)
        {
            CheckStream(stream);
            return LoadFromStreamAsyncInternal(stream, crc, managedReadBufferSize);
        }

        static void CheckStream(System.IO.Stream stream)
        {
            if (stream == null)
                throw new ArgumentNullException("stream");
            if (!stream.CanRead)
                throw new InvalidOperationException("Stream does not support reading.");
            if (!stream.CanSeek)
                throw new InvalidOperationException("Stream does not support seeking.");
        }

        public static AssetBundle[] GetAllLoadedAssetBundles() { return GetAllLoadedAssetBundles_Internal(); }

        public Object LoadAsset(string name) { return LoadAsset(name, typeof(Object)); }

        public Object LoadAsset(string name, Type type)
        {
            CheckArguments(name, type);
            return LoadAsset_Internal(name, type);
        }

        public T LoadAsset<T>(string name) where T : Object { return (T)LoadAsset(name, typeof(T)); }

        public AssetBundleRequest LoadAssetAsync(string name, Type type)
        {
            CheckArguments(name, type);
            return LoadAssetAsync_Internal(name, type);
        }

        public Object[] LoadAssetWithSubAssets(string name, Type type)
        {
            CheckArguments(name, type);
            return LoadAssetWithSubAssets_Internal(name, type);
        }

        public Object[] LoadAllAssets(Type type)
        {
            if (type == null)
                throw new NullReferenceException("The input type cannot be null.");
            return LoadAssetWithSubAssets_Internal("", type);
        }

        static void CheckArguments(string name, Type type)
        {
            if (name == null)
                throw new NullReferenceException("The input asset name cannot be null.");
            if (name.Length == 0)
                throw new ArgumentException("The input asset name cannot be empty.");
            if (type == null)
                throw new NullReferenceException("The input type cannot be null.");
        }
    }

    public partial class AssetBundleManifest : Object
    {
        AssetBundleManifest() {}

        public Hash128 GetAssetBundleHash(string assetBundleName)
        {
            Hash128 hash;
            INTERNAL_CALL_GetAssetBundleHash(this, assetBundleName, out hash);
            return hash;
        }
    }
}
