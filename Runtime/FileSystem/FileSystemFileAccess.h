#pragma once
// The file system's side of Runtime/Core/Files/FileAccess.h: readers that open any path through
// the front end (FileAccessor), and the folder questions answered by the file API. CreateFileSystem
// installs it, DestroyFileSystem puts Core's own POSIX access back.
class FileAccessServices;

/// The back end over the front end; valid for the whole process. Any thread.
FileAccessServices& GetFileSystemFileAccessServices();
