#pragma once
// Whether bundles converted for loading (into memory or into the cache) are stored LZ4-compressed:
// one process-wide setting that the cache manager owns and the converting loads read.

/// Whether converted bundles are stored LZ4-compressed (the cache manager's setting; true until it
/// says otherwise). Any thread.
bool IsAssetBundleOutputCompressionEnabled();
/// Stores the setting (the cache manager, and tests). Main thread.
void SetAssetBundleOutputCompressionEnabled(bool enabled);
