// The asset-bundle cache: a cache added on a scratch folder, its limits and the capped expiration
// delay, the list's order and its range and path exceptions, read-only caches, the version calls'
// name check, handles of removed caches, which stay invalid and are never given out again, and
// the versions of a bundle stored in a cache folder: listed, found, marked and cleared.
using System;
using System.Collections.Generic;
using System.IO;
using QueltEngine;

public class CachingChecks : CheckGroup
{
    public override string Name { get { return "Caching"; } }

    static string ScratchFolder(string name)
    {
        string home = Environment.GetEnvironmentVariable("XDG_CACHE_HOME");
        if (string.IsNullOrEmpty(home))
            home = Path.Combine(Environment.GetEnvironmentVariable("HOME"), ".cache");
        string folder = Path.Combine(Path.Combine(home, "CachingChecks"), name);
        Directory.CreateDirectory(folder);
        return folder;
    }

    public override void Run()
    {
        int count = Caching.cacheCount;
        Check.True(count >= 1, "the default cache is listed");
        Cache defaultCache = Caching.defaultCache;
        Check.True(defaultCache.valid, "the default cache is valid");
        Check.Equal(defaultCache, Caching.currentCacheForWriting, "the default cache is written to at first");
        Check.Equal(defaultCache, Caching.GetCacheAt(0), "the default cache comes first");

        string folder = ScratchFolder("Added");
        Cache added = Caching.AddCache(folder);
        Check.True(added.valid, "an added cache is valid");
        Check.Equal(count + 1, Caching.cacheCount, "an added cache is listed");
        Check.Equal(count, added.index, "an added cache comes last");
        Check.Equal(folder, added.path, "an added cache's folder");
        Check.True(!added.readOnly, "an added cache is writable by default");
        Check.Equal(added, Caching.GetCacheByPath(folder), "found by its folder");
        Check.Equal(added, Caching.GetCacheAt(count), "found by its index");
        // A folder no cache has gives the handle no cache ever gets (handles count up from 0).
        Cache none = Caching.GetCacheByPath(folder + "/Nowhere");
        Check.True(!none.valid && none.index == -1, "a folder no cache has");
        Check.Throws<ArgumentException>(() => Caching.GetCacheByPath(""), "Invalid empty input cache path.", "an empty folder");
        int listed = Caching.cacheCount;
        Check.Throws<IndexOutOfRangeException>(() => Caching.GetCacheAt(listed), "Invalid input cache index " + listed,
            "the cache count as an index");
        Check.Throws<IndexOutOfRangeException>(() => Caching.GetCacheAt(-1), "Invalid input cache index -1", "a negative index");

        Check.Equal(12960000, added.expirationDelay, "the default expiration delay is 150 days");
        added.expirationDelay = 12960001;
        Check.Equal(12960000, added.expirationDelay, "a delay above 150 days is capped");
        added.expirationDelay = 3600;
        Check.Equal(3600, added.expirationDelay, "a delay below the cap is kept");
        added.maximumAvailableStorageSpace = 0;
        Check.Equal(0L, added.maximumAvailableStorageSpace, "the maximum is stored");
        Check.Equal(0L, added.spaceFree, "no room below a maximum of 0");
        added.maximumAvailableStorageSpace = 1L << 40;
        Check.Equal(1L << 40, added.spaceFree, "an empty cache has the whole maximum free");
        Check.Equal(0L, added.spaceOccupied, "an empty cache occupies nothing");

        Caching.currentCacheForWriting = added;
        Check.Equal(added, Caching.currentCacheForWriting, "the added cache is written to");
        Caching.expirationDelay = 12960001;
        Check.Equal(12960000, Caching.expirationDelay, "the legacy delay acts on the current cache and is capped too");
        Check.Equal(12960000, added.expirationDelay, "the current cache has the legacy delay");
        Caching.maximumAvailableDiskSpace = 4096;
        Check.Equal(4096L, added.maximumAvailableStorageSpace, "the legacy maximum acts on the current cache");
        Check.Equal(4096L, Caching.spaceFree, "the legacy free space");
        Check.Equal(Caching.spaceFree, Caching.spaceAvailable, "spaceAvailable is spaceFree");
        Check.Equal(Caching.spaceOccupied, Caching.spaceUsed, "spaceUsed is spaceOccupied");
        Caching.currentCacheForWriting = defaultCache;

        string readOnlyFolder = ScratchFolder("ReadOnly");
        Cache readOnly = Caching.AddCache(readOnlyFolder, true);
        Check.True(readOnly.readOnly, "a read-only cache");
        Check.Throws<InvalidOperationException>(() => Caching.currentCacheForWriting = readOnly,
            "The input cache '" + readOnlyFolder + "' is readonly.", "a read-only cache is not written to");

        Caching.MoveCacheBefore(added, added);
        Check.Equal(count, added.index, "moving a cache before itself changes nothing");
        Caching.MoveCacheBefore(readOnly, added);
        Check.True(readOnly.index == count && added.index == count + 1, "moved before");
        Caching.MoveCacheAfter(readOnly, added);
        Check.True(added.index == count && readOnly.index == count + 1, "moved after");
        Check.Throws<ArgumentException>(() => Caching.MoveCacheBefore(none, added), "Cache src is invalid.", "no source");
        Check.Throws<ArgumentException>(() => Caching.MoveCacheAfter(added, none), "Cache dst is invalid.", "no destination");

        Check.Throws<ArgumentException>(() => Caching.ClearAllCachedVersions(null), "Input AssetBundle name cannot be null or empty.",
            "clearing the versions of no name");
        Check.Throws<ArgumentException>(() => Caching.ClearCachedVersion("", new Hash128()), "Input AssetBundle name cannot be null or empty.",
            "clearing a version of an empty name");
        Check.Throws<ArgumentException>(() => Caching.ClearOtherCachedVersions(null, new Hash128()),
            "Input AssetBundle name cannot be null or empty.", "keeping a version of no name");
        Check.Equal(0, Caching.GetCachedVersions("never-cached").Length, "no versions of a bundle never cached");
        List<Hash128> versions = new List<Hash128> { new Hash128(1, 2, 3, 4) };
        Caching.GetCachedVersions("never-cached", versions);
        Check.Equal(0, versions.Count, "the list holds exactly the cached versions");
        Check.True(!Caching.IsVersionCached("https://example.invalid/never-cached", new Hash128(1, 2, 3, 4)), "a version never cached");
        Check.Equal(-1, Caching.GetVersionFromCache("https://example.invalid/never-cached"), "the legacy version query");
        Check.True(Caching.index != null, "the legacy index");

        bool compression = Caching.compressionEnabled;
        Caching.compressionEnabled = !compression;
        Check.Equal(!compression, Caching.compressionEnabled, "compression toggled");
        Caching.compressionEnabled = compression;

        Check.True(!Caching.RemoveCache(defaultCache), "the default cache is not removed");
        Check.True(defaultCache.valid, "the default cache stays");
        Check.True(Caching.RemoveCache(added), "an added cache is removed");
        Check.True(!added.valid, "a removed cache's handle is invalid");
        Check.Equal(-1, added.index, "a removed cache has no index");
        Check.Throws<InvalidOperationException>(() => { string p = added.path; }, "Cache is invalid.", "the folder of a removed cache");
        Check.Throws<InvalidOperationException>(() => { long s = added.spaceFree; }, "Cache is invalid.", "the room of a removed cache");
        Check.Throws<InvalidOperationException>(() => added.expirationDelay = 10, "Cache is invalid.", "the delay of a removed cache");
        Check.Throws<InvalidOperationException>(() => Caching.RemoveCache(added), "Cache is invalid.", "removing a removed cache");
        Check.Throws<InvalidOperationException>(() => Caching.currentCacheForWriting = added, "Cache is invalid.",
            "writing to a removed cache");
        Cache again = Caching.AddCache(folder);
        Check.True(again.valid && again != added, "the same folder added again gets a new handle");
        Check.True(!added.valid, "the old handle stays invalid");
        Check.True(Caching.RemoveCache(again) && Caching.RemoveCache(readOnly), "the scratch caches are removed");
        Check.Equal(count, Caching.cacheCount, "the list is as it was");

        CheckCachedVersions();
        Check.Equal(count, Caching.cacheCount, "the list is as it was after the cached versions");
    }

