/*
 * Sends one configuration command as a UDP datagram, repeated every interval, until a matching
 * reply arrives or the total time runs out. Each command class fills m_packet from a byte template
 * and text arguments, and gives the base its packet length and reply rule. Run opens the socket,
 * starts a receive thread, then loops sending and waiting. The thread checks each datagram's
 * header against m_packet and then the class's rule, and sets m_done on a match, which both Run's
 * loops and the thread's own loop read. Start and exit counters let Run wait until the thread is
 * running and until it has ended before the socket closes.
 */
#include "ports/NZIOUDPConfig.h"

#include <cstring>

#include "ports/NZHexStringUtils.h"
#include "ports/NZIOUdpBroadcastHandler.h"
#include "ports/NZUtils.h"

namespace {

const unsigned char kSetAddressTemplate[NZIOUDPConfigIP::PacketLength] = {
    'E', 'P', 'S', 'O', 'N', 'S', 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x15, 0x01, 0x64, 0xEB, 0x8C,
    0x2A, 0x2A, 0xAC, 0x00, 0x0C, 0xC0, 0xA8, 0x0A, 0xD0, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00};

const unsigned char kSetNameHeader[20] = {'E', 'P', 'S', 'O', 'N', 'S', 0x03, 0x00, 0x00, 0x00,
                                          0x00, 0x00, 0x00, 0x86, 0x64, 0xEB, 0x8C, 0x2A, 0x2A, 0xAC};

const unsigned char kConfirmTemplate[NZIOUDPConfigConfirm::PacketLength] = {
    'E', 'P', 'S', 'O', 'N', 'S', 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
    0x0B, 0x64, 0xEB, 0x8C, 0x2A, 0x2C, 0xAC, 0x01, 0x00, 0x12, 0x00, 0x00};

// Replies are checked over their first 14 bytes: a six-byte tag, four bytes echoed from the sent
// packet at 6..9, and a big-endian count at 10..13 of the bytes that follow the header.
const unsigned int kHeaderLength = 14;
const unsigned int kReceiveBuffer = 256;

// Example: the bytes 00 00 00 17 give 23, the rest length a set-address reply must declare.
uint32_t readBigEndian32(const unsigned char *p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

} // namespace

NZIOUDPConfigCommand::NZIOUDPConfigCommand(unsigned int packetLength, ReplyRule rule)
    : m_startRequests(0), m_threadsStarted(0), m_threadsExited(0), m_stop(false), m_done(false),
      m_packetLength(packetLength), m_rule(rule)
{
    // The receive thread compares every reply against m_packet, so it stays zero until a command's
    // BuildPacket fills it.
    memset(m_packet, 0, sizeof(m_packet));
}

NZIOUDPConfigCommand::~NZIOUDPConfigCommand()
{
    // Run closes the port itself; this only covers an object dropped half-way.
    StopReadThread();
    // The close comes only after StopReadThread has waited for every thread, so no receive runs on
    // a closed descriptor.
    m_port.Close();
}

bool NZIOUDPConfigCommand::ReplyHeaderMatches(const unsigned char *sent, const unsigned char *reply,
                                              unsigned int length)
{
    // Length is tested first, so the comparisons never read past a datagram shorter than the
    // header.
    return length >= kHeaderLength && memcmp(reply, "EPSONs", 6) == 0 && memcmp(reply + 6, sent + 6, 4) == 0;
}

// On top of the header check, the declared rest length must equal restLength and the datagram must
// be exactly restLength + 14 bytes long; then the six bytes at macOffset must equal the sent ones.
// Example: a set-name reply must declare 134 and be 148 bytes long.
bool NZIOUDPConfigCommand::ReplyMatches(const unsigned char *sent, const unsigned char *reply, unsigned int length,
                                        unsigned int restLength, unsigned int macOffset)
{
    if (!sent || !reply || !ReplyHeaderMatches(sent, reply, length))
        return false;
    return readBigEndian32(reply + 10) == restLength && length == restLength + kHeaderLength &&
           memcmp(reply + macOffset, sent + macOffset, 6) == 0;
}

void NZIOUDPConfigCommand::StartReadThread()
{
    // target is this start's number; the wait below ends once that many threads have counted
    // themselves started, so sending begins only after the receiver runs.
    const unsigned int target = m_startRequests.fetch_add(1) + 1;
    m_stop = false;
    if (!NZIOThread::StartThread(&NZIOUDPConfigCommand::staticReadThreadFunc, this)) {
        // Counted as started and ended so no wait hangs; no reply can be recognised.
        m_threadsStarted.fetch_add(1);
        m_threadsExited.fetch_add(1);
    }
    while (m_threadsStarted.load() < target)
        NZIOSleep::SleepMs(1);
}

void NZIOUDPConfigCommand::StopReadThread()
{
    m_stop = true;
    // The wake shuts the socket down, so a blocked receive returns at once instead of waiting out
    // its time-out.
    if (m_threadsExited.load() != m_startRequests.load())
        NZIOUdp_WakeReceiver(m_port);
    // Exits reach the start requests once every thread started so far has returned, counting one
    // that never started.
    while (m_threadsExited.load() != m_startRequests.load())
        NZIOSleep::SleepMs(1);
}

void NZIOUDPConfigCommand::staticReadThreadFunc(void *command)
{
    static_cast<NZIOUDPConfigCommand *>(command)->readThreadFunc();
}

void NZIOUDPConfigCommand::readThreadFunc()
{
    m_threadsStarted.fetch_add(1);
    unsigned char buf[kReceiveBuffer];
    while (m_port.IsOpened() && !m_stop.load()) {
        const int n = m_port.socket_recvfrom(buf, sizeof(buf), nullptr, nullptr);
        // Errors, time-outs (n <= 0), datagrams shorter than the header and replies to another
        // packet are skipped; the 1 ms sleep keeps a failing socket from spinning.
        if (n < static_cast<int>(kHeaderLength) ||
            !ReplyHeaderMatches(m_packet, buf, static_cast<unsigned int>(n))) {
            NZIOSleep::SleepMs(1);
            continue;
        }
        // m_rule is the command's IsReply, passed in at construction.
        if (m_rule(m_packet, buf, static_cast<unsigned int>(n))) {
            m_done = true;
            break;
        }
    }
    m_threadsExited.fetch_add(1);
}

bool NZIOUDPConfigCommand::Run(const char *localIp, unsigned short localPort, const char *destIp,
                               unsigned short destPort, unsigned int intervalMs, unsigned int totalMs)
{
    // A failed open returns false with no thread started.
    if (!m_port.OpenNonThreadA(localIp, localPort, destIp, destPort))
        return false;
    m_port.setsockopt_reuseaddr(true);
    m_port.setsockopt_broadcast(true);
    // The receive time-out equals the send interval, which bounds how long a receive blocks when
    // nothing arrives and no wake comes.
    m_port.setsockopt_rcvtimeo(intervalMs);
    NZPrintOnce printOnce; // each diagnostic line once a run
    m_port.SetPrintOnce(&printOnce);
    StartReadThread();

    // Every wait, the interval's and the send's, ends when the total time is up.
    const int64_t start = NZUtils_MonotonicMs();
    const int64_t total = static_cast<int64_t>(totalMs);
    for (;;) {
        const int64_t elapsed = NZUtils_MonotonicMs() - start;
        if (elapsed > total)
            break;
        if (m_done.load() || !m_port.IsOpened())
            break;
        // Writes wait for room within what is left of the total (at least 1 ms).
        const unsigned int sendLimit = static_cast<unsigned int>(total - elapsed > 0 ? total - elapsed : 1);
        const int sent = m_port.Write(m_packet, m_packetLength, sendLimit);
        // A short or failed send ends the run, which then returns m_done as it stands.
        if (sent < 0 || static_cast<unsigned int>(sent) < m_packetLength)
            break;
        const int64_t sentAt = NZUtils_MonotonicMs();
        // Waits out the interval in 1 ms steps, leaving early on a reply, a closed port or the end
        // of the total. Example: an interval of 500 ms and a total of 3000 ms send about six
        // packets.
        for (;;) {
            const int64_t now = NZUtils_MonotonicMs();
            if (now - sentAt > static_cast<int64_t>(intervalMs) || now - start > total)
                break;
            if (m_done.load() || !m_port.IsOpened())
                break;
            NZIOSleep::SleepMs(1);
        }
    }

    // The receive thread ends before its socket closes.
    StopReadThread();
    m_port.Close();
    m_port.SetPrintOnce(nullptr);
    // Read after every thread has ended, so the result cannot change after the return.
    return m_done.load();
}

// ---- Set address -------------------------------------------------------------------

NZIOUDPConfigIP::NZIOUDPConfigIP() : NZIOUDPConfigCommand(PacketLength, &NZIOUDPConfigIP::IsReply) {}

bool NZIOUDPConfigIP::BuildPacket(unsigned char *out, const char *mac, int mode, const char *ip,
                                  const char *netmask, const char *gateway)
{
    if (!out)
        return false;
    // The template is copied whole, and then its fields are overwritten: six bytes from the MAC
    // text at 15, two mode bytes at 21..22, and three four-byte addresses at 23, 27 and 31.
    memcpy(out, kSetAddressTemplate, PacketLength);
    bool ok = NZHexStringUtils::mac_string_to_bytes_a(mac, out + 15);
    out[21] = mode != 0 ? 0x00 : 0x80;
    out[22] = mode != 0 ? 0x0C : 0x08;
    // Each conversion runs even after an earlier one failed; ok ends false if any of them failed.
    ok = NZHexStringUtils::ip_string_to_bytes_a(ip, out + 23) && ok;
    ok = NZHexStringUtils::ip_string_to_bytes_a(netmask, out + 27) && ok;
    ok = NZHexStringUtils::ip_string_to_bytes_a(gateway, out + 31) && ok;
    return ok;
}

bool NZIOUDPConfigIP::IsReply(const unsigned char *sent, const unsigned char *reply, unsigned int length)
{
    // A set-address reply declares 23 bytes after the header (37 bytes in all) and echoes bytes
    // 15..20.
    return ReplyMatches(sent, reply, length, 23, 15);
}

bool NZIOUDPConfigIP::NZIOUDPConfigIP_ConfigIP(const char *localIp, unsigned short localPort, const char *destIp,
                                               unsigned short destPort, const char *mac, int mode,
                                               const char *ip, const char *netmask, const char *gateway,
                                               unsigned int intervalMs, unsigned int totalMs)
{
    // Run returns m_done, so a previous run's success must not carry over into this call.
    m_done = false;
    // A text that does not convert would send template bytes: another printer's MAC or
    // an address nobody asked for. Nothing is sent then.
    if (!BuildPacket(m_packet, mac, mode, ip, netmask, gateway))
        return false;
    return Run(localIp, localPort, destIp, destPort, intervalMs, totalMs);
}

// ---- Set name ----------------------------------------------------------------------

NZIOUDPConfigName::NZIOUDPConfigName() : NZIOUDPConfigCommand(PacketLength, &NZIOUDPConfigName::IsReply) {}

bool NZIOUDPConfigName::BuildPacket(unsigned char *out, const char *mac, const char *name)
{
    if (!out)
        return false;
    // Zeroing first leaves the name, which is copied without its terminator, followed by zero
    // bytes.
    memset(out, 0, PacketLength);
    memcpy(out, kSetNameHeader, sizeof(kSetNameHeader));
    // The MAC bytes overwrite bytes 14..19 of the 20-byte header just copied.
    const bool ok = NZHexStringUtils::mac_string_to_bytes_a(mac, out + 14);
    // A null name fails after the MAC is written; the caller then sends nothing.
    if (!name)
        return false;
    size_t n = strlen(name);
    // Long names are cut to 127 bytes. Example: a 200-byte name fills bytes 20..146.
    if (n > 127)
        n = 127;
    memcpy(out + 20, name, n);
    return ok;
}

bool NZIOUDPConfigName::IsReply(const unsigned char *sent, const unsigned char *reply, unsigned int length)
{
    // A set-name reply declares 134 bytes after the header and echoes bytes 14..19.
    return ReplyMatches(sent, reply, length, 134, 14);
}

bool NZIOUDPConfigName::NZIOUDPConfigName_ConfigName(const char *localIp, unsigned short localPort,
                                                     const char *destIp, unsigned short destPort, const char *mac,
                                                     const char *name, unsigned int intervalMs, unsigned int totalMs)
{
    m_done = false;
    if (!BuildPacket(m_packet, mac, name))
        return false;
    return Run(localIp, localPort, destIp, destPort, intervalMs, totalMs);
}

// ---- Confirm -----------------------------------------------------------------------

NZIOUDPConfigConfirm::NZIOUDPConfigConfirm() : NZIOUDPConfigCommand(PacketLength, &NZIOUDPConfigConfirm::IsReply)
{
}

bool NZIOUDPConfigConfirm::BuildPacket(unsigned char *out, const char *mac)
{
    if (!out)
        return false;
    memcpy(out, kConfirmTemplate, PacketLength);
    // Only the six bytes at 14 change from the template; the result is that of the MAC conversion
    // alone.
    return NZHexStringUtils::mac_string_to_bytes_a(mac, out + 14);
}

bool NZIOUDPConfigConfirm::IsReply(const unsigned char *sent, const unsigned char *reply, unsigned int length)
{
    // A confirm reply declares 11 bytes after the header (25 bytes in all) and echoes bytes
    // 14..19.
    return ReplyMatches(sent, reply, length, 11, 14);
}

bool NZIOUDPConfigConfirm::NZIOUDPConfigConfirm_ConfigConfirm(const char *localIp, unsigned short localPort,
                                                              const char *destIp, unsigned short destPort,
                                                              const char *mac, unsigned int intervalMs,
                                                              unsigned int totalMs)
{
    m_done = false;
    if (!BuildPacket(m_packet, mac))
        return false;
    return Run(localIp, localPort, destIp, destPort, intervalMs, totalMs);
}
