// Write-only port that writes every write to a file.
#ifndef QUORVANE_PORTS_NZFILEIO_H
#define QUORVANE_PORTS_NZFILEIO_H

#include "ports/NZDescriptor_linux.h"
#include "ports/NZIOBase.h"

// The file's descriptor is shared by the writers and the close the way a device's is: the
// close refuses new writes and closes it once the writes in flight have returned. A path
// that is not a regular file (a FIFO, a device node) may stop taking bytes: it is written
// the way a device port writes, within the time-out, and the close ends a write waiting.
class NZFileIO : public virtual NZIO {
public:
    NZFileIO();
    ~NZFileIO() override;

    void BaseClose() override;
    // Regular file: writes the whole buffer straight to the file (nothing is kept back);
    // returns len, or -1 when the system refused some of it or the port is closed or
    // closing. Anything else: writes what the file takes within the time-out; returns the
    // bytes written, 0 when none went in time, -1 on an error (or a close) before any byte.
    int BaseWrite(const unsigned char *data, unsigned int len, unsigned int timeoutMs) override;
    bool Open(const char *path) override;
    virtual bool OpenNew(const char *path);
    virtual bool OpenNewA(const char *path);
    virtual bool OpenNewW(const wchar_t *path);
    virtual bool OpenAppend(const char *path);
    virtual bool OpenAppendA(const char *path);
    virtual bool OpenAppendW(const wchar_t *path);

private:
    bool OpenFlags(const char *path, int flags);

    NZDescriptor_linux m_file;
    // Not a regular file: the descriptor is non-blocking and writes wait in poll, which
    // the close ends through the wake.
    bool m_waits;
    NZDescriptorWake m_wake;
};

#endif
