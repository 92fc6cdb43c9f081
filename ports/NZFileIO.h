// Write-only port that writes every write to a file.
#ifndef QUORVANE_PORTS_NZFILEIO_H
#define QUORVANE_PORTS_NZFILEIO_H

#include "ports/NZDescriptor_linux.h"
#include "ports/NZIOBase.h"

// The file's descriptor is shared by the writers and the close the way a device's is: the
// close refuses new writes and closes it once the writes in flight have returned.
class NZFileIO : public virtual NZIO {
public:
    NZFileIO();
    ~NZFileIO() override;

    void BaseClose() override;
    // Writes the whole buffer straight to the file (nothing is kept back); returns len, or
    // -1 when the system refused some of it or the port is closed or closing.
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
};

#endif
