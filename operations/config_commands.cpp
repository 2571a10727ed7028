#include "config_commands.h"

#include "config_io.h"
#include "prompter.h"
#include "prompts.h"
#include "refusal_text.h"
#include "texts.h"

#include <QLineEdit>
#include <QPushButton>

namespace qmx {

ConfigCommands::ConfigCommands(Prompter &prompter, Language language, ParameterPage &page,
                               const ConfigControls &controls, QObject *parent)
    : QObject(parent), m_prompter(prompter), m_language(language), m_page(page),
      m_boxes(controls.corrections) {
    connect(controls.save, &QPushButton::clicked, this, &ConfigCommands::chooseFileAndSave);
    connect(controls.load, &QPushButton::clicked, this, &ConfigCommands::chooseFileAndLoad);
}

void ConfigCommands::tell(const QString &text, const QString &title) {
    m_prompter.message(PromptIcon::Information, PromptButtons::Ok, text, title);
}

void ConfigCommands::chooseFileAndSave() {
    const QString name = m_prompter.saveFileName(QString::fromLatin1(ConfigFilter), {});
    if (!name.isEmpty())
        saveTo(name);
}

void ConfigCommands::chooseFileAndLoad() {
    const QString name = m_prompter.openFileName(QString::fromLatin1(ConfigFilter));
    if (!name.isEmpty())
        loadFrom(name);
}

ConfigSaveResult saveText(const ConfigSaveInput &in, Language l) {
    ConfigSaveResult r;
    ControllerValues v;
    for (std::uint8_t item : fileItems()) {
        const ItemInfo &row = itemInfo(item);
        // The characters the field is made of, when they come from a box or a caption.
        std::optional<QString> shown;
        if (row.control == Control::CorrectionBox)
            shown = in.corrections.at(std::size_t(item - FirstCorrectionItem));
        else if (const auto p = scrollParamOf(item); p && row.fileFromDisplay)
            shown = in.displays[std::size_t(*p)];
        if (shown) {
            const auto n = fileFieldNumber(*shown);
            if (!n) {
                r.error = configSaveText(item, *shown, l);
                return r;
            }
            v.items[item] = *n;
        } else if (const auto p = scrollParamOf(item)) {
            v.items[item] = in.positions[std::size_t(*p)];
        } else {
            v.items[item] = item == AcSystemItem ? in.acIndex : in.check1;
        }
    }
    // A value outside five digits (an AC system with no entry selected) would shift every later
    // field; it is named rather than written into a file that cannot be loaded.
    const ConfigSave saved = configText(v);
    if (!saved.ok())
        r.error = configSaveText(*saved.refusal, l);
    else
        r.text = saved.text;
    return r;
}

bool ConfigCommands::saveTo(const QString &fileName) {
    ConfigSaveInput in;
    for (std::size_t i = 0; i < m_boxes.size(); ++i)
        in.corrections[i] = m_boxes[i]->text();
    for (std::size_t i = 0; i < ScrollParamCount; ++i) {
        in.positions[i] = m_page.position(static_cast<ScrollParam>(i));
        in.displays[i] = m_page.display(static_cast<ScrollParam>(i));
    }
    in.acIndex = m_page.acIndex();
    in.check1 = m_page.check1();
    const ConfigSaveResult r = saveText(in, m_language);
    const QString title = text(CommonText::ConfigErrorTitle, m_language);
    if (!r.ok()) {
        tell(r.error, title);
        return false;
    }
    const AskedWrite w =
        writeAskingToReplace(m_prompter, m_language, fileName, title,
                             [&](Overwrite o) { return saveConfigFile(fileName, r.text, o); });
    if (!w.ok() && !w.declined)
        tell(configNotSavedText(fileName, *w.problem, m_language), title);
    return w.ok();
}

bool ConfigCommands::loadFrom(const QString &fileName) {
    const ConfigFileLoad r = loadConfigFile(fileName);
    if (!r.values) {
        tell(configFileLoadText(fileName, r, m_language), configFileLoadTitle(r, m_language));
        return false;
    }
    // The corrections are one unit's calibration: a file from another unit must not put its
    // values into the boxes, where one click writes them. Only the page's items are applied.
    ControllerValues page = *r.values;
    for (std::uint8_t item : correctionItems())
        page.items.erase(item);
    m_page.applyValues(page, false);
    emit fileLoaded(fileName, page);
    // Say so, as the file holds them.
    tell(text(Text::ConfigLoaded, m_language), text(Text::ConfigLoadedTitle, m_language));
    return true;
}

} // namespace qmx
