#include "frame_description.h"

#include "item_text.h"
#include "parameter_names.h"
#include "reading_row.h"
#include "replies.h"
#include "status_lamps.h"
#include "texts.h"

#include <algorithm>

namespace qmx {

namespace {

QString hexOf(const QByteArray &b) {
    return QString::fromLatin1(b.toHex(' ')).toUpper();
}
QString hexByte(std::uint8_t b) {
    return QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
}
QString hexWord(quint16 w) {
    return hexByte(std::uint8_t(w >> 8)) + u' ' + hexByte(std::uint8_t(w & 0xFF));
}

Text fateText(RxFate f) {
    switch (f) {
    case RxFate::Taken:
        return Text::FateTaken;
    case RxFate::WrongLength:
        return Text::FateWrongLength;
    case RxFate::BadCrc:
        return Text::FateBadCrc;
    case RxFate::WrongFunction:
        return Text::FateWrongFunction;
    case RxFate::EchoDiffers:
        return Text::FateEchoDiffers;
    case RxFate::Late:
        return Text::FateLate;
    case RxFate::NoReply:
        return Text::FateNoReply;
    case RxFate::PortLost:
        return Text::FatePortLost;
    }
    return Text::FateWrongLength;
}

std::optional<Func> readFunction(std::uint8_t code) {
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

void addWords(ReplyFields &out, const std::vector<std::uint16_t> &values,
              const std::vector<QString> &names, const QString &unit) {
    for (std::size_t i = 0; i < values.size() && i < names.size(); ++i)
        out.fields.push_back({names[i], QString::number(values[i]) + u' ' + unit});
}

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
        if (f == Func::ReadCorrections) {
            for (int i = 0; i < CorrectionCount; ++i)
                names.push_back(correctionName(i, l));
        } else {
            names = {text(Text::FieldPhaseA, l), text(Text::FieldPhaseB, l),
                     text(Text::FieldPhaseC, l), text(Text::FieldClosing, l)};
        }
        addWords(out, w.values, names, QStringLiteral("V"));
        out.overflow = w.overflow;
        break;
    }
    case Func::ReadDelays: {
        const auto d = decodeDelays(reply);
        if (!d.ok())
            return out;
        const QString s = QStringLiteral(" s");
        out.fields = {{text(Text::FieldNormalDelay1, l), QString::number(d.value.normal1) + s},
                      {text(Text::FieldNormalDelay2, l), QString::number(d.value.normal2) + s},
                      {text(Text::FieldStartDelay, l), QString::number(d.value.start) + s}};
        break;
    }
    case Func::ReadStatus: {
        const auto d = decodeStatus(reply);
        if (!d.ok())
            return out;
        ReadingRow row;
        row.status = d.value;
        out.fields = {
            {text(Text::FieldLampsLit, l), litLampTexts(d.value, l).join(QStringLiteral(", "))},
            {text(Text::FieldVersion, l), row.versionText()}};
        break;
    }
    case Func::ReadOptions:
    case Func::ReadParams: {
        const auto add = [&](std::uint8_t item, std::optional<std::uint16_t> v) {
            if (!v) {
                out.overflow = true;
                return false;
            }
            out.fields.push_back({itemName(item, l), itemValueText(item, *v, l)});
            return true;
        };
        if (f == Func::ReadOptions) {
            const auto d = decodeOptions(reply);
            if (!d.ok())
                return out;
            add(PriorityItem, d.value.priority);
            add(AcSystemItem, d.value.acIndex);
            add(GenContactItem, d.value.genContact);
            break;
        }
        const auto d = decodeParams(reply);
        if (!d.ok())
            return out;
        const ParamsReply &p = d.value;
        // In reply order; the first 16-bit field that does not fit ends the decoding, as in the
        // parameter read.
        const std::pair<std::uint8_t, std::optional<std::uint16_t>> inOrder[] = {
            {info(ScrollParam::Abnormal1).item, p.abnormal1},
            {info(ScrollParam::Abnormal2).item, p.abnormal2},
            {info(ScrollParam::StopDelay).item, p.stopDelay},
            {info(ScrollParam::OverVolt).item, p.overVolt},
            {info(ScrollParam::BelowVolt).item, p.belowVolt},
            {info(ScrollParam::SwitchDelay).item, p.switchDelay},
            {info(ScrollParam::OverClose).item, p.overClose},
            {MissPhaseItem, p.missPhase},
        };
        for (const auto &[item, v] : inOrder)
            if (!add(item, v))
                break;
        break;
    }
    case Func::Write:
    case Func::Command:
        return out;
    }
    out.accepted = true;
    return out;
}

QString commandText(std::uint8_t number, Language l) {
    switch (number) {
    case 0:
        return text(Text::CommandCloseOnto1, l);
    case 1:
        return text(Text::CommandCloseOnto2, l);
    case 3:
        return text(Text::CommandAutomatic, l);
    case 4:
        return text(Text::CommandManual, l);
    default:
        return text(Text::CommandOther, l);
    }
}

