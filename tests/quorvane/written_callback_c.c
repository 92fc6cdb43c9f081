/* A PortWritten callback as a C program may build it: without unwind tables (the build
 * gives this file -fno-asynchronous-unwind-tables -fno-unwind-tables), so a thread cancel
 * acting inside it could not unwind its frame. It sleeps in steps that are cancellation
 * points and counts itself running meanwhile. */
#include <unistd.h>

#include "quorvane/quorvane.h"

volatile int quorvane_test_c_written_running = 0;

void QuorvaneTestCWrittenSleeps(CP_Handle handle, const unsigned char *data, unsigned int count,
                                void *private_data)
{
    int i;
    (void)handle;
    (void)data;
    (void)count;
    (void)private_data;
    __atomic_add_fetch(&quorvane_test_c_written_running, 1, __ATOMIC_SEQ_CST);
    for (i = 0; i < 300; ++i)
        usleep(1000);
    __atomic_sub_fetch(&quorvane_test_c_written_running, 1, __ATOMIC_SEQ_CST);
}
