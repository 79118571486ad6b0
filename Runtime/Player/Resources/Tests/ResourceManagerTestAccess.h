#pragma once
// Test helper: the resource index's tables, which tests and the sample game's writer fill in
// memory to write an index of their own. Header only, so every program that writes one shares
// this one definition. Main thread.
#include "Runtime/Player/Resources/ResourceManager.h"

struct ResourceManagerTestAccess
{
    static ResourceManager::Container& Container(ResourceManager& manager) { return manager.m_Container; }
    static ResourceManager::DependencyList& Dependencies(ResourceManager& manager) { return manager.m_DependentAssets; }
};
