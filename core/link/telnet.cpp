/*
 * Encodes outgoing Telnet sequences and decodes incoming ones for an RFC 2217 serial link. comPort
 * builds on subnegotiation, which builds on escape. Decoder::feed is a byte-at-a-time state
 * machine whose state, verb and subnegotiation buffer persist between calls, and it appends to the
 * caller's Decoded without clearing it. Options::answer turns each decoded negotiation into reply
 * bytes, if any, using sets of wanted, pending, in-effect and refused options that requests()
 * seeds.
 */
#include "telnet.h"

namespace qmx::telnet {

namespace {
QByteArray bytes(std::initializer_list<std::uint8_t> list) {
    QByteArray out;
    for (const std::uint8_t b : list)
        out.append(char(b));
    return out;
}
} // namespace

QByteArray escape(const QByteArray &data) {
    // Data without any 0xFF comes back unchanged; otherwise each 0xFF is written twice, so 41 FF
    // 42 becomes 41 FF FF 42.
    if (!data.contains(char(IAC)))
        return data;
    QByteArray out;
    out.reserve(data.size() + 4);
    for (const char c : data) {
        out.append(c);
        if (std::uint8_t(c) == IAC)
            out.append(c);
    }
    return out;
}

QByteArray command(std::uint8_t verb, std::uint8_t option) {
    return bytes({IAC, verb, option});
}

QByteArray subnegotiation(std::uint8_t option, const QByteArray &payload) {
    return bytes({IAC, SB, option}) + escape(payload) + bytes({IAC, SE});
}

QByteArray comPort(std::uint8_t commandCode, std::uint32_t value, int size) {
    QByteArray payload(1, char(commandCode));
    // Writes the low `size` bytes of value, most significant first: SetBaudRate with 9600 and size
    // 4 gives the payload 01 00 00 25 80. Any 0xFF among them is doubled by subnegotiation's
    // escape.
    for (int i = size - 1; i >= 0; --i)
        payload.append(char((value >> (8 * i)) & 0xFF));
    return subnegotiation(ComPort, payload);
}

void Decoder::feed(const QByteArray &raw, Decoded &out) {
    for (const char c : raw) {
        const auto b = std::uint8_t(c);
        switch (m_state) {
        case State::Data:
            if (b == IAC)
                m_state = State::Iac;
            else
                out.data.append(c);
            break;
        case State::Iac:
            m_state = State::Data;
            if (b == IAC) {
                out.data.append(c);
            } else if (b >= WILL) {
                m_verb = b;
                m_state = State::Verb;
            } else if (b == SB) {
                m_sb.clear();
                m_sbOverlong = false;
                m_state = State::Sb;
            } else if (b < SE) {
                ++out.malformed; // no Telnet command has this code
            }
            // NOP, DM, BRK, IP, AO, AYT, EC, EL, GA and a stray SE carry nothing for a line
            // of binary frames: dropped.
            break;
        case State::Verb:
            out.negotiations.append({m_verb, b});
            m_state = State::Data;
            break;
        case State::Sb:
            if (b == IAC) {
                m_state = State::SbIac;
            } else if (m_sb.size() < MaxSubnegotiation) {
                m_sb.append(c);
            } else {
                m_sbOverlong = true;
            }
            break;
        case State::SbIac:
            if (b == IAC) {
                m_state = State::Sb;
                if (m_sb.size() < MaxSubnegotiation)
                    m_sb.append(c);
                else
                    m_sbOverlong = true;
            } else if (b == SE) {
                m_state = State::Data;
                if (m_sbOverlong || m_sb.isEmpty())
                    ++out.malformed;
                else
                    out.subnegotiations.append({std::uint8_t(m_sb.at(0)), m_sb.mid(1)});
            } else {
                // A subnegotiation cut short by another command: it is dropped and the command
                // read as the IAC's own.
                ++out.malformed;
                m_state = State::Iac;
                // Reprocesses this byte as if it followed a plain IAC: IAC SB 44 01 IAC WILL 3
                // counts one malformed and then yields the negotiation WILL 3.
                feed(QByteArray(1, c), out);
            }
            break;
        }
    }
}

QByteArray Options::requests() {
    QByteArray out;
    // Asks only for options not yet in effect and not already asked. insert().second is false for
    // an option already pending, so a second call returns nothing until answers arrive.
    for (const std::uint8_t o : m_localWanted)
        if (!m_local.count(o) && m_localPending.insert(o).second)
            out += command(WILL, o);
    for (const std::uint8_t o : m_remoteWanted)
        if (!m_remote.count(o) && m_remotePending.insert(o).second)
            out += command(DO, o);
    return out;
}

QByteArray Options::answer(const Negotiation &n) {
    const std::uint8_t o = n.option;
    switch (n.verb) {
    case DO:
        // An unwanted option is refused with WONT once. A repeated DO gets no reply, so two ends
        // never trade refusals forever.
        if (!m_localWanted.count(o)) {
            if (m_refusedLocal.insert(o).second)
                return command(WONT, o);
            return {};
        }
        m_settled.insert(o);
        // A DO that answers our own WILL only enables the option. A fresh DO is acknowledged with
        // WILL once, and a DO for an option already in effect is ignored.
        if (m_localPending.erase(o)) {
            m_local.insert(o);
            return {};
        }
        if (m_local.insert(o).second)
            return command(WILL, o);
        return {};
    case DONT:
        // A DONT that answers our pending WILL is a refusal and gets no reply. A DONT for an
        // option in effect disables it and is confirmed with WONT.
        if (m_localPending.erase(o)) {
            m_settled.insert(o);
            return {};
        }
        if (m_local.erase(o))
            return command(WONT, o);
        return {};
    case WILL:
        // Mirrors the DO and DONT cases for options the peer takes on, answered with DO and DONT.
        if (!m_remoteWanted.count(o)) {
            if (m_refusedRemote.insert(o).second)
                return command(DONT, o);
            return {};
        }
        m_settled.insert(o);
        if (m_remotePending.erase(o)) {
            m_remote.insert(o);
            return {};
        }
        if (m_remote.insert(o).second)
            return command(DO, o);
        return {};
    case WONT:
        if (m_remotePending.erase(o)) {
            m_settled.insert(o);
            return {};
        }
        if (m_remote.erase(o))
            return command(DONT, o);
        return {};
    default:
        return {};
    }
}

} // namespace qmx::telnet
