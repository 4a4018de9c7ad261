// A listening socket on the local machine only and its connections, for the
// tool kit's look at a web site in the browser (vusk-tool web --serve). One
// implementation per system (net_posix.cpp, net_win.cpp); handles are small
// numbers, -1 for none.
#pragma once
#include <cstddef>
#include <string>

// Listens on 127.0.0.1 at `port` (0: a free port the system picks). Returns
// the handle and the port in *bound, or -1 with the system's reason in *why.
int NetListenLocal(int port, int* bound, std::string* why);

// Waits for the next connection to the listener; its handle, or -1 when the
// listener failed.
int NetAccept(int listener);

// Reads what has arrived, at most `size` bytes, waiting at most `timeout_ms`
// for the first of them. The number read; 0 when the other side closed or
// nothing came in time; -1 on an error.
long NetRead(int connection, void* buffer, size_t size, int timeout_ms);

// Sends all `size` bytes; false when the connection broke.
bool NetWrite(int connection, const void* buffer, size_t size);

// Closes a listener or a connection.
void NetClose(int handle);
