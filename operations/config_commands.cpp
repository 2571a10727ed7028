#include "config_commands.h"

#include "config_io.h"
#include "prompter.h"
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
    const QString name = m_prompter.saveFileName(QString::fromLatin1(ConfigFilter));
    if (!name.isEmpty())
        saveTo(name);
}

void ConfigCommands::chooseFileAndLoad() {
    const QString name = m_prompter.openFileName(QString::fromLatin1(ConfigFilter));
    if (!name.isEmpty())
        loadFrom(name);
}

bool ConfigCommands::saveTo(const QString &fileName) {
    ConfigSaveInput in;
    for (std::size_t i = 0; i < m_boxes.size(); ++i)
        in.corrections[i] = m_boxes[i]->text();
    for (std::size_t i = 0; i < ScrollParamCount; ++i)
        in.positions[i] = m_page.position(static_cast<ScrollParam>(i));
    in.switchDelayText = m_page.display(ScrollParam::SwitchDelay);
    in.overCloseText = m_page.display(ScrollParam::OverClose);
    in.acIndex = m_page.acIndex();
    in.check1 = m_page.check1();
    const ConfigSaveResult r = configText(in, m_language);
    if (!r.ok()) {
        tell(r.error, text(Text::ConfigErrorTitle, m_language));
        return false;
    }
    const QString error = saveConfigFile(fileName, r.text, m_language);
    if (error.isEmpty())
        return true;
    tell(error, text(Text::ConfigErrorTitle, m_language));
    return false;
}

bool ConfigCommands::loadFrom(const QString &fileName) {
    const ConfigFileLoad r = loadConfigFile(fileName, m_language);
    if (!r.values) {
        tell(r.message, r.title);
        return false;
    }
    apply(*r.values);
    // The file holds no items 1 and 3: a later write keeps the controller's own.
    m_page.forgetHiddenItems();
    // The corrections are one unit's calibration: a file from another unit must not put its
    // values into the boxes, where one click writes them. Say so, as the file holds them.
    tell(text(Text::ConfigLoaded, m_language), text(Text::ConfigLoadedTitle, m_language));
    return true;
}

void ConfigCommands::apply(const ConfigValues &v) {
    using P = ScrollParam;
    m_page.setPosition(P::Abnormal1, v.abnormal1);
    m_page.setPosition(P::Abnormal2, v.abnormal2);
    m_page.setPosition(P::StopDelay, v.stopDelay);
    m_page.setPosition(P::OverVolt, v.overVolt);
    m_page.setPosition(P::BelowVolt, v.belowVolt);
    m_page.setAcIndex(v.acIndex);
    m_page.setPosition(P::SwitchDelay, v.switchDelay);
    m_page.setPosition(P::OverClose, v.overClose);
    // Again from the positions: this also replaces a text typed into ABNormalⅡ_Delay whose
    // position did not change.
    for (P p : {P::Abnormal1, P::Abnormal2, P::StopDelay, P::OverVolt, P::BelowVolt, P::SwitchDelay,
                P::OverClose})
        m_page.setDisplay(p, QString::number(m_page.position(p)));
    m_page.setCheck1(v.check1);
}

} // namespace qmx
