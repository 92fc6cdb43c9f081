/*
 * Creates network namespaces for a test by running the ip command, and runs test code on threads
 * that have joined one of them. The constructor removes namespaces left by dead processes, adds
 * its own named from the pid and a per-process counter, sets up loopback or a veth pair, then
 * proves a thread can enter and, with a peer, that the link carries a datagram. Any failing step
 * leaves Ok() false with a reason. Start moves only its new thread with setns, so the caller's
 * namespace stays as it was; the destructor deletes each name that was created.
 */
#include "support/TestNetns.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/UdpPeer.h"

extern char **environ;

namespace quorvane_test {

namespace {

const char kPrefix[] = "qvtest_";
const unsigned short kProbePort = 39999;

// Runs "ip <args>" quietly; true on exit status 0.
bool ip(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>("ip"));
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Output is discarded only in the child; posix_spawnp searches PATH, so a missing ip command
    // makes the spawn fail and the call return false.
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int rc = posix_spawnp(&pid, "ip", &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0)
        return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Namespaces left by test runs that died before cleaning up.
void removeStale()
{
    DIR *d = opendir("/run/netns");
    if (!d)
        return;
    std::vector<std::string> stale;
    // A name like qvtest_4242_0_a yields pid 4242 (strtol stops at the underscore); it is deleted
    // only when kill reports ESRCH, so namespaces of live processes and of this one stay. Names
    // are collected first and deleted after closedir, so the directory is not changed while read.
    while (struct dirent *e = readdir(d)) {
        if (strncmp(e->d_name, kPrefix, sizeof(kPrefix) - 1) != 0)
            continue;
        const long pid = strtol(e->d_name + sizeof(kPrefix) - 1, nullptr, 10);
        if (pid > 0 && pid != getpid() && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            stale.push_back(e->d_name);
    }
    closedir(d);
    for (const std::string &name : stale)
        ip({"netns", "del", name});
}

bool enter(const std::string &name)
{
    const std::string path = "/run/netns/" + name;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // setns changes the network namespace of the calling thread only; the descriptor is closed
    // either way.
    const bool ok = setns(fd, CLONE_NEWNET) == 0;
    close(fd);
    return ok;
}

} // namespace

TestNetns::TestNetns(bool withPeer) : m_ok(false), m_withPeer(withPeer)
{
    // Gives every object in this process a distinct n, so two alive at once never share namespace
    // or interface names.
    static std::atomic<int> serial(0);
    if (geteuid() != 0) {
        m_reason = "network namespaces need root; broadcast test skipped";
        return;
    }
    removeStale();
    const int n = serial.fetch_add(1);
    const std::string tag = std::to_string(getpid()) + "_" + std::to_string(n);
    m_local = kPrefix + tag + "_a";
    m_peer = kPrefix + tag + "_b";
    if (!ip({"netns", "add", m_local})) {
        m_reason = "cannot create a network namespace (ip netns add failed); broadcast test skipped";
        // Cleared so the destructor does not delete a namespace that was never made; on later
        // failures the names stay set and the destructor removes them.
        m_local.clear();
        return;
    }
    if (!ip({"-n", m_local, "link", "set", "lo", "up"})) {
        m_reason = "cannot bring up loopback in the test namespace; broadcast test skipped";
        return;
    }
    if (!withPeer) {
        // Limited broadcasts go out through loopback and stay in the namespace.
        if (!ip({"-n", m_local, "route", "add", "broadcast", "255.255.255.255", "dev", "lo", "table", "local"})) {
            m_reason = "cannot add the loopback broadcast route in the test namespace; broadcast test skipped";
            return;
        }
    } else {
        // Keeps interface names short by using the last five pid digits and n mod 100: pid 123456
        // with n 3 gives qa23456x3 and qb23456x3.
        const std::string id = std::to_string(getpid() % 100000) + "x" + std::to_string(n % 100);
        m_vethA = "qa" + id;
        const std::string &vethA = m_vethA;
        const std::string vethB = "qb" + id;
        if (!ip({"netns", "add", m_peer})) {
            m_peer.clear();
            m_reason = "cannot create the peer network namespace; broadcast test skipped";
            return;
        }
        // The chain stops at the first failing command; the veth is created here and its ends go
        // straight into the two namespaces.
        const bool ok = ip({"-n", m_peer, "link", "set", "lo", "up"}) &&
                        ip({"link", "add", vethA, "netns", m_local, "type", "veth", "peer", "name", vethB,
                            "netns", m_peer}) &&
                        ip({"-n", m_local, "addr", "add", std::string(LocalAddress()) + "/24", "dev", vethA}) &&
                        ip({"-n", m_peer, "addr", "add", std::string(PeerAddress()) + "/24", "dev", vethB}) &&
                        ip({"-n", m_local, "link", "set", vethA, "up"}) &&
                        ip({"-n", m_peer, "link", "set", vethB, "up"}) &&
                        ip({"-n", m_local, "route", "add", "default", "dev", vethA});
        if (!ok) {
            m_reason = "cannot set up the veth pair between test namespaces; broadcast test skipped";
            return;
        }
    }
    // Set before Run because Start refuses to enter while m_ok is false; the empty function only
    // checks that setns works.
    m_ok = true;
    if (!Run(false, [] {})) {
        m_ok = false;
        m_reason = "cannot enter the test network namespace (setns failed); broadcast test skipped";
        return;
    }
    if (withPeer && !linkCarries()) {
        m_ok = false;
        m_reason = "the veth pair between test namespaces carries no traffic; broadcast test skipped";
    }
}

// A fresh veth pair may drop the first datagrams until both ends are up: probe it.
bool TestNetns::linkCarries()
{
    // listening is 0 until the peer has tried to bind, 1 once bound and -1 if binding failed; the
    // sender waits for it so no probe goes out before a receiver exists, then sends up to 250
    // probes 20 ms apart, about the receiver's 5000 ms wait, stopping once one arrives.
    std::atomic<bool> got(false);
    std::atomic<int> listening(0);
    std::thread peer = Start(true, [&] {
        UdpPeer sock(PeerAddress(), kProbePort);
        if (!sock.Ok()) {
            listening = -1;
            return;
        }
        listening = 1;
        Datagram d;
        got = sock.Receive(d, 5000);
    });
    std::thread local = Start(false, [&] {
        while (listening.load() == 0)
            usleep(1000);
        UdpPeer sock("0.0.0.0", 0);
        const std::vector<unsigned char> probe = {'p', 'r', 'o', 'b', 'e'};
        for (int i = 0; sock.Ok() && listening.load() > 0 && i < 250 && !got.load(); ++i) {
            sock.SendTo(probe, PeerAddress(), kProbePort);
            usleep(20000);
        }
    });
    local.join();
    peer.join();
    return got.load();
}

bool TestNetns::SetRoutes(bool present)
{
    if (!m_ok)
        return false;
    if (!m_withPeer)
        return ip({"-n", m_local, "route", present ? "replace" : "del", "broadcast", "255.255.255.255", "dev", "lo",
                   "table", "local"});
    if (!present)
        return ip({"-n", m_local, "route", "flush", "dev", m_vethA});
    return ip({"-n", m_local, "route", "replace", "10.77.0.0/24", "dev", m_vethA, "src", LocalAddress()}) &&
           ip({"-n", m_local, "route", "replace", "default", "dev", m_vethA});
}

TestNetns::~TestNetns()
{
    // Deleting a namespace also removes the veth end inside it.
    if (!m_peer.empty())
        ip({"netns", "del", m_peer});
    if (!m_local.empty())
        ip({"netns", "del", m_local});
}

std::thread TestNetns::Start(bool inPeer, std::function<void()> fn, bool *entered)
{
    if (entered)
        *entered = false;
    // name, usable and fn are copied into the thread, so it does not depend on the caller's
    // locals; entered must outlive the thread.
    const std::string name = inPeer ? m_peer : m_local;
    const bool usable = m_ok && !name.empty() && (!inPeer || m_withPeer);
    return std::thread([name, usable, fn, entered] {
        if (!usable || !enter(name))
            return;
        if (entered)
            *entered = true;
        fn();
    });
}

// Returns whether the thread entered the namespace, which is exactly whether fn ran.
bool TestNetns::Run(bool inPeer, std::function<void()> fn)
{
    bool entered = false;
    std::thread t = Start(inPeer, fn, &entered);
    t.join();
    return entered;
}

} // namespace quorvane_test
