// The PC's side of the socket tests: a plain Linux TCP client (kept apart from the board's errno numbers).
#include "host_peer.h"
#include <arpa/inet.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

int host_test_connect(const uint8_t ip[4], uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in in;
    memset(&in, 0, sizeof in);
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
    memcpy(&in.sin_addr, ip, 4);
    if (fd < 0 || connect(fd, (struct sockaddr *)&in, sizeof in) != 0) {
        return -1;
    }
    return fd;
}

int host_test_send(int fd, const char *text) {
    return (int)send(fd, text, strlen(text), MSG_NOSIGNAL);
}

int host_test_receive(int fd, char *buf, int len) {
    return (int)recv(fd, buf, (size_t)len, 0);
}

void host_test_close(int fd) {
    close(fd);
}
