// Diagnostic lines that one call prints at most once each. A call that may repeat a
// diagnostic in a loop (a broadcast sent again and again while the network is down) holds
// one of these for its run and hands it to the ports it uses; a port without one prints
// every line, as a single write or read reports its own failure once anyway.
#ifndef QUORVANE_PORTS_NZPRINTONCE_H
#define QUORVANE_PORTS_NZPRINTONCE_H

#include <mutex>
#include <string>
#include <vector>

class NZPrintOnce {
public:
    NZPrintOnce() = default;
    NZPrintOnce(const NZPrintOnce &) = delete;
    NZPrintOnce &operator=(const NZPrintOnce &) = delete;

    // Prints the formatted line to standard output and flushes it, unless once is given
    // and has printed the same text before. Any thread.
    static void Print(NZPrintOnce *once, const char *format, ...) __attribute__((format(printf, 2, 3)));

private:
    // True the first time this text is offered.
    bool First(const char *line);

    std::mutex m_lock;
    std::vector<std::string> m_printed; // a handful of distinct lines
};

#endif
