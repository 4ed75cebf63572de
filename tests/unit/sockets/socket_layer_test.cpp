// The stack's sockets without Python: the descriptor table (from descriptor 0, seven entries, none reused
// while open), the board's addressing rules, poll of descriptors that are not open, the stand-in resolver's
// answers and errors, and the socket layer's wake-up for the web workflow on the virtual clock.
#include <gtest/gtest.h>
#include <atomic>
#include <functional>
#include <string.h>
#include "platform/errno_codes.h"
#include "platform/net/net_if.h"
#include "platform/net/socket.h"
#include "platform/sim_clock.h"
#include "shared-bindings/socketpool/Socket.h"
#include "supervisor/shared/workflow.h"
#include "unit/sockets/host_peer.h"

// The web workflow's face, counted.
static std::atomic<int> workflow_requests{0};
// Replaces the wake-up call of the web workflow with a bare count, which PollResume reads to tell
// how often the socket layer asked for service. The counter is atomic, so a call arriving on
// another thread is still counted correctly.
void supervisor_workflow_request_background(void) {
    workflow_requests++;
}

namespace {

// Builds the generic address record that the socket calls take from an IPv4 address and a port in
// host order. The whole record is zeroed first because the copy at the end writes only as many
// bytes as the IPv4 form has.
struct net_sockaddr address(uint32_t ip, uint16_t port) {
    struct net_sockaddr record;
    memset(&record, 0, sizeof record);
    // The port is swapped by hand into network order. For 8080, which is 0x1f90, the shifts give
    // 0x1f901f, and the cast cuts that to 0x901f. Without the cast the bits above 16 would not fit
    // the field.
    struct net_sockaddr_in in = {NET_AF_INET, (uint16_t)(port >> 8 | port << 8), net_in_addr_from_u32(ip)};
    memcpy(&record, &in, sizeof in);
    return record;
}

// The tests of this fixture name descriptors by number, so each must start with an empty table and
// no network address. TearDown restores both, and join gives the board an address for the tests
// that need one.
class SocketLayer : public ::testing::Test {
  protected:
    // Sweeps the whole table instead of tracking what a test opened, so a test that stops at a
    // failed ASSERT leaves nothing behind either. Entries that are not open just return -1, which
    // is ignored.
    void TearDown() override {
        for (int fd = 0; fd < ZSOCK_MAX_SOCKETS; fd++) {
            zsock_close(fd);
        }
        net_if_ipv4_clear(net_if_get_wifi_sta());
    }
    void join(uint32_t ip) {
        net_if_up(net_if_get_wifi_sta());
        net_if_ipv4_set(net_if_get_wifi_sta(), net_in_addr_from_u32(ip), net_in_addr_from_u32(0xffffff00),
                        net_in_addr_from_u32((ip & 0xffffff00) | 1));
    }
};

TEST_F(SocketLayer, SevenDescriptorsFromZeroThenTheTableIsFull) {
    // Even entries are datagram sockets and odd ones streams, which shows that both kinds draw on
    // one table and one numbering.
    for (int want = 0; want < ZSOCK_MAX_SOCKETS; want++) {
        EXPECT_EQ(zsock_socket(NET_AF_INET, want % 2 ? NET_SOCK_STREAM : NET_SOCK_DGRAM, 0), want);
    }
    // Cleared so that the ENFILE below can only come from the refused call.
    errno = 0;
    EXPECT_EQ(zsock_socket(NET_AF_INET, NET_SOCK_STREAM, 0), -1);
    EXPECT_EQ(errno, ENFILE);
    EXPECT_EQ(zsock_close(3), 0);
    EXPECT_EQ(zsock_close(3), -1) << "closed already";
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(zsock_socket(NET_AF_INET, NET_SOCK_DGRAM, 0), 3) << "the lowest free entry";
}

TEST_F(SocketLayer, BadDescriptorsFamiliesAndTypesAreRefused) {
    // The calls are wrapped in lambdas so that each runs inside the loop, right after errno is
    // cleared. This test opens no socket, so descriptors 0 and 5 are within the table but free,
    // while -1 and ZSOCK_MAX_SOCKETS lie just outside it.
    struct {
        const char *what;
        std::function<int()> call;
        int err;
    } cases[] = {
        {"close(-1)", [] { return zsock_close(-1); }, EBADF},
        {"close past the table", [] { return zsock_close(ZSOCK_MAX_SOCKETS); }, EBADF},
        {"send on a free entry", [] { return (int)zsock_send(0, "x", 1, 0); }, EBADF},
        {"fcntl on a free entry", [] { return zsock_fcntl(5, ZVFS_F_SETFL, ZVFS_O_NONBLOCK); }, EBADF},
        {"IPv6", [] { return zsock_socket(NET_AF_INET6, NET_SOCK_STREAM, 0); }, EAFNOSUPPORT},
        {"type 7", [] { return zsock_socket(NET_AF_INET, 7, 0); }, EPROTOTYPE},
    };
    for (auto &c : cases) {
        errno = 0;
        EXPECT_EQ(c.call(), -1) << c.what;
        EXPECT_EQ(errno, c.err) << c.what;
    }
}

TEST_F(SocketLayer, AddressesFollowTheBoardsNetwork) {
    // One datagram socket is taken through three states in order: no network, joined, and network
    // lost. The refused binds must leave it unbound, or the later bind that is expected to succeed
    // could not.
    int fd = zsock_socket(NET_AF_INET, NET_SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    struct net_sockaddr any = address(0, 0);
    EXPECT_EQ(zsock_bind(fd, &any, sizeof any), -1) << "no address before the board joins a network";
    EXPECT_EQ(errno, EADDRNOTAVAIL);
    struct net_sockaddr pc = address(0x7f000001, 9);
    EXPECT_EQ(zsock_sendto(fd, "x", 1, 0, &pc, sizeof pc), -1);
    EXPECT_EQ(errno, ENETUNREACH);

    join(0x7f00c802);  // 127.0.200.2
    struct net_sockaddr foreign = address(0x0a000001, 0);
    EXPECT_EQ(zsock_bind(fd, &foreign, sizeof foreign), -1);
    EXPECT_EQ(errno, EADDRNOTAVAIL);
    struct net_sockaddr outside = address(0x08080808, 53);
    EXPECT_EQ(zsock_sendto(fd, "x", 1, 0, &outside, sizeof outside), -1) << "only 127.0.0.0/8 is reachable";
    EXPECT_EQ(errno, ENETUNREACH);
    ASSERT_EQ(zsock_bind(fd, &any, sizeof any), 0);
    struct net_sockaddr local;
    net_socklen_t len = sizeof local;
    ASSERT_EQ(zsock_getsockname(fd, &local, &len), 0);
    struct net_sockaddr_in in;
    memcpy(&in, &local, sizeof in);
    EXPECT_EQ(net_in_addr_to_u32(&in.sin_addr), 0x7f00c802u) << "any means the board's own address";
    // Port 0 was requested, so a nonzero value here means that bind picked one. Zero is the same
    // in either byte order, hence no swap.
    EXPECT_NE(in.sin_port, 0);

    net_if_ipv4_clear(net_if_get_wifi_sta());
    char byte;
    // The flag keeps the test from hanging if the loss of the address were not reported, as no
    // datagram is ever sent to this socket.
    EXPECT_EQ(zsock_recvfrom(fd, &byte, 1, ZSOCK_MSG_DONTWAIT, nullptr, nullptr), -1);
    EXPECT_EQ(errno, ENETDOWN) << "the socket's address went with the network";
}

TEST_F(SocketLayer, PollMarksDescriptorsThatAreNotOpen) {
    int fd = zsock_socket(NET_AF_INET, NET_SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    // The three entries are an open socket with nothing to read, a number inside the table that is
    // not open, and a negative one. The result counts entries with a nonzero revents, so it is 1,
    // for the middle entry. A timeout of -1 would otherwise wait without limit.
    struct zsock_pollfd fds[3] = {{fd, ZSOCK_POLLIN, 0}, {6, ZSOCK_POLLIN, 0}, {-1, ZSOCK_POLLIN, 0}};
    EXPECT_EQ(zvfs_poll(fds, 3, -1), 1) << "answers at once, not waiting for ever";
    EXPECT_EQ(fds[0].revents, 0);
    EXPECT_EQ(fds[1].revents, ZSOCK_POLLNVAL);
    EXPECT_EQ(fds[2].revents, 0) << "negative descriptors are ignored";
}

TEST(Resolver, AnswersAndErrors) {
    // Family and type 0 leave the choice to the resolver, which answers with an IPv4 TCP stream.
    // The columns after err describe the expected answer and are not read in rows that expect an
    // error.
    struct {
        const char *host, *service;
        int family, type, flags;
        int err;
        uint32_t ip;
        uint16_t port;
        int want_type, want_proto;
    } cases[] = {
        {"10.1.2.3", "80", 0, 0, 0, 0, 0x0a010203, 80, NET_SOCK_STREAM, NET_IPPROTO_TCP},
        {"LocalHost", "0", NET_AF_INET, NET_SOCK_DGRAM, 0, 0, 0x7f000001, 0, NET_SOCK_DGRAM, NET_IPPROTO_UDP},
        {nullptr, "65535", 0, 0, ZSOCK_AI_PASSIVE, 0, 0, 65535, NET_SOCK_STREAM, NET_IPPROTO_TCP},
        {"no.such.name", "80", 0, 0, 0, DNS_EAI_NONAME, 0, 0, 0, 0},
        {"localhost", "80", 0, 0, ZSOCK_AI_NUMERICHOST, DNS_EAI_NONAME, 0, 0, 0, 0},
        {"1.2.3.4", "65536", 0, 0, 0, DNS_EAI_SERVICE, 0, 0, 0, 0},
        {"1.2.3.4", "-1", 0, 0, 0, DNS_EAI_SERVICE, 0, 0, 0, 0},
        {"1.2.3.4", "80", NET_AF_INET6, 0, 0, DNS_EAI_FAMILY, 0, 0, 0, 0},
        {"1.2.3.4", "80", 0, 9, 0, DNS_EAI_SOCKTYPE, 0, 0, 0, 0},
        {nullptr, nullptr, 0, 0, 0, DNS_EAI_NONAME, 0, 0, 0, 0},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.host ? c.host : "(no host)");
        struct zsock_addrinfo hints;
        memset(&hints, 0, sizeof hints);
        hints.ai_family = c.family;
        hints.ai_socktype = c.type;
        hints.ai_flags = c.flags;
        struct zsock_addrinfo *list = nullptr;
        // This has to be an ASSERT: going on after an unexpected error would read a list that may
        // not exist.
        ASSERT_EQ(zsock_getaddrinfo(c.host, c.service, &hints, &list), c.err);
        if (c.err != 0) {
            continue;
        }
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->ai_next, nullptr);
        EXPECT_EQ(list->ai_family, NET_AF_INET);
        EXPECT_EQ(list->ai_socktype, c.want_type);
        EXPECT_EQ(list->ai_protocol, c.want_proto);
        struct net_sockaddr_in in;
        memcpy(&in, list->ai_addr, sizeof in);
        EXPECT_EQ(net_in_addr_to_u32(&in.sin_addr), c.ip);
        // Undoes the network order of the port: 80 is held as 0x5000 and swaps back to 0x0050.
        EXPECT_EQ((uint16_t)(in.sin_port >> 8 | in.sin_port << 8), c.port);
        EXPECT_EQ(list->ai_canonname, nullptr);
        zsock_freeaddrinfo(list);
    }
    // The name is filled in only on request: the loop above expects a null ai_canonname without
    // this flag, and here the flag is set.
    struct zsock_addrinfo hints = {};
    hints.ai_flags = ZSOCK_AI_CANONNAME;
    struct zsock_addrinfo *list = nullptr;
    ASSERT_EQ(zsock_getaddrinfo("localhost", "1", &hints, &list), 0);
    EXPECT_STREQ(list->ai_canonname, "localhost");
    zsock_freeaddrinfo(list);
}

TEST(AddressText, WrittenAndReadBack) {
    char text[NET_INET_ADDRSTRLEN];
    struct net_in_addr a = net_in_addr_from_u32(0xff00ff01);
    EXPECT_STREQ(net_addr_ntop(NET_AF_INET, &a, text, sizeof text), "255.0.255.1");
    EXPECT_EQ(net_addr_ntop(NET_AF_INET, &a, text, 11), nullptr) << "no room for the text and its NUL";
    EXPECT_EQ(net_addr_ntop(NET_AF_INET6, &a, text, sizeof text), nullptr);
    // The texts break different rules: too few parts, a trailing dot, a part with too many digits,
    // a value above 255, a space at either end, an empty part, and no text at all.
    for (const char *bad : {"1.2.3", "1.2.3.4.", "01234.1.1.1", "1.2.3.256", " 1.2.3.4", "1.2.3.4 ", "1..2.3", ""}) {
        EXPECT_EQ(net_addr_pton(NET_AF_INET, bad, &a), -EINVAL) << bad;
    }
    // Leading zeros are accepted within three digits and do not mean octal: "001" reads as 1,
    // giving 0x01021eff.
    EXPECT_EQ(net_addr_pton(NET_AF_INET, "001.2.30.255", &a), 0);
    EXPECT_EQ(net_in_addr_to_u32(&a), 0x01021effu);
}

// Traces the deadline in ticks: the first request at 0 sets it to 100, the second at 50 must not
// push it to 150, tick 99 is still quiet and tick 100 fires. Once it has fired, a new request
// starts a new wait of 100.
TEST(PollResume, OneWakeUpTenMillisecondsAfterTheFirstRequest) {
    sim_clock_set_virtual(true);
    workflow_requests = 0;
    socketpool_socket_poll_resume();
    sim_clock_advance(50);
    socketpool_socket_poll_resume();  // pending: not moved
    sim_clock_advance(49);
    EXPECT_EQ(workflow_requests, 0);
    sim_clock_advance(1);
    EXPECT_EQ(workflow_requests, 1) << "100 ticks of the 10 kHz clock after the first request";
    sim_clock_advance(500);
    EXPECT_EQ(workflow_requests, 1);
    socketpool_socket_poll_resume();
    sim_clock_advance(100);
    EXPECT_EQ(workflow_requests, 2) << "asked again once it ran";
    // The clock is shared by the whole process, so real time must be restored for later tests. The
    // checks above are all EXPECT, so a failed one does not skip this line.
    sim_clock_set_virtual(false);
}

}  // namespace

