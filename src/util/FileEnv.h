#pragma once

// The system calls behind atomic file writes (WriteFileAtomic, AtomicFileWriter).
// Whoever writes files holds one and hands it on, so that a test can make a
// write, a sync or a rename fail for the object it built, and for nothing else
// in the process.
//
// The base class makes the real calls; a test overrides only what it breaks.
// Each call answers as its system call does: -1 (or a short count) with errno
// set. An environment is shared by reference and must outlive its users; the
// real one lives for the whole program. Calls may come from several threads.
class FileEnv {
public:
    virtual ~FileEnv() = default;

    virtual long write(int fd, const void* data, unsigned long count) const;
    virtual int fsync(int fd) const;
    virtual int rename(const char* from, const char* to) const;

    // The real file system.
    static const FileEnv& Default();
};
