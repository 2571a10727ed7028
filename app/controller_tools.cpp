#include "controller_tools.h"

#include "backups_window.h"
#include "compare_window.h"
#include "config_file.h"
#include "correction_panel.h"
#include "file_access.h"
#include "main_window.h"
#include "parameter_names.h"
#include "prompts.h"
#include "settings_file.h"
#include "texts.h"
#include "value_text.h"
#include "write_plan.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>

#include <utility>

namespace qmx {

namespace {
constexpr qint64 ConfigReadLimit = 4096;
} // namespace

QString ControllerTools::userSettingsFile() {
    return userSettingsPath(QStringLiteral("qmx920-user"));
}

std::unique_ptr<QSettings> ControllerTools::userSettings() {
    return openSettingsFile(userSettingsFile());
}

ControllerTools::ControllerTools(MainWindow &window) : QObject(&window), m_window(window) {
    const Language l = window.language();
    QMenu *menu = window.toolsMenu();
    QAction *compare = menu->addAction(text(Text::MenuCompare, l));
    compare->setObjectName(QStringLiteral("Menu_Compare"));
    connect(compare, &QAction::triggered, this, &ControllerTools::compareWithPage);
    QAction *compareFile = menu->addAction(text(Text::MenuCompareFile, l));
    compareFile->setObjectName(QStringLiteral("Menu_Compare_File"));
    connect(compareFile, &QAction::triggered, this, &ControllerTools::compareWithFile);
    QAction *backups = menu->addAction(text(Text::MenuBackups, l));
    backups->setObjectName(QStringLiteral("Menu_Backups"));
    connect(backups, &QAction::triggered, this, &ControllerTools::showBackups);
    menu->addSeparator();
    m_verify = menu->addAction(text(Text::MenuVerify, l));
    m_verify->setObjectName(QStringLiteral("Menu_Verify"));
    m_verify->setCheckable(true);
    const auto settings = userSettings();
    m_verify->setChecked(!settings || settings->value(QLatin1String(VerifyKey), true).toBool());
    window.writeContext().verify = m_verify->isChecked();
    connect(m_verify, &QAction::toggled, this, [this](bool on) {
        m_window.writeContext().verify = on;
        const auto s = userSettings();
        if (s)
            s->setValue(QLatin1String(VerifyKey), on);
        const Language lang = m_window.language();
        const QString why = settingsNotSaved(s.get(), userSettingsFile(), lang);
        if (!why.isEmpty() && !std::exchange(m_settingProblemTold, true))
            m_window.prompter().message(PromptIcon::Information, PromptButtons::Ok,
                                        text(Text::SettingNotSaved, lang)
                                            .arg(QDir::toNativeSeparators(userSettingsFile()), why),
                                        text(Text::MenuTools, lang));
    });
}

CompareSide ControllerTools::pageSide() const {
    const Language l = m_window.language();
    ParameterPage &page = m_window.parameterPage();
    const WritePageValues v = page.writeValues();
    const std::set<std::uint8_t> kept = page.hiddenItemsNotRead();
    CompareSide side;
    for (int step = 0; step < WriteStepCount; ++step) {
        const std::uint8_t item = writeItemAt(step);
        CompareCell &cell = side[item];
        if (kept.count(item)) {
            cell.shown = text(Text::KeptFromController, l);
            continue;
        }
        const TakenValue t = takeValue(v, step, l);
        cell.value = t.value;
        if (!t.value) {
            // The box's own text: the write would refuse it.
            for (std::size_t i = 0; i < ScrollParamCount; ++i)
                if (scrollParams[i].item == item)
                    cell.shown = v.displays[i];
            cell.differs = true;
        }
    }
    const auto &boxes = m_window.views().corrections.boxes;
    for (int i = 0; i < CorrectionCount; ++i) {
        CompareCell &cell = side[std::uint8_t(FirstCorrectionItem + i)];
        const QString shown = boxes[std::size_t(i)]->text();
        if (const CheckedValue c = checkValue(shown, 0, CorrectionPanel::MaxCorrection); c.ok()) {
            cell.value = c.value;
        } else {
            cell.shown = shown;
            cell.differs = true;
        }
    }
    return side;
}

void ControllerTools::compareAgainst(const QString &title, const QString &heading,
                                     std::function<CompareSide()> side) {
    Link &link = m_window.link();
    link.runExclusive(QStringLiteral("compare"), [this, &link, title, heading, side] {
        const Language l = m_window.language();
        std::optional<ControllerValues> held;
        try {
            held = readControllerValues(link, true).values;
        } catch (const PortError &) {
            // No port: the same message as an unanswered read.
        }
        if (link.isShutDown())
            return;
        if (!held) {
            showNoResponse(m_window.prompter(), l);
            return;
        }
        if (m_comparison)
            m_comparison->close();
        m_comparison =
            new CompareWindow(title, heading, compareRows(side(), *held, l), l, &m_window);
        m_comparison->show();
    });
}

void ControllerTools::compareWithPage() {
    const Language l = m_window.language();
    // The page as it stands when the controller has answered.
    compareAgainst(text(Text::MenuCompare, l), text(Text::ComparePage, l),
                   [this] { return pageSide(); });
}

void ControllerTools::compareWithFile() {
    const Language l = m_window.language();
    Prompter &p = m_window.prompter();
    const QString name = p.openFileName(QString::fromLatin1(ConfigFilter));
    if (name.isEmpty())
        return;
    const FileRead f = readRegularFile(name, ConfigReadLimit);
    if (!f.ok()) {
        p.message(PromptIcon::Information, PromptButtons::Ok,
                  text(Text::ConfigCannotRead, l)
                      .arg(name, f.notRegular ? text(Text::NotRegularOther, l) : f.error),
                  text(Text::ConfigErrorTitle, l));
        return;
    }
    const ConfigLoadResult r = parseConfigText(QString::fromLatin1(f.bytes), l);
    if (!r.values) {
        p.message(PromptIcon::Information, PromptButtons::Ok, r.message, r.title);
        return;
    }
    const CompareSide side = fileSide(*r.values, l);
    compareAgainst(text(Text::CompareFileTitle, l).arg(QFileInfo(name).fileName()),
                   text(Text::CompareFile, l), [side] { return side; });
}

void ControllerTools::showBackups() {
    if (m_backups)
        m_backups->close();
    m_backups =
        new BackupsWindow(m_window.writeContext().store.list(), m_window.language(), &m_window);
    connect(m_backups, &BackupsWindow::loadRequested, this, [this](const QString &path) {
        if (loadBackup(path) && m_backups)
            m_backups->close();
    });
    connect(m_backups, &BackupsWindow::compareRequested, this, &ControllerTools::compareWithBackup);
    m_backups->show();
}

void ControllerTools::compareWithBackup(const QString &path) {
    const Language l = m_window.language();
    QString why;
    const auto b = m_window.writeContext().store.load(path, &why);
    if (!b) {
        tellLoad(text(Text::BackupCannotLoad, l).arg(path, why));
        return;
    }
    const CompareSide side = backupSide(*b, l);
    compareAgainst(text(Text::CompareBackupTitle, l)
                       .arg(b->time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))),
                   text(Text::CompareBackup, l), [side] { return side; });
}

