#pragma once
// The parameter write as data: the eleven (item, text, progress) steps in their fixed order,
// built from the page's values, and the checks that refuse a value before it is sent.

#include "parameter_set.h"

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace qmx {

constexpr int WriteStepCount = 11;
constexpr int WriteDoneProgress = 100;
constexpr int WriteHoldMs = 500; // the final 100% stays on screen this long

// The page's values as the write sends them: displays, not scroll positions.
struct WritePageValues {
    Priority priority = Priority::Source1;
    int acIndex = FactoryAcIndex;
    GenContact genContact = GenContact::NormallyClosed;
    std::array<QString, ScrollParamCount> displays; // in ScrollParam order
    int check1 = CheckUnchecked;
};

struct WriteStep {
    std::uint8_t item = 0;
    QString text;              // handed to Send_Com_String
    int progress = 0;          // the bar's value once the item is confirmed
    QString progressText;      // Write_Label's text at that moment
    bool showProgress = false; // the bar and the label are made visible after this step
};

struct WritePlan {
    std::vector<WriteStep> steps;
    QString doneText; // the label at 100
    QString error;    // why the write is refused, in the operator's language
    bool ok() const { return error.isEmpty(); }
};

// `started` tells whether items have already gone out, which the refusal says.
WritePlan planWrite(const WritePageValues &v, std::uint8_t langFlag, bool started = false);

QString writeConfirmText(std::uint8_t langFlag);
QString writeConfirmTitle(std::uint8_t langFlag);
QString progressText(int value, std::uint8_t langFlag, bool doneWording);

} // namespace qmx
