#pragma once
// Test helper: the engine state bundle tests run in (every class registered and numbered, the file
// system, the global stored-object manager and a scratch folder), with every fixture bundle
// unloaded again afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Bundles/AssetBundle.h"
#include "Runtime/Bundles/Tests/BundleFixtureBuilder.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Serialization/CacheIO/Tests/ScratchFileFixture.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"

class BundleTest : public ScratchFileTest
{
protected:
    void SetUp() override
    {
        ScratchFileTest::SetUp();
        EnsureAllClassesRegistered();
        CreateStoredObjectManager();
    }

    void TearDown() override
    {
        UnloadAllFixtureBundles();
        GetStoredObjectManager()->IntegrateAllPending();
        DestroyStoredObjectManager();
        ScratchFileTest::TearDown();
    }

    /// Writes the builder's bundle as an archive of the kind and loads it.
    AssetBundle* Load(BundleFixtureBuilder& builder, BundleArchiveKind kind = BundleArchiveKind::kUncompressed)
    {
        const std::string path = ScratchPath("bundle" + std::to_string(m_Count++));
        return MountFixtureBundle(path, builder.WriteArchive(kind));
    }

private:
    int m_Count = 0;
};
