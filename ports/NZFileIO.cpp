#include "ports/NZFileIO.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ports/NZUtils.h"

NZFileIO::NZFileIO() : m_waits(false) {}
NZFileIO::~NZFileIO() {}

bool NZFileIO::OpenFlags(const char *path, int flags)
{
    if (!path || !BeginOpen())
        return false;
    int fd;
    do
        fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | flags, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    struct stat st;
    m_waits = fstat(fd, &st) != 0 || !S_ISREG(st.st_mode);
    if (m_waits) {
        const int fl = fcntl(fd, F_GETFL);
        if (fl < 0 || fcntl(fd, F_SETFL, fl | O_NONBLOCK) < 0 || !m_wake.Open()) {
            close(fd);
            return false;
        }
    }
    m_file.Attach(fd);
    MarkOpenedWriteOnly();
    return IsOpened();
}

bool NZFileIO::Open(const char *path) { return OpenNew(path); }
bool NZFileIO::OpenNew(const char *path) { return OpenFlags(path, O_TRUNC); }
bool NZFileIO::OpenNewA(const char *path) { return OpenNew(path); }
bool NZFileIO::OpenAppend(const char *path) { return OpenFlags(path, O_APPEND); }
bool NZFileIO::OpenAppendA(const char *path) { return OpenAppend(path); }

bool NZFileIO::OpenNewW(const wchar_t *path)
{
    char *narrow = NZStringUtils::nzutils_wcstombs_local(path);
    if (!narrow)
        return false;
    const bool ok = OpenNew(narrow);
    free(narrow);
    return ok;
}

bool NZFileIO::OpenAppendW(const wchar_t *path)
{
    char *narrow = NZStringUtils::nzutils_wcstombs_local(path);
    if (!narrow)
        return false;
    const bool ok = OpenAppend(narrow);
    free(narrow);
    return ok;
}

// A write to a regular file does not wait on anything a close could end, so there is
// nothing to wake: the close waits for the writes in flight to return. Other files' writes
// wait in poll, and the close wakes them.
void NZFileIO::BaseClose()
{
    m_file.Close(m_waits ? &NZDescriptorWake::Signal : nullptr, &m_wake);
    m_wake.Close();
}

int NZFileIO::BaseWrite(const unsigned char *data, unsigned int len, unsigned int timeoutMs)
{
    if (!data && len != 0)
        return -1;
    NZDescriptorUse use(m_file);
    if (use.fd() < 0)
        return -1;
    if (m_waits)
        return NZWriteDescriptor(use.fd(), m_wake.Get(), data, len, timeoutMs);
    // A write cut short (a full disk, the file-size limit) reports the bytes that went, as
    // the device ports do; -1 only when none did.
    unsigned int done = 0;
    while (done < len) {
        const unsigned int chunk = len - done > static_cast<unsigned int>(INT_MAX) ? INT_MAX : len - done;
        const ssize_t n = write(use.fd(), data + done, chunk);
        if (n > 0)
            done += static_cast<unsigned int>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    return done > 0 || len == 0 ? static_cast<int>(done) : -1;
}
