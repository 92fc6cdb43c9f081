/*
 * Prints formatted diagnostic lines, skipping any text that the given NZPrintOnce has printed
 * before; a line is cut to 511 bytes before it is compared.
 */
#include "ports/NZPrintOnce.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

bool NZPrintOnce::First(const char *line)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Comparison is by whole text, so a number that changes between calls makes a new line.
    if (std::find(m_printed.begin(), m_printed.end(), line) != m_printed.end())
        return false;
    m_printed.emplace_back(line);
    return true;
}

void NZPrintOnce::Print(NZPrintOnce *once, const char *format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    if (once && !once->First(line))
        return;
    fputs(line, stdout);
    fflush(stdout);
}
