/*
 * Shares one descriptor among concurrent calls and closes it only after they leave. Enter and
 * Leave count the calls in flight, while Close refuses new ones and keeps invoking a wake callback
 * until that count reaches zero. NZDescriptorWake supplies such a callback, an eventfd that Signal
 * makes readable. NZPollDescriptor waits on the port descriptor and that eventfd together, and
 * NZWriteDescriptor alternates it with write, so a signalled close cuts waits short.
 */
#include "ports/NZDescriptor_linux.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "ports/NZUtils.h"

NZDescriptor_linux::NZDescriptor_linux() : m_fd(-1), m_users(0), m_closing(false) {}

void NZDescriptor_linux::Attach(int fd)
{
    m_fd = fd;
    m_closing = false;
}

int NZDescriptor_linux::Enter()
{
    // The count goes up before m_closing is checked, mirroring Close, which sets m_closing before
    // reading m_users. With sequentially consistent atomics, either this call sees the close or
    // the close sees this user.
    m_users.fetch_add(1);
    const int fd = m_fd.load();
    if (m_closing.load() || fd < 0) {
        m_users.fetch_sub(1);
        return -1;
    }
    return fd;
}

void NZDescriptor_linux::Leave() { m_users.fetch_sub(1); }

bool NZDescriptor_linux::Close(void (*wake)(void *arg, int fd), void *arg)
{
    m_closing = true;
    const int fd = m_fd.load();
    while (m_users.load() > 0) {
        if (wake && fd >= 0)
            wake(arg, fd);
        NZIOSleep::SleepMs(1);
    }
    // The exchange lets only one of two racing closes obtain the descriptor and close it.
    const int old = m_fd.exchange(-1);
    if (old < 0)
        return false;
    close(old);
    return true;
}

bool NZDescriptorWake::Open()
{
    const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0)
        return false;
    m_fd = fd;
    return true;
}

void NZDescriptorWake::Signal(void *wake, int)
{
    const int fd = static_cast<NZDescriptorWake *>(wake)->m_fd.load();
    if (fd >= 0) {
        // An eventfd takes an 8-byte counter increment. Because it is non-blocking, a write that
        // finds the counter full returns instead of waiting.
        const uint64_t one = 1;
        ssize_t r = write(fd, &one, sizeof(one));
        (void)r;
    }
}

void NZDescriptorWake::Close()
{
    const int fd = m_fd.exchange(-1);
    if (fd >= 0)
        close(fd);
}

int NZPollDescriptor(int fd, short events, int wakeFd, const NZMsTimer *timer, short *revents)
{
    if (revents)
        *revents = 0;
    if (fd < 0) {
        errno = EBADF;
        return -1;
    }
    for (;;) {
        struct pollfd fds[2];
        fds[0].fd = fd;
        fds[0].events = events;
        fds[0].revents = 0;
        fds[1].fd = wakeFd;
        fds[1].events = POLLIN;
        fds[1].revents = 0;
        const nfds_t n = wakeFd >= 0 ? 2 : 1;
        const int r = poll(fds, n, timer ? timer->RemainingMs() : -1);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        // This is reached only with a timer, since a null timer passes -1 and poll then never
        // returns 0.
        if (r == 0) {
            if (timer->IsUp())
                return 0;
            continue; // one poll's longest wait ended, not the time-out
        }
        // The wake is checked before readiness, so when both are set the call reports woken.
        if (n == 2 && fds[1].revents != 0)
            return 2;
        if (revents)
            *revents = fds[0].revents;
        return 1;
    }
}

int NZWriteDescriptor(int fd, int wakeFd, const unsigned char *data, unsigned int len, unsigned int timeoutMs)
{
    NZMsTimer timer(timeoutMs);
    unsigned int done = 0;
    bool failed = false;
    while (done < len) {
        short revents = 0;
        const int r = NZPollDescriptor(fd, POLLOUT, wakeFd, &timer, &revents);
        if (r == 0)
            break; // time-out
        // POLLNVAL means fd is not an open descriptor, so a write could only fail.
        if (r != 1 || (revents & POLLNVAL)) {
            failed = true;
            break;
        }
        const unsigned int chunk = len - done > static_cast<unsigned int>(INT_MAX) ? INT_MAX : len - done;
        const ssize_t n = write(fd, data + done, chunk);
        if (n > 0) {
            done += static_cast<unsigned int>(n);
            continue;
        }
        const int err = n < 0 ? errno : 0;
        if (err == EAGAIN || err == EWOULDBLOCK || err == EINTR) {
            if (timer.IsUp())
                break;
            // A driver without poll support reports itself writable while it takes
            // nothing: wait a little before trying again rather than spin.
            if (err != EINTR)
                NZIOSleep::SleepMs(1);
            continue;
        }
        failed = true;
        break;
    }
    // Bytes already written take precedence over a later failure or wake: 100 bytes followed by a
    // wake returns 100.
    if (done > 0)
        return static_cast<int>(done);
    return failed ? -1 : 0;
}
