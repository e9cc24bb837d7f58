using System;
using System.Runtime.CompilerServices;

namespace MivraEngine
{
    // A downloaded bundle of assets, found by name.
    public sealed class AssetBundle : Object
    {
        public extern Object mainAsset { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // The name is looked up without regard to case.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool Contains(string name);

        public Object Load(string name)
        {
            return Load(name, typeof(Object));
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Object Load(string name, Type type);

        // The main asset for an empty name.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern AssetBundleRequest LoadAsync(string name, Type type);

        public Object[] LoadAll()
        {
            return LoadAll(typeof(Object));
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Object[] LoadAll(Type type);

        // With true, the bundle's assets in memory go too.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Unload(bool unloadAllLoadedObjects);
    }

    // The editor's asset calls; the player only reports them.
    public sealed class AssetUtility
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void CreateAsset(Object asset, string pathName);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void AddAssetToSameFile(Object asset, Object sameFileAsset);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SaveAsset(Object asset);

        // Only of a file that is loaded already; 0 otherwise.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetObjectCountAtPath(string path);

        // The object of the index among the loaded file's objects, by
        // ascending instance ID; null out of range.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object LoadWithPathAndFileID(string path, int index);

        // Null for an unknown, abstract or manager class.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object CreateEngineObject(string className);
    }

    public sealed partial class Resources
    {
        // Always null: the player has no asset database.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object LoadAssetAtPath(string assetPath, Type type);
    }
}
