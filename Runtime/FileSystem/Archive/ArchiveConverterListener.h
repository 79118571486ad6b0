#pragma once
// What an archive converter tells its user while an archive arrives. Both calls happen on the
// thread that runs the conversion (the converter's worker in threaded mode); a false answer stops
// the conversion with an error.
class ArchiveConverter;
class ArchiveReader;

class ArchiveConverterListener
{
public:
    virtual ~ArchiveConverterListener() = default;
    /// The source header and block table are known; the user opens the output here.
    virtual bool OnHeaderRead(ArchiveConverter& converter, ArchiveReader& reader) = 0;
    /// The source node list is known and complete.
    virtual bool OnDirectoryRead(ArchiveConverter& converter, ArchiveReader& reader) = 0;
};
