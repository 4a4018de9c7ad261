// Local sockets on Windows (Winsock), behind small handles.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <array>
#include <string>

#include "platform/net.h"

namespace {

// Sockets stay in a fixed table, and callers hold the index of a slot as their handle. Keep enters
// a new socket, Of finds it again for each call, and NetClose empties the slot for reuse.
// NetListenLocal is what starts Winsock, so it comes before the rest.
constexpr int MAX_SOCKETS = 64;
std::array<SOCKET, MAX_SOCKETS> sockets = [] {
    std::array<SOCKET, MAX_SOCKETS> a;
    // Zeroed slots would not read as free: INVALID_SOCKET is the mark Keep looks for.
    a.fill(INVALID_SOCKET);
    return a;
}();

bool Started()
{
    // WSAStartup runs at the first call only; its result, failure included, stands for the rest of
    // the run.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

// Takes over the socket: the lowest free slot holds it, or, with all 64 taken, it is closed here
// so that it does not leak.
int Keep(SOCKET s)
{
    for (int i = 0; i < MAX_SOCKETS; ++i)
        if (sockets[size_t(i)] == INVALID_SOCKET) {
            sockets[size_t(i)] = s;
            return i;
        }
    closesocket(s);
    return -1;
}

// A handle out of range, -1 included, gives INVALID_SOCKET rather than a read outside the table.
SOCKET Of(int handle) { return handle >= 0 && handle < MAX_SOCKETS ? sockets[size_t(handle)] : INVALID_SOCKET; }

std::string Reason() { return "Winsock error " + std::to_string(WSAGetLastError()); }

}  // namespace

int NetListenLocal(int port, int* bound, std::string* why)
{
    if (!Started()) {
        *why = "Winsock does not start";
        return -1;
    }
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        *why = Reason();
        return -1;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(u_short(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof addr;
    if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, 16) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        *why = Reason();
        // Reason() comes first, since closesocket may change the last error.
        closesocket(s);
        return -1;
    }
    *bound = ntohs(addr.sin_port);
    const int handle = Keep(s);
    if (handle < 0) *why = "too many sockets";
    return handle;
}

int NetAccept(int listener)
{
    const SOCKET s = ::accept(Of(listener), nullptr, nullptr);
    return s == INVALID_SOCKET ? -1 : Keep(s);
}

long NetRead(int connection, void* buffer, size_t size, int timeout_ms)
{
    WSAPOLLFD p{Of(connection), POLLRDNORM, 0};
    const int ready = WSAPoll(&p, 1, timeout_ms);
    if (ready <= 0) return ready == 0 ? 0 : -1;
    const int n = ::recv(Of(connection), static_cast<char*>(buffer), int(size), 0);
    return n < 0 ? -1 : long(n);
}

bool NetWrite(int connection, const void* buffer, size_t size)
{
    const char* at = static_cast<const char*>(buffer);
    while (size > 0) {
        const int n = ::send(Of(connection), at, int(size), 0);
        if (n <= 0) return false;
        at += n;
        size -= size_t(n);
    }
    return true;
}

void NetClose(int handle)
{
    const SOCKET s = Of(handle);
    if (s == INVALID_SOCKET) return;
    closesocket(s);
    // Closing the same handle again does nothing until Keep gives the slot to another socket.
    sockets[size_t(handle)] = INVALID_SOCKET;
}
