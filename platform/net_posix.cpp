// Local sockets on POSIX systems.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/net.h"

// Handles here are the system's own file descriptors, so nothing is kept between calls.
// NetListenLocal makes the listener, NetAccept waits on it for connections, NetRead and NetWrite
// move their bytes, and NetClose gives back either kind.
int NetListenLocal(int port, int* bound, std::string* why)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *why = std::strerror(errno);
        return -1;
    }
    // Lets the port be bound again while connections of an earlier run linger in TIME_WAIT.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The chain stops at the first failure, leaving errno for the message.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        *why = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    *bound = ntohs(addr.sin_port);
    return fd;
}

int NetAccept(int listener)
{
    for (;;) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        // A signal that interrupts the wait is no failure: wait again.
        if (fd >= 0 || errno != EINTR) return fd;
    }
}

long NetRead(int connection, void* buffer, size_t size, int timeout_ms)
{
    pollfd p{connection, POLLIN, 0};
    const int ready = ::poll(&p, 1, timeout_ms);
    if (ready <= 0) return ready == 0 ? 0 : -1;
    const ssize_t n = ::recv(connection, buffer, size, 0);
    return n < 0 ? -1 : long(n);
}

bool NetWrite(int connection, const void* buffer, size_t size)
{
    const char* at = static_cast<const char*>(buffer);
    while (size > 0) {
        // Without MSG_NOSIGNAL a closed peer would raise SIGPIPE, whose default action ends the
        // process.
        const ssize_t n = ::send(connection, at, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // A send may take only part: of 1000 bytes with 600 taken, the next turn sends the last
        // 400.
        at += n;
        size -= size_t(n);
    }
    return true;
}

void NetClose(int handle)
{
    if (handle >= 0) ::close(handle);
}
