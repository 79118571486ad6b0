#pragma once
// The whole contents of one companion file of a serialized file ("resG", "res", "resS"), loaded
// once when the file opens so that its objects can address their bulk data in place. The group of
// three is owned by the serialized file and handed to the block reader of every binary read.
// Immutable once loaded: any thread may read it.
#include <cstdint>

#include "Runtime/Memory/Containers/StringFwd.h"

class ResourceImage
{
public:
    /// Loads the file whole (label Resource, alignment 16); a file that cannot be read completely,
    /// or one of 4 GiB or more, is reported and leaves the image as far as it got.
    explicit ResourceImage(const core::string& path);
    /// Frees the data with the label Resource.
    ~ResourceImage();
    ResourceImage(const ResourceImage&) = delete;
    ResourceImage& operator=(const ResourceImage&) = delete;

    const uint8_t* GetData() const { return m_Data; }
    uint32_t GetSize() const { return m_Size; }

private:
    uint8_t* m_Data = nullptr;
    uint32_t m_Size = 0;
};

/// Kinds of companion files, the index into a ResourceImageGroup.
enum ResourceImageKind : int32_t
{
    kResourceImageGPU = 0,       // "resG"
    kResourceImageDefault = 1,   // "res"
    kResourceImageStreamed = 2,  // "resS"
    kResourceImageKindCount = 3,
};

/// Three images by kind; any may be null. Not owning: the serialized file frees them.
struct ResourceImageGroup
{
    ResourceImage* images[kResourceImageKindCount] = {nullptr, nullptr, nullptr};
};
