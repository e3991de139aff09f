// Opens connections to 127.0.0.1:<port> and sends the same request on each, over and over, for
// the given seconds, never reading a reply (a client that pipelines and never reads).
// Usage: lan_flood <port> <connections> <seconds> <request text, \r\n written as such>
// Prints "sent <requests>" at the end.
#include <arpa/inet.h>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: lan_flood <port> <connections> <seconds> <request>\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const int connections = std::atoi(argv[2]);
    const int seconds = std::atoi(argv[3]);
    std::string request;
    for (const char* p = argv[4]; *p; ++p) {
        if (p[0] == '\\' && p[1] == 'r') { request += '\r'; ++p; }
        else if (p[0] == '\\' && p[1] == 'n') { request += '\n'; ++p; }
        else request += *p;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

    std::vector<pollfd> fds;
    std::vector<size_t> offsets;  // how much of the current request each connection has sent
    for (int i = 0; i < connections; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // A small receive buffer: the replies pile up on the server's side.
        const int small = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            std::perror("lan_flood: connect");
            return 1;
        }
        fds.push_back({fd, POLLOUT, 0});
        offsets.push_back(0);
    }
    long sent = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (::poll(fds.data(), fds.size(), 100) < 0)
            break;
        for (size_t i = 0; i < fds.size(); ++i) {
            pollfd& p = fds[i];
            if (p.fd < 0 || !(p.revents & (POLLOUT | POLLERR | POLLHUP)))
                continue;
            const ssize_t n = ::send(p.fd, request.data() + offsets[i], request.size() - offsets[i], MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0) {
                offsets[i] += size_t(n);
                if (offsets[i] == request.size()) {
                    offsets[i] = 0;
                    ++sent;
                }
            } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                ::close(p.fd);
                p.fd = -1;
            }
        }
        // One request per connection per millisecond at most.
        ::usleep(1000);
    }
    int open = 0;
    for (const pollfd& p : fds)
        if (p.fd >= 0) {
            ++open;
            ::close(p.fd);
        }
    std::printf("sent %ld open %d\n", sent, open);
    return 0;
}
