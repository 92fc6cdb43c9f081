// One descriptor shared by a port's read thread, its writers and its close: calls
// that use it register first, and the close refuses new users, wakes the ones in
// flight and closes the descriptor exactly once, after the last one has left.
#ifndef QUORVANE_PORTS_NZDESCRIPTOR_LINUX_H
#define QUORVANE_PORTS_NZDESCRIPTOR_LINUX_H

#include <atomic>

class NZDescriptor_linux {
public:
    NZDescriptor_linux();

    // Takes ownership of an open descriptor (or -1) and accepts users again.
    void Attach(int fd);
    int Get() const { return m_fd.load(); }

    // Registers a call; returns the descriptor, or -1 (nothing registered) when there is
    // none or a close is under way.
    int Enter();
    void Leave();

    // Refuses new users, runs wake(arg, fd) while calls are still in flight so they
    // return, then closes the descriptor once. Returns whether a descriptor was closed.
    bool Close(void (*wake)(void *arg, int fd), void *arg);

private:
    std::atomic<int> m_fd;
    std::atomic<int> m_users;
    std::atomic<bool> m_closing;
};

// Registers one call on a descriptor for the lifetime of the object.
class NZDescriptorUse {
public:
    explicit NZDescriptorUse(NZDescriptor_linux &d) : m_d(d), m_fd(d.Enter()) {}
    ~NZDescriptorUse()
    {
        if (m_fd >= 0)
            m_d.Leave();
    }
    NZDescriptorUse(const NZDescriptorUse &) = delete;
    NZDescriptorUse &operator=(const NZDescriptorUse &) = delete;
    int fd() const { return m_fd; }

private:
    NZDescriptor_linux &m_d;
    int m_fd;
};

// The wake of a descriptor whose calls wait in poll (a device node, a FIFO): an event
// descriptor the close signals, which ends every wait that watches it. Once signalled it
// stays so: every later wait returns at once, until Close.
class NZDescriptorWake {
public:
    NZDescriptorWake() : m_fd(-1) {}
    // Makes the event descriptor; false when none could be made.
    bool Open();
    int Get() const { return m_fd.load(); }
    // Signals the wake given as arg (the form NZDescriptor_linux::Close takes; fd unused).
    static void Signal(void *wake, int fd);
    void Close();

private:
    std::atomic<int> m_fd;
};

class NZMsTimer;

// Waits until fd is ready for events or wakeFd (if not -1) is readable, retrying after
// signals, until the timer is up (null: no limit); a time-out longer than one poll can
// wait is waited out whole. Returns 1 ready (revents through *revents), 0 time-out,
// 2 woken, -1 failure (errno kept).
int NZPollDescriptor(int fd, short events, int wakeFd, const NZMsTimer *timer, short *revents);

// Writes len bytes to a non-blocking descriptor as it takes them, within timeoutMs (0: what
// goes at once), ending early when wakeFd (if not -1) is signalled. Returns the bytes
// written, 0 when nothing could be written in time, -1 on an error or a wake before any byte.
int NZWriteDescriptor(int fd, int wakeFd, const unsigned char *data, unsigned int len, unsigned int timeoutMs);

#endif
