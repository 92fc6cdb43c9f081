/*
 * Implements the descriptor transport behind the serial, USB printer and parallel ports: a device
 * node is opened non-blocking, then attached together with a wake descriptor. Every wait, read and
 * write polls the device alongside that wake descriptor, so BaseClose can signal it and end calls
 * in flight before the device descriptor is closed.
 */
#include "ports/SelectIOBase_linux.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "ports/NZUtils.h"

SelectIOBase_linux::SelectIOBase_linux() {}

SelectIOBase_linux::~SelectIOBase_linux() {}

int SelectIOBase_linux::OpenDeviceNode(const char *path, int extraFlags)
{
    // A null or empty path fails without calling open.
    if (!path || !*path)
        return -1;
    return open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC | extraFlags);
}

bool SelectIOBase_linux::AttachDevice(int fd, bool withReader)
{
    if (fd < 0)
        return false;
    // AttachDevice owns fd from here on, so a failure closes it rather than leaking it.
    if (!m_wake.Open()) {
        close(fd);
        return false;
    }
    m_dev.Attach(fd);
    SetOpened(true);
    if (withReader) {
        SetReadPacketSize(64);
        if (!StartReadThread()) {
            SetOpened(false);
            // BaseClose releases the attached descriptor and the wake descriptor opened above.
            BaseClose();
            return false;
        }
    }
    return true;
}

void SelectIOBase_linux::BaseClose()
{
    SetCancelRead(true);
    // The wake descriptor stays signalled: every later wait on this port returns at once.
    NZDescriptorWake::Signal(&m_wake, -1);
    StopReadThread();
    m_dev.Close(&NZDescriptorWake::Signal, &m_wake);
    // The wake closes last because m_dev.Close is handed its Signal as a callback.
    m_wake.Close();
}

int SelectIOBase_linux::Wait(short events, unsigned int timeoutMs, short *revents)
{
    NZDescriptorUse use(m_dev);
    if (use.fd() < 0)
        return -1;
    const NZMsTimer timer(timeoutMs);
    const int r = NZPollDescriptor(use.fd(), events, m_wake.Get(), &timer, revents);
    // Result 2 means the wake descriptor fired, which only a close does.
    if (r == 2)
        return -1; // closing
    return r;
}

int SelectIOBase_linux::SelectWrite(unsigned int timeoutMs) { return Wait(POLLOUT, timeoutMs, nullptr); }

int SelectIOBase_linux::SelectRead(unsigned int timeoutMs)
{
    short revents = 0;
    const int r = Wait(POLLIN, timeoutMs, &revents);
    // POLLNVAL means the descriptor is no longer valid, so readiness is reported as failure.
    if (r == 1 && (revents & POLLNVAL))
        return -1;
    return r;
}

int SelectIOBase_linux::BaseWrite(const unsigned char *data, unsigned int len, unsigned int timeoutMs)
{
    if (!data && len != 0)
        return -1;
    NZDescriptorUse use(m_dev);
    if (use.fd() < 0)
        return -1;
    return NZWriteDescriptor(use.fd(), m_wake.Get(), data, len, timeoutMs);
}

int SelectIOBase_linux::BaseReadDirectly(unsigned char *buf, unsigned int len, unsigned int timeoutMs)
{
    if (!buf && len != 0)
        return -1;
    NZDescriptorUse use(m_dev);
    const int fd = use.fd();
    if (fd < 0)
        return -1;
    // A zero-length read returns 0 without polling.
    if (len == 0)
        return 0;
    const NZMsTimer timer(timeoutMs);
    short revents = 0;
    const int r = NZPollDescriptor(fd, POLLIN, m_wake.Get(), &timer, &revents);
    if (r == 0 || r == 2)
        return 0; // time-out, or woken by a close
    if (r < 0 || (revents & POLLNVAL)) {
        SetInvalid(true);
        return -1;
    }
    const ssize_t n = read(fd, buf, len);
    if (n > 0)
        return static_cast<int>(n);
    // A readable poll can still find no data; that counts as a time-out, not as a lost device.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return 0;
    // End of file or a device error: the device is gone.
    SetInvalid(true);
    return n < 0 ? -1 : 0;
}
