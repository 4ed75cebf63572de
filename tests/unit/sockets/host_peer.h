// A TCP client on the PC for the socket tests (host sockets, host errno).
#pragma once
#include <stdint.h>

// A connected descriptor, or -1.
int host_test_connect(const uint8_t ip[4], uint16_t port);
int host_test_send(int fd, const char *text);
int host_test_receive(int fd, char *buf, int len);
void host_test_close(int fd);