// The web workflow's use of the layer: static sockets made closed, opened, listening, accepting (descriptor 0
// included), handed from one static object to another, and closed, with a PC program at the other end.
TEST_F(SocketLayer, StaticSocketsServeAPeerOnThePc) {
    join(0x7f00c902);  // 127.0.201.2
    // Static storage starts as zeros, and a num of 0 is a valid descriptor, so the objects must be
    // reset before they count as closed.
    static socketpool_socket_obj_t listener, accepted, handed;
    for (socketpool_socket_obj_t *s : {&listener, &accepted, &handed}) {
        socketpool_socket_reset(s);
        EXPECT_TRUE(common_hal_socketpool_socket_get_closed(s));
    }
    // Holds descriptor 0 while the listener is made, which pushes the listener to 1. Freeing it
    // afterwards leaves 0 as the lowest free entry for the accepted connection.
    int spare = zsock_socket(NET_AF_INET, NET_SOCK_DGRAM, 0);
    ASSERT_EQ(spare, 0);
    ASSERT_TRUE(socketpool_socket(nullptr, NET_AF_INET, NET_SOCK_STREAM, 0, &listener));
    ASSERT_EQ(listener.num, 1);
    zsock_close(spare);  // the connection will get descriptor 0
    ASSERT_EQ(common_hal_socketpool_socket_bind(&listener, "", 0, 0), 0);
    ASSERT_TRUE(common_hal_socketpool_socket_listen(&listener, 1));
    struct net_sockaddr local;
    net_socklen_t len = sizeof local;
    ASSERT_EQ(zsock_getsockname(listener.num, &local, &len), 0);
    struct net_sockaddr_in in;
    memcpy(&in, &local, sizeof in);

    listener.timeout_ms = 0;
    EXPECT_EQ(socketpool_socket_accept(&listener, nullptr, &accepted), -EAGAIN) << "nobody has called yet";
    // The PC side takes the address bytes in network order but the port in host order, since it
    // applies htons itself. Connecting before accept works on one thread because the backlog of
    // the listening socket holds the finished connection.
    int pc = host_test_connect(in.sin_addr.s4_addr, (uint16_t)(in.sin_port >> 8 | in.sin_port << 8));
    ASSERT_GE(pc, 0);
    listener.timeout_ms = 5000;
    EXPECT_EQ(socketpool_socket_accept(&listener, nullptr, &accepted), 0) << "descriptor 0 is a connection";
    EXPECT_EQ(accepted.num, 0);
    EXPECT_TRUE(common_hal_socketpool_socket_get_connected(&accepted));

    ASSERT_EQ(host_test_send(pc, "GET"), 3);
    uint8_t buf[8];
    accepted.timeout_ms = 5000;
    EXPECT_EQ(socketpool_socket_recv_into(&accepted, buf, sizeof buf), 3);
    // The move hands over the descriptor without closing it: the source reads as closed, while the
    // connection goes on under the same number 0, as the exchange below shows.
    socketpool_socket_move(&accepted, &handed);
    EXPECT_TRUE(common_hal_socketpool_socket_get_closed(&accepted));
    EXPECT_FALSE(common_hal_socketpool_socket_get_connected(&accepted));
    EXPECT_EQ(handed.num, 0);
    EXPECT_EQ(socketpool_socket_send(&handed, (const uint8_t *)"200", 3), 3);
    EXPECT_EQ(host_test_receive(pc, (char *)buf, sizeof buf), 3);
    EXPECT_EQ(memcmp(buf, "200", 3), 0);

    host_test_close(pc);
    handed.timeout_ms = 0;
    int r;
    // The peer's close may take a moment to arrive, and until then a read without waiting gives
    // -EAGAIN. Polling no descriptors serves as a pause of 1 ms, so the loop gives up after about
    // five seconds.
    for (int tries = 0; (r = socketpool_socket_recv_into(&handed, buf, sizeof buf)) == -EAGAIN && tries < 5000; tries++) {
        zvfs_poll(nullptr, 0, 1);
    }
    EXPECT_EQ(r, -ENOTCONN) << "a closed peer, read without waiting";
    EXPECT_FALSE(common_hal_socketpool_socket_get_connected(&handed));
    socketpool_socket_close(&handed);
    // Repeats the close on an object whose descriptor has already been given up.
    socketpool_socket_close(&handed);
    socketpool_socket_close(&listener);
    EXPECT_EQ(socketpool_socket_recv_into(&listener, buf, sizeof buf), -EBADF);
}
