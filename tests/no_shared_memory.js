// SPDX-FileCopyrightText: 2026 The greeter authors
// SPDX-License-Identifier: MIT

// A runtime without shared memory, as a page that is not cross-origin
// isolated has: no worker can share the program's memory, so pthread_create
// fails with EAGAIN.
delete globalThis.SharedArrayBuffer;
