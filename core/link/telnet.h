#pragma once
// Telnet as serial converters speak it (RFC 854 framing, RFC 2217 COM-PORT-OPTION): the byte
// stream's escaping, the option handshake and the subnegotiations, for both ends of a
// connection. Bytes in, typed events out; no sockets here.

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <set>

namespace qmx::telnet {

enum Byte : std::uint8_t {
    SE = 240,
    NOP = 241,
    DM = 242,
    BRK = 243,
    IP = 244,
    AO = 245,
    AYT = 246,
    EC = 247,
    EL = 248,
    GA = 249,
    SB = 250,
    WILL = 251,
    WONT = 252,
    DO = 253,
    DONT = 254,
    IAC = 255,
};

enum Option : std::uint8_t {
    Binary = 0,
    SuppressGoAhead = 3,
    ComPort = 44, // RFC 2217
};

// COM-PORT-OPTION commands, client to server; the server answers with the same code + 100.
enum ComPortCommand : std::uint8_t {
    SetBaudRate = 1,
    SetDataSize = 2,
    SetParity = 3,
    SetStopSize = 4,
    SetControl = 5,
    NotifyLineState = 6,
    NotifyModemState = 7,
    FlowControlSuspend = 8,
    FlowControlResume = 9,
    SetLineStateMask = 10,
    SetModemStateMask = 11,
    PurgeData = 12,
};
constexpr std::uint8_t ServerReply = 100;

// Values of the commands this tool uses.
constexpr std::uint8_t ParityNone = 1;
constexpr std::uint8_t ControlNoFlow = 1;
constexpr std::uint8_t PurgeReceive = 1;  // the converter's buffer of bytes from the line
constexpr std::uint8_t PurgeTransmit = 2; // its buffer of bytes for the line

// Doubles every IAC, so that data bytes of 0xFF reach the peer as data.
QByteArray escape(const QByteArray &data);
// IAC SB option payload IAC SE, with the payload escaped.
QByteArray subnegotiation(std::uint8_t option, const QByteArray &payload);
// A COM-PORT-OPTION subnegotiation: the command and its value (big-endian, `size` bytes).
QByteArray comPort(std::uint8_t command, std::uint32_t value, int size);
QByteArray command(std::uint8_t verb, std::uint8_t option);

struct Negotiation {
    std::uint8_t verb = 0; // WILL, WONT, DO or DONT
    std::uint8_t option = 0;
    bool operator==(const Negotiation &) const = default;
};

struct Subnegotiation {
    std::uint8_t option = 0;
    QByteArray payload; // unescaped
    bool operator==(const Subnegotiation &) const = default;
};

// What a piece of the stream carried.
struct Decoded {
    QByteArray data; // the line's bytes, in order, unescaped
    QList<Negotiation> negotiations;
    QList<Subnegotiation> subnegotiations;
    // Sequences that are not Telnet as written: an IAC before a byte that is no command, a
    // subnegotiation that ran past the length any option here uses, or one ended by another
    // command. They are dropped like noise; a frame they cut into fails its checks.
    int malformed = 0;
};

// Splits the stream into data and commands. Any split of the input, even inside a command or a
// subnegotiation, gives the same result as the whole.
class Decoder {
public:
    static constexpr int MaxSubnegotiation = 64;

    void feed(const QByteArray &raw, Decoded &out);
    void reset() { *this = Decoder(); }

private:
    enum class State { Data, Iac, Verb, Sb, SbIac };
    State m_state = State::Data;
    std::uint8_t m_verb = 0;
    QByteArray m_sb;
    bool m_sbOverlong = false;
};

// The option handshake of one end (RFC 1143 without the queue bits): which options this end
// takes on itself and which it lets the peer take, answering only what changes a state so two
// ends never loop.
class Options {
public:
    Options(std::set<std::uint8_t> local, std::set<std::uint8_t> remote)
        : m_localWanted(std::move(local)), m_remoteWanted(std::move(remote)) {}

    // The requests to open with: WILL for each local option, DO for each remote one.
    QByteArray requests();
    // The answer to one negotiation from the peer (empty when none is due).
    QByteArray answer(const Negotiation &n);

    bool local(std::uint8_t option) const { return m_local.count(option) != 0; }
    bool remote(std::uint8_t option) const { return m_remote.count(option) != 0; }
    // The peer has answered a request about the option, one way or the other.
    bool settled(std::uint8_t option) const { return m_settled.count(option) != 0; }

private:
    std::set<std::uint8_t> m_localWanted, m_remoteWanted;
    std::set<std::uint8_t> m_local, m_remote;               // in effect
    std::set<std::uint8_t> m_localPending, m_remotePending; // asked, no answer yet
    std::set<std::uint8_t> m_refusedLocal, m_refusedRemote; // refusals already sent
    std::set<std::uint8_t> m_settled;
};

} // namespace qmx::telnet
