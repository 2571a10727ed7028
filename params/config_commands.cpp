#include "config_commands.h"

#include "prompter.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>

namespace qmx {

ConfigCommands::ConfigCommands(Prompter &prompter, Language language, ParameterPage &page,
                               const ConfigControls &controls, QObject *parent)
    : QObject(parent), m_prompter(prompter), m_language(language), m_page(page),
      m_boxes(controls.corrections) {
    connect(controls.save, &QPushButton::clicked, this,
            &ConfigCommands::Save_Protect_Command_Click);
    connect(controls.load, &QPushButton::clicked, this,
            &ConfigCommands::Load_Protect_Command_Click);
}

void ConfigCommands::tell(const QString &text, const QString &title) {
    m_prompter.message(PromptIcon::Information, PromptButtons::Ok, text, title);
}

void ConfigCommands::Save_Protect_Command_Click() {
    const QString name = m_prompter.saveFileName(QString::fromLatin1(ConfigFilter));
    if (!name.isEmpty())
        saveTo(name);
}

void ConfigCommands::Load_Protect_Command_Click() {
    const QString name = m_prompter.openFileName(QString::fromLatin1(ConfigFilter));
    if (!name.isEmpty())
        loadFrom(name);
}

bool ConfigCommands::saveTo(const QString &fileName) {
    const auto lang = static_cast<std::uint8_t>(m_language);
    ConfigSaveInput in;
    for (std::size_t i = 0; i < m_boxes.size(); ++i)
        in.corrections[i] = m_boxes[i]->text();
    for (std::size_t i = 0; i < ScrollParamCount; ++i)
        in.positions[i] = m_page.position(static_cast<ScrollParam>(i));
    in.switchDelayText = m_page.display(ScrollParam::SwitchDelay);
    in.overCloseText = m_page.display(ScrollParam::OverClose);
    in.acIndex = m_page.acIndex();
    in.check1 = m_page.check1();
    const ConfigSaveResult r = SaveConfigVal2(in, lang);
    if (!r.ok()) {
        tell(r.error, configErrorTitle(lang));
        return false;
    }
    // The old file is replaced only once the new one is complete on disk.
    QSaveFile file(fileName);
    const bool written = file.open(QIODevice::WriteOnly) &&
                         file.write(r.text.toLatin1() + "\r\n") == r.text.size() + 2 &&
                         file.commit();
    if (!written) {
        const QString why = file.errorString();
        file.cancelWriting();
        tell(lang == 0
                 ? QStringLiteral("无法保存配置文件“%1”：%2。原有文件未改动。").arg(fileName, why)
                 : QStringLiteral("Cannot save the configuration file \"%1\": %2. Any "
                                  "existing file was left unchanged.")
                       .arg(fileName, why),
             configErrorTitle(lang));
        return false;
    }
    return true;
}

bool ConfigCommands::loadFrom(const QString &fileName) {
    const auto lang = static_cast<std::uint8_t>(m_language);
    QFile file(fileName);
    QByteArray bytes;
    bool readOk = file.open(QIODevice::ReadOnly);
    if (readOk) {
        bytes = file.read(ReadLimit);
        readOk = file.error() == QFileDevice::NoError;
    }
    if (!readOk) {
        tell(lang == 0 ? QStringLiteral("无法读取配置文件“%1”：%2。页面未作任何改动。")
                             .arg(fileName, file.errorString())
                       : QStringLiteral("Cannot read the configuration file \"%1\": %2. Nothing "
                                        "was changed.")
                             .arg(fileName, file.errorString()),
             configErrorTitle(lang));
        return false;
    }
    // One byte, one character: positions in the text are byte positions in the file.
    const ConfigLoadResult r = LoadConfigVal2(QString::fromLatin1(bytes), lang);
    if (!r.values) {
        tell(r.message, r.title);
        return false;
    }
    apply(*r.values);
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
    for (std::size_t i = 0; i < m_boxes.size(); ++i)
        m_boxes[i]->setText(QString::number(v.corrections[i]));
}

} // namespace qmx