    /// The versions the harness stored of the bundle "checks" in the folder "cached" beside the player.
    static readonly Hash128 First = new Hash128(0x10, 0, 0, 0);
    static readonly Hash128 Second = new Hash128(0x20, 0, 0, 0);

    static void CheckVersions(IList<Hash128> versions, int expected, string what)
    {
        Check.Equal(expected, versions.Count, what + ": how many");
        if (expected == 2)
            Check.True(versions.Contains(First) && versions.Contains(Second), what + ": both versions");
    }

    static void CheckCachedVersions()
    {
        Cache cached = Caching.AddCache(Path.Combine(Environment.CurrentDirectory, "cached"));
        while (!cached.ready)
            System.Threading.Thread.Sleep(1);
        CheckVersions(Caching.GetCachedVersions("checks"), 2, "the stored versions");

        // A list shorter than the versions gets room, a longer one keeps exactly the versions, and
        // either way an enumeration begun before the fill notices the change.
        List<Hash128> shorter = new List<Hash128>(1) { new Hash128(9, 9, 9, 9) };
        List<Hash128>.Enumerator before = shorter.GetEnumerator();
        Caching.GetCachedVersions("checks", shorter);
        CheckVersions(shorter, 2, "a list with room for one");
        Check.Throws<InvalidOperationException>(() => before.MoveNext(), null, "the filled list is another version");
        List<Hash128> longer = new List<Hash128> { new Hash128(7, 0, 0, 0), new Hash128(8, 0, 0, 0), new Hash128(9, 0, 0, 0) };
        Caching.GetCachedVersions("checks", longer);
        CheckVersions(longer, 2, "a list that held three");
        Caching.GetCachedVersions("checks", null);

        const string url = "https://example.invalid/bundles/checks.bundle";
        Check.True(Caching.IsVersionCached(url, First), "a stored version is cached");
        Check.True(!Caching.IsVersionCached(url, new Hash128(0x30, 0, 0, 0)), "another version is not");
        Check.True(Caching.MarkAsUsed(url, Second), "a stored version is marked as used");
        Check.True(!Caching.MarkAsUsed(url, new Hash128(0x30, 0, 0, 0)), "a version not stored is not");

        Check.True(Caching.ClearCachedVersion("checks", First), "one version cleared");
        Check.True(!Caching.IsVersionCached(url, First), "the cleared version is gone");
        List<Hash128> left = new List<Hash128>();
        Caching.GetCachedVersions("checks", left);
        Check.True(left.Count == 1 && left[0].Equals(Second), "the other version is left");
        Check.True(Caching.ClearAllCachedVersions("checks"), "every version cleared");
        Check.Equal(0, Caching.GetCachedVersions("checks").Length, "no version is left");
        Check.True(Caching.RemoveCache(cached), "the cache of the stored versions is removed");
    }
}
