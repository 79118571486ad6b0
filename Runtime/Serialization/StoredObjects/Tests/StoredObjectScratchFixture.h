#pragma once
// Test helper: the process's stored-object manager, made for each test over a scratch folder and
// destroyed after it, and a sweep that destroys the objects a test loaded. Main thread.
#include <gtest/gtest.h>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Serialization/CacheIO/Tests/ScratchFileFixture.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"

class StoredObjectScratchTest : public ScratchFileTest
{
protected:
    void SetUp() override
    {
        ScratchFileTest::SetUp();
        EnsureAllClassesRegistered();
        CreateStoredObjectManager();
        m_Manager = GetStoredObjectManager();
    }

    /// Destroys the manager and the folder; a fixture destroys what it loaded before calling this.
    void TearDown() override
    {
        DestroyStoredObjectManager();
        ScratchFileTest::TearDown();
    }

    /// Starts the next row of a table of cases over a fresh manager and folder, as a new test would.
    void StartAfresh()
    {
        TearDown();
        SetUp();
    }

    /// Destroys every live object that FindObjectsOfType answers for `type`.
    static void DestroyObjectsOfType(const TypeRecord* type)
    {
        dynamic_array<Object*> objects(kMemTempAlloc);
        FindObjectsOfType(type, objects);
        for (Object* object : objects)
            DestroyObjectInstance(object);
    }

    StoredObjectManager* m_Manager = nullptr;
};
