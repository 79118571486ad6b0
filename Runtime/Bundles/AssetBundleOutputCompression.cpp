/*
 * Keeps one process-wide flag, initially on; relaxed ordering makes each access atomic but orders
 * no other memory around it.
 */
#include "Runtime/Bundles/AssetBundleOutputCompression.h"

#include <atomic>

namespace
{
std::atomic<bool> g_AssetBundleOutputCompression{true};
} // namespace

bool IsAssetBundleOutputCompressionEnabled()
{
    return g_AssetBundleOutputCompression.load(std::memory_order_relaxed);
}

void SetAssetBundleOutputCompressionEnabled(bool enabled)
{
    g_AssetBundleOutputCompression.store(enabled, std::memory_order_relaxed);
}
