// SPDX-FileCopyrightText: 2026 The greeter authors
// SPDX-License-Identifier: MIT

#include <pthread.h>

// The C headers: they need nothing of a C++ library, which a distribution
// may have built for another C library than the one linked (musl, say).
#include <stdio.h>
#include <string.h>

// C linkage because pthread_create takes a C function pointer. Not noexcept:
// glibc's pthread_exit unwinds this frame, and unwinding through a noexcept
// frame terminates the process.
extern "C" {
static void *routine(void * /*unused*/)
{
    // A failed write is deliberately not reported: the exit status stays 0.
    (void)printf("hello from thread\n");
    pthread_exit(nullptr);
    return nullptr; // Not reached; MinGW-w64 does not declare pthread_exit noreturn.
}
}

int main()
{
    pthread_t worker{};
    const int error = pthread_create(&worker, nullptr, routine, nullptr);
    if (error != 0) {
        // No other thread exists here, so strerror's shared buffer is safe.
        const char *reason = strerror(error); // NOLINT(concurrency-mt-unsafe)
        (void)fprintf(stderr, "greeter: cannot start the worker thread: %s\n", reason);
        return 1;
    }
    (void)pthread_join(worker, nullptr);
    return 0;
}
