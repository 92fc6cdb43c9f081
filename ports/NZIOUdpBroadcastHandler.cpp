#include "ports/NZIOUdpBroadcastHandler.h"

#include <cxxabi.h>
#include <sys/socket.h>

#include <cstdlib>
#include <memory>

#include "ports/NZUtils.h"

void NZIOUdp_WakeReceiver(NZUdpClientIO_linux &port)
{
    // The owner closes the socket only after its receive thread has ended, so the
    // descriptor is still this socket's. On an unconnected datagram socket shutdown
    // reports ENOTCONN but still ends blocked and later receives.
    const int fd = port.GetSocket();
    if (fd >= 0)
        shutdown(fd, SHUT_RDWR);
}

NZIOUdpBroadcastHandler::NZIOUdpBroadcastHandler()
    : m_startRequests(0), m_threadsStarted(0), m_threadsExited(0), m_stop(false), m_callback(nullptr),
      m_user(nullptr)
{
}

NZIOUdpBroadcastHandler::~NZIOUdpBroadcastHandler()
{
    StopReadThread();
    WaitReadThreadFinished();
}

void NZIOUdpBroadcastHandler::SetDatagramCallback(NZIOUdpDatagramCallback callback, void *user)
{
    m_callback = callback;
    m_user = user;
}

void NZIOUdpBroadcastHandler::StartReadThread()
{
    m_startRequests.fetch_add(1);
    m_stop = false;
    if (!NZIOThread::StartThread(&NZIOUdpBroadcastHandler::readThreadFunc, this)) {
        m_threadsStarted.fetch_add(1);
        m_threadsExited.fetch_add(1);
    }
}

void NZIOUdpBroadcastHandler::WaitReadThreadStarted()
{
    while (m_threadsStarted.load() != m_startRequests.load())
        NZIOSleep::SleepMs(1);
}

void NZIOUdpBroadcastHandler::StopReadThread()
{
    m_stop = true;
    if (m_threadsExited.load() != m_startRequests.load())
        NZIOUdp_WakeReceiver(m_port);
}

void NZIOUdpBroadcastHandler::WaitReadThreadFinished()
{
    while (m_threadsExited.load() != m_startRequests.load())
        NZIOSleep::SleepMs(1);
}

NZ_LETS_THREAD_END_THROUGH void NZIOUdpBroadcastHandler::readThreadFunc(void *arg)
{
    NZIOUdpBroadcastHandler *self = static_cast<NZIOUdpBroadcastHandler *>(arg);
    // Counts the thread's end however it comes (a discovery callback may end the thread),
    // so the search that waits for it still ends within its time-out.
    struct Exit {
        NZIOUdpBroadcastHandler *self;
        ~Exit() { self->m_threadsExited.fetch_add(1); }
    } exit{self};
    self->m_threadsStarted.fetch_add(1);
    const unsigned int size = 4096;
    const std::unique_ptr<unsigned char, NZFree> buf(static_cast<unsigned char *>(malloc(size)));
    if (!buf)
        return;
    while (self->m_port.IsOpened() && !self->m_stop.load()) {
        unsigned int addr = 0;
        unsigned short port = 0;
        const int n = self->m_port.socket_recvfrom(buf.get(), size, &addr, &port);
        if (n <= 0) {
            NZIOSleep::SleepMs(1);
            continue;
        }
        // The handler reaches the application's callback, which runs with a cancel of this
        // thread held off, as every callback does. What it throws (memory running out)
        // drops that datagram; the unwinding of an ending thread goes on.
        try {
            NZCancelDeferral deferral;
            if (self->m_callback)
                self->m_callback(buf.get(), static_cast<unsigned int>(n), addr, port, self->m_user);
        } catch (abi::__forced_unwind &) {
            throw;
        } catch (...) {
        }
    }
}
