#pragma once
// A loopback TCP port that takes connections and never says a word, or one
// whose queue is full so that a connect is never answered: what a wedged
// broker or a firewall that drops packets looks like to a client. Closed with
// the object.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace nimbrel::testing {

class SilentListener {
public:
    enum class Kind {
        AcceptsAndIsSilent, // the handshake completes in the kernel; nobody reads or writes
        NeverAnswers,       // the accept queue is full: the client's SYN is dropped
    };

    explicit SilentListener(Kind kind)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(m_fd, kind == Kind::NeverAnswers ? 0 : 8) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &length) != 0)
            return;
        m_port = ntohs(a.sin_port);
        if (kind == Kind::NeverAnswers) {
            // A queue of 0 holds one connection; these fill it and one more waits.
            for (int i = 0; i < 2; ++i) {
                const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
                ::connect(filler, reinterpret_cast<sockaddr*>(&a), sizeof a);
                m_fillers.push_back(filler);
            }
            ::usleep(50000); // the kernel queues the first
        }
    }
    ~SilentListener()
    {
        for (int fd : m_fillers)
            ::close(fd);
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    int Port() const { return m_port; } // 0 when it could not be made

private:
    int m_fd = -1;
    int m_port = 0;
    std::vector<int> m_fillers;
};

} // namespace nimbrel::testing