// The item and value of a request frame.
std::vector<NamedValue> requestFields(const QByteArray &frame, Language l) {
    if (frame.size() != qsizetype(CommandFrameLength))
        return {};
    const auto item = std::uint8_t(frame[3]);
    const auto value = quint16(std::uint8_t(frame[4]) << 8 | std::uint8_t(frame[5]));
    if (std::uint8_t(frame[1]) == std::uint8_t(Func::Write))
        return {{QString(), text(Text::RequestWrite, l)
                                .arg(item)
                                .arg(itemName(item, l), itemValueText(item, value, l))}};
    if (std::uint8_t(frame[1]) == std::uint8_t(Func::Command))
        return {{QString(), text(Text::RequestCommand, l).arg(item).arg(commandText(item, l))}};
    return {};
}

QStringList echoDifferences(const QByteArray &sent, const QByteArray &echo, Language l) {
    QStringList out;
    const qsizetype n = std::min(sent.size(), echo.size());
    for (qsizetype i = 0; i < n; ++i)
        if (sent[i] != echo[i])
            out << text(Text::EchoByte, l)
                       .arg(i)
                       .arg(hexByte(std::uint8_t(sent[i])), hexByte(std::uint8_t(echo[i])));
    if (echo.size() != sent.size())
        out << text(Text::EchoLength, l).arg(echo.size()).arg(sent.size());
    return out;
}

void describeCrc(FrameDescription &d, const QByteArray &bytes, Language l) {
    if (bytes.size() < 3)
        return;
    const auto all = byteSpan(bytes);
    const Crc c = crcOf(all.first(all.size() - 2));
    const auto hi = all[all.size() - 2];
    const auto lo = all[all.size() - 1];
    d.crcReceived = quint16(hi << 8 | lo);
    d.crcComputed = c.value();
    d.crcModbusOrder = hi != lo && hi == c.lo && lo == c.hi;
    d.crc = text(Text::CrcReceivedComputed, l).arg(hexWord(*d.crcReceived), hexWord(c.value()));
    if (d.crcModbusOrder)
        d.crc += text(Text::CrcModbusOrder, l);
}

QString joined(const FrameDescription &d) {
    QStringList parts;
    if (!d.note.isEmpty())
        parts << d.note;
    for (const NamedValue &f : d.fields)
        parts << (f.name.isEmpty() ? f.value : f.name + u' ' + f.value);
    parts << d.echoDifferences;
    return parts.join(QStringLiteral("; "));
}

} // namespace

QString functionName(std::uint8_t code, Language l) {
    switch (code) {
    case 1:
        return text(Text::FunctionOptions, l);
    case 2:
        return text(Text::FunctionWrite, l);
    case 3:
        return text(Text::FunctionParams, l);
    case 4:
        return text(Text::FunctionDelays, l);
    case 5:
        return text(Text::FunctionCorrections, l);
    case 10:
        return text(Text::FunctionSource1, l);
    case 11:
        return text(Text::FunctionSource2, l);
    case 12:
        return text(Text::FunctionStatus, l);
    case 13:
        return text(Text::FunctionCommand, l);
    default:
        return text(Text::FunctionOther, l).arg(code);
    }
}

FrameDescription describeFrame(const WireEvent &e, Language l) {
    FrameDescription d;
    d.sent = e.sent;
    d.direction = text(e.sent ? Text::DirectionSent : Text::DirectionReceived, l);
    d.hex = hexOf(e.bytes);
    const QByteArray &request = e.sent ? e.bytes : e.request;
    if (request.size() >= 2) {
        d.function = std::uint8_t(request[1]);
        d.functionName = functionName(*d.function, l);
    }
    describeCrc(d, e.bytes, l);
    if (e.sent) {
        d.fields = requestFields(e.bytes, l);
        d.meaning = joined(d);
        return d;
    }
    d.fate = e.fate;
    d.outcome = text(fateText(e.fate), l);
    d.roundTripMs = e.roundTripMs();
    if (e.bytes.isEmpty())
        return d;

    const auto bytes = byteSpan(e.bytes);
    if (request.size() == qsizetype(CommandFrameLength)) {
        // An echo: it confirms the frame only when it is that frame, byte for byte.
        d.echoDifferences = echoDifferences(request, e.bytes, l);
        if (d.echoDifferences.isEmpty())
            d.note = text(Text::EchoConfirms, l);
    } else if (const auto asked = d.function ? readFunction(*d.function) : std::nullopt) {
        ReplyFields r = replyFields(bytes, *asked, l);
        // A reply of the right length and CRC to another request (a late one, as a rule) is
        // decoded as what it says it is, and said so.
        const auto says = bytes.size() >= 2 ? readFunction(bytes[1]) : std::nullopt;
        if (!r.accepted && says && *says != *asked) {
            r = replyFields(bytes, *says, l);
            if (r.accepted)
                d.note = text(Text::ReplyToOther, l)
                             .arg(int(*says))
                             .arg(functionName(std::uint8_t(*says), l), d.functionName);
        }
        d.fields = std::move(r.fields);
        if (r.overflow)
            d.fields.push_back({QString(), text(Text::FieldOverflow, l)});
    }
    d.meaning = joined(d).trimmed();
    return d;
}

} // namespace qmx
