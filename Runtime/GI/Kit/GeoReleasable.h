#pragma once
// Objects the kit hands out and takes back by one release operation, which destroys the object
// and frees it through the allocator it came from.
namespace Geo
{
class IGeoReleasable
{
public:
    /// Destroys the object and frees its memory.
    virtual void Release() = 0;

protected:
    virtual ~IGeoReleasable() = default;
};
} // namespace Geo
