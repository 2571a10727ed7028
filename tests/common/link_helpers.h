#pragma once
// Link-level helpers the tests share: the frames a memory port sent, and one item written as the
// operations write it.

#include "item_write.h"
#include "memory_port.h"
#include "prompts.h"

#include <QList>

// Every frame the port sent, in order.
inline QList<QByteArray> sentFrames(const qmx::MemoryPort &port) {
    QList<QByteArray> out;
    for (const auto &s : port.sent())
        out << s.bytes;
    return out;
}

// One item written as the operations write it: tries in series of three, and between series the
// operator's Retry or Cancel, asked through the prompter.
inline bool promptedWrite(qmx::Link &link, qmx::Prompter &prompter, std::uint8_t item,
                          quint16 value, qmx::Language language = qmx::Language::English) {
    return qmx::writeItem(link, item, value,
                          [&] { return qmx::retryAfterFailures(prompter, language); });
}
