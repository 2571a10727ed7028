/*
 * Turns one WireEvent into the texts of the bus monitor's columns. For any frame it names the
 * function from byte 1 of the request and compares the CRC in the last two bytes with one computed
 * over the bytes before them. A sent write or command frame yields its item and value. Received
 * bytes get their fate and round trip, and then either a byte-by-byte comparison with the
 * command-length request they echo, or fields decoded by replyFields for the read function asked.
 * joined then folds note, fields and echo differences into the meaning column; every helper is
 * stateless and takes the language for its words.
 */
#include "frame_description.h"

#include "item_words.h"
#include "read_check.h"
#include "reading_row.h"
#include "replies.h"
#include "report_texts.h"
#include "status_text.h"

#include <algorithm>

namespace qmx {

namespace {

// Upper-case pairs separated by blanks: bytes 0x01 0x0a give "01 0A".
QString hexOf(const QByteArray &b) {
    return QString::fromLatin1(b.toHex(' ')).toUpper();
}
QString hexByte(std::uint8_t b) {
    // Always two digits, zero padded: 0x0A gives "0A".
    return QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
}
QString hexWord(quint16 w) {
    // High byte first: 0xDA21 gives "DA 21".
    return hexByte(std::uint8_t(w >> 8)) + u' ' + hexByte(std::uint8_t(w & 0xFF));
}

ReportText fateText(RxFate f) {
    switch (f) {
    case RxFate::Taken:
        return ReportText::FateTaken;
    case RxFate::WrongLength:
        return ReportText::FateWrongLength;
    case RxFate::BadCrc:
        return ReportText::FateBadCrc;
    case RxFate::WrongFunction:
        return ReportText::FateWrongFunction;
    case RxFate::EchoDiffers:
        return ReportText::FateEchoDiffers;
    case RxFate::Late:
        return ReportText::FateLate;
    case RxFate::NoReply:
        return ReportText::FateNoReply;
    case RxFate::PortLost:
        return ReportText::FatePortLost;
    case RxFate::Stray:
        return ReportText::FateStray;
    }
    // Reached only for a value outside the listed fates; it then reads as a wrong length.
    return ReportText::FateWrongLength;
}

std::optional<Func> readFunction(std::uint8_t code) {
    // Only codes isReadFunction accepts become a Func; write, command and unknown codes give
    // nullopt, so describeFrame tries no reply decoding for them.
    if (!isReadFunction(code))
        return std::nullopt;
    return static_cast<Func>(code);
}

// The fields of a data reply to function f, as the link's decoders give them; nothing when the
// decoder does not accept the reply.
struct ReplyFields {
    bool accepted = false;
    std::vector<NamedValue> fields;
    bool overflow = false;
};

// Pairs values with names up to the shorter list, dropping the rest; each value gets its unit
// after a blank, so 230 with "V" gives "230 V".
void addWords(ReplyFields &out, const std::vector<std::uint16_t> &values,
              const std::vector<QString> &names, const QString &unit) {
    for (std::size_t i = 0; i < values.size() && i < names.size(); ++i)
        out.fields.push_back({names[i], QString::number(values[i]) + u' ' + unit});
}

// accepted stays false, with no fields, whenever the decoder for f rejects the reply;
// describeFrame relies on this to try the function the reply itself names.
ReplyFields replyFields(std::span<const std::uint8_t> reply, Func f, Language l) {
    ReplyFields out;
    switch (f) {
    case Func::ReadSource1:
    case Func::ReadSource2:
    case Func::ReadCorrections: {
        const WordFields w = decodeWordFields(reply, f);
        if (w.check != ReplyCheck::Accepted)
            return out;
        std::vector<QString> names;
        // Correction replies are named by correctionItems in their order; both source replies
        // carry the three phases and then the closing voltage.
        if (f == Func::ReadCorrections) {
            for (std::uint8_t item : correctionItems())
                names.push_back(itemName(item, l));
        } else {
            names = {text(ReportText::FieldPhaseA, l), text(ReportText::FieldPhaseB, l),
                     text(ReportText::FieldPhaseC, l), text(ReportText::FieldClosing, l)};
        }
        addWords(out, w.values, names, QStringLiteral("V"));
        // Kept so that describeFrame appends the overflow remark after the fields already decoded.
        out.overflow = w.overflow;
        break;
    }
    case Func::ReadDelays: {
        const auto d = decodeDelays(reply);
        if (!d.ok())
            return out;
        const QString s = QStringLiteral(" s");
        out.fields = {
            {text(ReportText::FieldNormalDelay1, l), QString::number(d.value.normal1) + s},
            {text(ReportText::FieldNormalDelay2, l), QString::number(d.value.normal2) + s},
            {text(ReportText::FieldStartDelay, l), QString::number(d.value.start) + s}};
        break;
    }
    case Func::ReadStatus: {
        const auto d = decodeStatus(reply);
        if (!d.ok())
            return out;
        // A ReadingRow is filled only to borrow its version text for this status.
        ReadingRow row;
        row.status = transferStatus(d.value);
        out.fields = {{text(ReportText::FieldStatus, l),
                       statusTexts(*row.status, l).join(text(ReportText::ReportFieldSeparator, l))},
                      {text(ReportText::FieldVersion, l), row.versionText()}};
        break;
    }
    case Func::ReadOptions:
    case Func::ReadParams: {
        // In reply order; the first 16-bit field that does not fit ends the decoding, as in the
        // parameter read.
        const ReplyValues values = decodeValues(f, reply);
        if (!values.whole())
            return out;
        // Walks the reply's items by index until itemOfReply has no item for it.
        for (int i = 0; const ItemInfo *row = itemOfReply(f, i); ++i) {
            const int v = *values.values.at(row->item);
            // Values above 0x7FFF do not fit: 0x8000 (32768) stops the list there, and the fields
            // before it stay.
            if (v > 0x7FFF) {
                out.overflow = true;
                break;
            }
            out.fields.push_back({itemName(row->item, l), itemValueText(row->item, quint16(v), l)});
        }
        break;
    }
    case Func::Write:
    case Func::Command:
        return out;
    }
    // Reached only by the read cases that broke out after their decoder accepted the reply.
    out.accepted = true;
    return out;
}

// Only command numbers 0, 1, 3 and 4 have names; 2 and any other number read as another command.
QString commandText(std::uint8_t number, Language l) {
    switch (number) {
    case 0:
        return text(ReportText::CommandCloseOnto1, l);
    case 1:
        return text(ReportText::CommandCloseOnto2, l);
    case 3:
        return text(ReportText::CommandAutomatic, l);
    case 4:
        return text(ReportText::CommandManual, l);
    default:
        return text(ReportText::CommandOther, l);
    }
}

// The item and value of a request frame.
std::vector<NamedValue> requestFields(const QByteArray &frame, Language l) {
    // A request frame has the function in byte 1, the item in byte 3 and the value in bytes 4 and
    // 5, high byte first: 0x01 0x08 gives 264.
    if (frame.size() != qsizetype(CommandFrameLength))
        return {};
    const auto item = std::uint8_t(frame[3]);
    const auto value = quint16(std::uint8_t(frame[4]) << 8 | std::uint8_t(frame[5]));
    if (std::uint8_t(frame[1]) == std::uint8_t(Func::Write))
        return {{QString(), text(ReportText::RequestWrite, l)
                                .arg(item)
                                .arg(itemName(item, l), itemValueText(item, value, l))}};
    // Requests other than write and command give no fields.
    if (std::uint8_t(frame[1]) == std::uint8_t(Func::Command))
        return {
            {QString(), text(ReportText::RequestCommand, l).arg(item).arg(commandText(item, l))}};
    return {};
}

// Compares up to the shorter length, listing each differing byte with its index and both values; a
// six-byte frame echoed as five bytes gives the differences in those five and one length line.
QStringList echoDifferences(const QByteArray &sent, const QByteArray &echo, Language l) {
    QStringList out;
    const qsizetype n = std::min(sent.size(), echo.size());
    for (qsizetype i = 0; i < n; ++i)
        if (sent[i] != echo[i])
            out << text(ReportText::EchoByte, l)
                       .arg(i)
                       .arg(hexByte(std::uint8_t(sent[i])), hexByte(std::uint8_t(echo[i])));
    if (echo.size() != sent.size())
        out << text(ReportText::EchoLength, l).arg(echo.size()).arg(sent.size());
    return out;
}

void describeCrc(FrameDescription &d, const QByteArray &bytes, Language l) {
    // At least one byte before the two CRC bytes is needed for a CRC to compare.
    if (bytes.size() < 3)
        return;
    const auto all = byteSpan(bytes);
    const Crc c = crcOf(all.first(all.size() - 2));
    const auto hi = all[all.size() - 2];
    const auto lo = all[all.size() - 1];
    d.crcReceived = quint16(hi << 8 | lo);
    d.crcComputed = c.value();
    // The received bytes are the computed CRC swapped, e.g. computed DA 21 and received 21 DA;
    // equal high and low bytes are excluded because the two orders cannot be told apart then.
    d.crcModbusOrder = hi != lo && hi == c.lo && lo == c.hi;
    d.crc =
        text(ReportText::CrcReceivedComputed, l).arg(hexWord(*d.crcReceived), hexWord(c.value()));
    if (d.crcModbusOrder)
        d.crc += text(ReportText::CrcModbusOrder, l);
}

QString joined(const FrameDescription &d, Language l) {
    QStringList parts;
    if (!d.note.isEmpty())
        parts << d.note;
    for (const NamedValue &f : d.fields)
        parts << (f.name.isEmpty() ? f.value : f.name + u' ' + f.value);
    parts << d.echoDifferences;
    return parts.join(text(ReportText::ReportListSeparator, l));
}

} // namespace

QString outcomeText(RxFate fate, Language l) {
    return text(fateText(fate), l);
}

QString functionName(std::uint8_t code, Language l) {
    switch (code) {
    case 1:
        return text(ReportText::FunctionOptions, l);
    case 2:
        return text(ReportText::FunctionWrite, l);
    case 3:
        return text(ReportText::FunctionParams, l);
    case 4:
        return text(ReportText::FunctionDelays, l);
    case 5:
        return text(ReportText::FunctionCorrections, l);
    case 10:
        return text(ReportText::FunctionSource1, l);
    case 11:
        return text(ReportText::FunctionSource2, l);
    case 12:
        return text(ReportText::FunctionStatus, l);
    case 13:
        return text(ReportText::FunctionCommand, l);
    default:
        // Unknown codes keep their number in the text.
        return text(ReportText::FunctionOther, l).arg(code);
    }
}

FrameDescription describeFrame(const WireEvent &e, Language l) {
    FrameDescription d;
    d.sent = e.sent;
    d.direction = text(e.sent ? ReportText::DirectionSent : ReportText::DirectionReceived, l);
    d.hex = hexOf(e.bytes);
    // Received bytes carry the request they answer; sent bytes are the request.
    const QByteArray &request = e.sent ? e.bytes : e.request;
    // Function names need byte 1; a shorter request leaves function empty.
    if (request.size() >= 2) {
        d.function = std::uint8_t(request[1]);
        d.functionName = functionName(*d.function, l);
    }
    // The last two bytes of a frame cut short or run long are no CRC: nothing to compare.
    if (e.sent || e.fate != RxFate::WrongLength)
        describeCrc(d, e.bytes, l);
    if (e.sent) {
        d.fields = requestFields(e.bytes, l);
        d.meaning = joined(d, l);
        return d;
    }
    d.fate = e.fate;
    d.outcome = outcomeText(e.fate, l);
    d.roundTripMs = e.roundTripMs();
    // Nothing came (no reply, port lost): direction, function, fate, outcome and round trip only.
    if (e.bytes.isEmpty())
        return d;

    const auto bytes = byteSpan(e.bytes);
    // Command-length requests (write and command) are answered by an echo of the frame.
    if (request.size() == qsizetype(CommandFrameLength)) {
        // An echo: it confirms the frame only when it is that frame, byte for byte.
        d.echoDifferences = echoDifferences(request, e.bytes, l);
        if (d.echoDifferences.isEmpty())
            d.note = text(ReportText::EchoConfirms, l);
    } else if (const auto asked = d.function ? readFunction(*d.function) : std::nullopt) {
        ReplyFields r = replyFields(bytes, *asked, l);
        // A reply of the right length and CRC to another request (a late one, as a rule) is
        // decoded as what it says it is, and said so.
        const auto says = bytes.size() >= 2 ? readFunction(bytes[1]) : std::nullopt;
        // A second decode happens only when the reply fails as the function asked and its byte 1
        // names another read function.
        if (!r.accepted && says && *says != *asked) {
            r = replyFields(bytes, *says, l);
            // When the second decode fails too, its empty fields replace the first, and no note is
            // added.
            if (r.accepted)
                d.note = text(ReportText::ReplyToOther, l)
                             .arg(int(*says))
                             .arg(functionName(std::uint8_t(*says), l), d.functionName);
        }
        d.fields = std::move(r.fields);
        if (r.overflow)
            d.fields.push_back({QString(), text(ReportText::FieldOverflow, l)});
    }
    // trimmed removes blanks left at the ends of the joined line.
    d.meaning = joined(d, l).trimmed();
    return d;
}

} // namespace qmx
