#pragma once
// The parameter write as data: the eleven items in their fixed order with their progress, and
// the one check that takes each item's value from the page as a number.

#include "language.h"
#include "parameter_set.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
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

// One item's value as the page holds it, checked: the number sent, or the refusal naming the
// item and its text (without what it means for the write).
struct TakenValue {
    std::optional<quint16> value;
    QString refusal;
};

// The item sent at step 0..10 (1, 2, 3, 6, 7, 8, 9, 10, 17, 18, 19).
std::uint8_t writeItemAt(int step);
// The value of step's item, taken from the page now.
TakenValue takeValue(const WritePageValues &v, int step, Language l);

struct WriteStep {
    std::uint8_t item = 0;
    quint16 value = 0;
    int progress = 0;          // the bar's value once the item is confirmed
    QString progressText;      // Write_Label's text at that moment
    bool showProgress = false; // the bar and the label are made visible after this step
};

// Step 0..10 sending value, with what the page shows once it is confirmed.
WriteStep writeStep(int step, quint16 value, Language l);

struct WritePlan {
    std::vector<WriteStep> steps;
    QString doneText; // the label at 100
    QString error;    // why the write is refused, in the operator's language; nothing is sent
    bool ok() const { return error.isEmpty(); }
};

// Every value the write will send, checked before the first frame: a write that cannot complete
// sends nothing.
WritePlan planWrite(const WritePageValues &v, Language l);

QString progressText(int value, Language l, bool doneWording);
// "a、b、c" or "a, b, c": the items already written, for a write that stopped.
QString itemList(const std::vector<std::uint8_t> &items, Language l);

} // namespace qmx