void ControllerTools::tellLoad(const QString &message) {
    m_window.prompter().message(PromptIcon::Information, PromptButtons::Ok, message,
                                text(Text::BackupLoadedTitle, m_window.language()));
}

bool ControllerTools::loadBackup(const QString &path) {
    const Language l = m_window.language();
    QString why;
    const auto b = m_window.writeContext().store.load(path, &why);
    const auto refuse = [&](const QString &reason) {
        tellLoad(text(Text::BackupCannotLoad, l).arg(path, reason));
        return false;
    };
    if (!b)
        return refuse(why);
    const auto &items = b->values.items;
    // Every value checked before any is applied: the page takes all of them or none.
    for (std::size_t i = 0; i < ScrollParamCount; ++i) {
        const ScrollParamInfo &p = scrollParams[i];
        const int v = items.at(p.item);
        if (v < p.min || v > p.max)
            return refuse(text(Text::BackupValueRefused, l)
                              .arg(itemName(p.item, l), QString::number(v), QString::number(p.min),
                                   QString::number(p.max)));
    }
    if (items.at(AcSystemItem) >= AcIndexCount)
        return refuse(text(Text::BackupValueRefused, l)
                          .arg(itemName(AcSystemItem, l), QString::number(items.at(AcSystemItem)),
                               QStringLiteral("0"), QString::number(AcIndexCount - 1)));

    ParameterPage &page = m_window.parameterPage();
    for (std::size_t i = 0; i < ScrollParamCount; ++i) {
        const auto p = ScrollParam(i);
        page.setPosition(p, items.at(scrollParams[i].item));
        // Again from the position: a text typed into ABNormalⅡ_Delay goes too.
        page.setDisplay(p, QString::number(page.position(p)));
    }
    page.setAcIndex(items.at(AcSystemItem));
    // As a read takes it: any value above 0 is on.
    page.setCheck1(items.at(MissPhaseItem) > 0 ? CheckChecked : CheckUnchecked);
    if (const quint16 code = items.at(PriorityItem); code >= 1 && code <= 3)
        page.setPriority(Priority(code));
    if (const quint16 code = items.at(GenContactItem); code <= 1)
        page.setGenContact(GenContact(code));
    // Perhaps another controller's: like a file, a backup does not make items 1 and 3 the
    // controller's.
    page.forgetHiddenItems();
    m_window.showParamPage();
    tellLoad(text(Text::BackupLoaded, l));
    return true;
}

} // namespace qmx
