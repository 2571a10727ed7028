#pragma once
// The six voltage correction boxes of the test page, and where each one's text comes from: the
// start value (read from no controller), a reading of the controller on this connection (within
// the item's range or not), a reading of an earlier connection, or the operator's typing. Only a
// reading within range or what the operator typed may be written: every other box is greyed
// with the reason, as the other readings are while they are not live, and stays typable.

#include "items.h"
#include "language.h"

#include <QObject>
#include <QPalette>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

class QLineEdit;

namespace qmx {

class CorrectionBoxes : public QObject {
    Q_OBJECT
public:
    // Where a box's text came from, when the operator has not typed over it since.
    enum class Source : std::uint8_t {
        NotRead,        // the start value: no controller's
        Read,           // the controller's, within the item's range
        HeldOutOfRange, // the controller's, but no value the item takes (a blank unit's 65535)
        Old,            // read before the port was lost or changed: perhaps another unit's
    };

    CorrectionBoxes(const std::array<QLineEdit *, CorrectionCount> &boxes, Language language,
                    QObject *parent = nullptr);

    // The start value, in every box, read from no controller.
    void showStart(const QString &text);
    // The corrections read, in item order 11..16, as the reply carries them: 0x8000 and more
    // included. Overwrites every box, typed or not.
    void showRead(const std::vector<std::uint16_t> &fields);
    // The port went away or changed: what was read is out of date.
    void markOld();

    Source source(int phase) const { return m_source[std::size_t(phase)]; }
    // The operator changed the box since the program last set it.
    bool typed(int phase) const;
    // Why the box cannot be written as it stands, in a sentence; empty when it can.
    QString whyNotSendable(int phase) const;

private:
    // Why the box shows no value to write, for its tooltip and for a write's refusal; both empty
    // when it shows one.
    struct Why {
        QString tip;
        QString refusal;
    };
    Why why(int phase) const;
    void show(int phase);

    std::array<QLineEdit *, CorrectionCount> m_boxes;
    Language m_language;
    std::array<Source, CorrectionCount> m_source{};
    std::array<QString, CorrectionCount> m_shown;        // the text the program put there
    std::array<std::uint16_t, CorrectionCount> m_held{}; // HeldOutOfRange: what the unit holds
    std::array<QPalette, CorrectionCount> m_design;      // the boxes' own colours
};

} // namespace qmx
