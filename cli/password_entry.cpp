#include "password_entry.h"

#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <array>

namespace qmx::cli {

namespace {

// Echo off for as long as it lives; the terminal is put back as it was.
class NoEcho {
public:
    explicit NoEcho(int fd) : m_fd(fd) {
        if (::tcgetattr(fd, &m_saved) != 0)
            return;
        termios quiet = m_saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        quiet.c_lflag |= ECHONL;
        m_active = ::tcsetattr(fd, TCSAFLUSH, &quiet) == 0;
    }
    ~NoEcho() {
        if (m_active)
            ::tcsetattr(m_fd, TCSAFLUSH, &m_saved);
    }
    NoEcho(const NoEcho &) = delete;
    NoEcho &operator=(const NoEcho &) = delete;

private:
    int m_fd;
    termios m_saved{};
    bool m_active = false;
};

} // namespace

std::optional<QString> readPassword(std::FILE *in, std::FILE *promptTo, const QString &prompt) {
    const int fd = ::fileno(in);
    const bool terminal = ::isatty(fd) != 0;
    std::array<char, 1024> line{};
    bool got = false;
    {
        std::optional<NoEcho> quiet;
        if (terminal) {
            std::fputs(prompt.toLocal8Bit().constData(), promptTo);
            std::fflush(promptTo);
            quiet.emplace(fd);
        }
        got = std::fgets(line.data(), int(line.size()), in) != nullptr;
    }
    if (!got)
        return std::nullopt;
    std::size_t n = ::strnlen(line.data(), line.size());
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r'))
        --n;
    QString password = QString::fromLocal8Bit(line.data(), qsizetype(n));
    // The typed text is not left lying in memory longer than needed.
    ::explicit_bzero(line.data(), line.size());
    return password;
}

} // namespace qmx::cli
