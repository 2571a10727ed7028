#pragma once
// The typed views each operation works on, made once from the controls the layout tables built.
// The main window makes them; so can tests that build the layout without the window.

#include "config_commands.h"
#include "correction_panel.h"
#include "layout.h"
#include "operator_commands.h"
#include "parameter_page.h"
#include "parameter_read.h"
#include "parameter_write.h"
#include "readings_view.h"

namespace qmx {

struct OperationViews {
    TestPageControls testPage;
    CorrectionControls corrections;
    CommandControls commands;
    ParameterControls parameters;
    ParameterReadControls parameterRead;
    ParameterWriteControls parameterWrite;
    ConfigControls config;
};

// Throws std::logic_error naming a control the layout lacks. The parameter page's bars take
// their items' facts from `items`, the item table unless a test gives its own.
OperationViews operationViews(const ui::Controls &made,
                              std::span<const ItemInfo> items = itemTable());

} // namespace qmx
