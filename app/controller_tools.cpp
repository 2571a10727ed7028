/*
 * Adds the comparing and backup entries to the Tools menu and runs each comparison as one
 * exclusive read of the controller on the link, followed by a table window. compareWithPage,
 * compareWithFile (through chooseFileToCompare) and compareWithBackup each supply a function
 * giving the compared side. compareAgainst reads the controller, calls that function only
 * afterwards, records the result, then shows a new window or refreshes the one that asked. Dialogs
 * and boxes are deferred with whenLinkFree so they do not run inside a link exchange. The verify
 * toggle sets m_ctx.writes.verify and is saved in the operator's settings, and loadBackup checks
 * every value through putValuesIntoPage before the page changes.
 */
#include "controller_tools.h"

#include "backups_window.h"
#include "busy_note.h"
#include "compare_window.h"
#include "config_io.h"
#include "correction_panel.h"
#include "file_access.h"
#include "item_words.h"
#include "link.h"
#include "parameter_page.h"
#include "prompts.h"
#include "refusal_text.h"
#include "sampling_cycle.h"
#include "settings_file.h"
#include "texts.h"
#include "tool_window_place.h"
#include "write_plan.h"

#include <QAction>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>

#include <utility>

namespace qmx {

// The one path used both to read and to save the verify setting, and named in the message when a
// save fails.
QString ControllerTools::userSettingsFile() {
    return userSettingsPath(QStringLiteral("qmx920-user"));
}

// May return nullptr, so every caller checks the pointer before reading or writing through it.
std::unique_ptr<QSettings> ControllerTools::userSettings() {
    return openSettingsFile(userSettingsFile());
}

ControllerTools::ControllerTools(const ToolsContext &context)
    : QObject(&context.window), m_ctx(context), m_busy(new BusyNote(m_ctx.window)) {
    const Language l = m_ctx.language;
    QMenu *menu = &m_ctx.menu;
    // The entries go in this order: compare with page, compare with a file, backups, then a
    // separator and the checkable verify entry.
    QAction *compare = menu->addAction(text(Text::ToolsCompare, l));
    compare->setObjectName(QStringLiteral("Menu_Compare"));
    connect(compare, &QAction::triggered, this, &ControllerTools::compareWithPage);
    QAction *compareFile = menu->addAction(text(Text::ToolsCompareFile, l));
    compareFile->setObjectName(QStringLiteral("Menu_Compare_File"));
    connect(compareFile, &QAction::triggered, this, &ControllerTools::compareWithFile);
    QAction *backups = menu->addAction(text(Text::ToolsBackups, l));
    backups->setObjectName(QStringLiteral("Menu_Backups"));
    connect(backups, &QAction::triggered, this, &ControllerTools::showBackups);
    menu->addSeparator();
    m_verify = menu->addAction(text(Text::ToolsVerify, l));
    m_verify->setObjectName(QStringLiteral("Menu_Verify"));
    m_verify->setCheckable(true);
    const auto settings = userSettings();
    // Verify starts on unless a usable settings file stores false: with no settings object, or no
    // stored key, the default is true.
    m_verify->setChecked(!settings || settings->value(QLatin1String(VerifyKey), true).toBool());
    // The write plan gets the starting state here, because toggled fires only on later changes.
    m_ctx.writes.verify = m_verify->isChecked();
    // Each toggle changes the writes at once, before the save is tried, so the value in use does
    // not depend on the save succeeding.
    connect(m_verify, &QAction::toggled, this, [this](bool on) {
        m_ctx.writes.verify = on;
        const auto s = userSettings();
        if (s)
            s->setValue(QLatin1String(VerifyKey), on);
        const Language lang = m_ctx.language;
        // An empty reason means the value reached the file; a null settings object is handed on as
        // it is.
        const QString why = settingsNotSaved(s.get(), userSettingsFile(), lang);
        // std::exchange sets the flag and returns its old value, so only the first failed save of
        // this object shows a box and later failures stay silent.
        if (!why.isEmpty() && !std::exchange(m_settingProblemTold, true))
            m_ctx.prompter.message(PromptIcon::Information, PromptButtons::Ok,
                                   text(Text::SettingNotSaved, lang)
                                       .arg(QDir::toNativeSeparators(userSettingsFile()), why),
                                   text(Text::MenuTools, lang));
    });
}

// Fills the side in two passes: every parameter item, hidden ones marked as kept from the
// controller, then the correction boxes, which are set last and so win for any item both lists
// hold.
CompareSide ControllerTools::pageSide() const {
    ParameterPage &page = m_ctx.page;
    // The hidden items go out as the write's own backup read finds them.
    const std::set<std::uint8_t> kept(hiddenItems().begin(), hiddenItems().end());
    // Each item as a write would take it now; a box the write would refuse shows its own text.
    const auto cell = [](const TakenValue &t) {
        // A taken value without a number is expected to carry a refusal, whose shown text fills
        // the cell.
        return t.value ? CompareCell{*t.value, SideNote::None, {}}
                       : CompareCell{std::nullopt, SideNote::Refused, t.refusal->shown};
    };
    CompareSide side;
    for (std::uint8_t item : parameterItems())
        side[item] = kept.count(item) ? CompareCell{std::nullopt, SideNote::KeptFromController, {}}
                                      : cell(page.take(item));
    const auto &boxes = m_ctx.corrections.boxes;
    // Boxes and correctionItems() are paired by index; at() throws if there are more boxes than
    // correction items.
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const std::uint8_t item = correctionItems().at(i);
        side[item] = cell(takeShown(item, boxes[i]->text()));
    }
    return side;
}

void ControllerTools::compareAgainst(const QString &title, const QString &heading,
                                     std::function<CompareSide()> side,
                                     QPointer<CompareWindow> refreshed,
                                     const std::optional<RecordedFile> &file) {
    Link &link = m_ctx.link;
    const bool refreshing = refreshed != nullptr;
    // The button stays disabled for the whole read, so a second Refresh cannot be queued behind
    // the first.
    if (refreshing)
        refreshed->refreshButton()->setEnabled(false);
    // Everything is captured by copy, so title, side, file and the QPointer, which nulls itself if
    // the window dies, outlive this call until the exclusive run executes.
    link.runExclusive(QStringLiteral("compare"), [=, this, &link] {
        const Language l = m_ctx.language;
        // The note goes with the read on every path, an escaping fault included.
        m_busy->start(text(Text::BusyReadingController, l));
        // Stopping on scope exit pairs the single start with exactly one stop, the early returns
        // below included.
        const auto noteDone = qScopeGuard([this] { m_busy->stop(); });
        std::optional<ControllerValues> held;
        // The connection taken before the read lets the check below tell whether the port closed
        // or reopened while it ran.
        const Connection readOn = link.port().connection();
        try {
            held = readControllerValues(link, true).values;
        } catch (const PortError &) {
            // No port: the same message as an unanswered read.
        }
        if (link.port().connection() != readOn)
            held.reset(); // the line went away during the read: nothing of it is the unit's
        // After shutdown nothing is recorded or shown.
        if (link.isShutDown())
            return;
        // A window closed while it was being refreshed wants nothing more.
        if (refreshing && !refreshed)
            return;
        // Re-enabled only after the check above has found the window still alive.
        if (refreshed)
            refreshed->refreshButton()->setEnabled(true);
        // The side as it stands now is what is shown and what is recorded.
        const CompareSide compared = side();
        // Recorded even when the controller did not answer, with `held` empty, so the record keeps
        // the attempt.
        m_ctx.recording.recordComparison(compared, held, file);
        if (!held) {
            // After the read has let go of the link: the box does not stop the sampling.
            whenLinkFree(link, this, [this, l] { showNoResponse(m_ctx.prompter, l); });
            return;
        }
        // The same time is given to the write plan with the values and shown in the window.
        const QDateTime readAt = QDateTime::currentDateTime();
        m_ctx.writes.noteRead(*held, readAt);
        // A refresh reuses its own window and stops here: no new window and no new connections.
        if (refreshed) {
            refreshed->showRows(compareRows(compared, *held), readAt);
            return;
        }
        // Only one comparison window stays open: the earlier one closes before the new one is
        // made.
        if (m_comparison)
            m_comparison->close();
        auto *shown = new CompareWindow(title, heading, l, &m_ctx.window);
        m_comparison = shown;
        // What it shows of the controller belongs to the connection it was read on.
        connect(&link.port(), &Port::connectionChanged, shown, &CompareWindow::forgetController);
        // Refresh calls compareAgainst again with the same side function, so a page comparison
        // takes the page anew each time, while a file or backup side stays as loaded; `shown`
        // becomes the QPointer argument, which goes null if the window is destroyed before that
        // read finishes.
        connect(shown, &CompareWindow::refreshRequested, this,
                [this, title, heading, side, shown, file] {
                    compareAgainst(title, heading, side, shown, file);
                });
        shown->showRows(compareRows(compared, *held), readAt);
        // Beside the main window, so that its menu and page stay in sight.
        placeToolWindow(*shown, m_ctx.window, nullptr, {});
        shown->show();
    });
}

void ControllerTools::compareWithPage() {
    const Language l = m_ctx.language;
    // The page as it stands when the controller has answered.
    compareAgainst(text(Text::MenuCompare, l), text(Text::ComparePage, l),
                   [this] { return pageSide(); });
}

void ControllerTools::compareWithFile() {
    // The file dialog is opened between ticks, never inside one.
    whenLinkFree(m_ctx.link, this, [this] { chooseFileToCompare(); });
}

// Asks for a name, reads the file within ConfigReadLimit, parses it, and only then starts the
// comparison; each failure shows one box and stops, and a cancelled dialog does nothing.
void ControllerTools::chooseFileToCompare() {
    const Language l = m_ctx.language;
    Prompter &p = m_ctx.prompter;
    const QString name = p.openFileName(QString::fromLatin1(ConfigFilter));
    if (name.isEmpty())
        return;
    // A path that is not a regular file gets its own reason instead of the read error.
    const FileRead f = readRegularFile(name, ConfigReadLimit);
    if (!f.ok()) {
        p.message(PromptIcon::Information, PromptButtons::Ok,
                  text(CommonText::ConfigCannotRead, l)
                      .arg(name, f.notRegular ? text(CommonText::NotRegularOther, l) : f.error),
                  text(CommonText::ConfigErrorTitle, l));
        return;
    }
    const ConfigLoad r = parseConfigText(QString::fromLatin1(f.bytes));
    if (!r.values) {
        p.message(PromptIcon::Information, PromptButtons::Ok, configLoadText(*r.refusal, l),
                  configLoadTitle(*r.refusal, l));
        return;
    }
    const CompareSide side = fileSide(*r.values);
    // The record names the file and the SHA-256 of exactly the bytes that were parsed, in
    // lowercase hex.
    const RecordedFile compared{
        name,
        QString::fromLatin1(QCryptographicHash::hash(f.bytes, QCryptographicHash::Sha256).toHex())};
    // The side is fixed at choosing time: Refresh compares the same parsed contents again, not
    // whatever the file holds later.
    compareAgainst(
        text(Text::CompareFileTitle, l).arg(QFileInfo(name).fileName()), text(Text::CompareFile, l),
        [side] { return side; }, nullptr, compared);
}

void ControllerTools::showBackups() {
    // Opening again closes the earlier list, and the new one takes the store's list as it is now.
    if (m_backups)
        m_backups->close();
    m_backups = new BackupsWindow(m_ctx.writes.store.list(), m_ctx.language, &m_ctx.window);
    // Their messages are boxes: shown between ticks, never inside one.
    connect(m_backups, &BackupsWindow::loadRequested, this, [this](const QString &path) {
        whenLinkFree(m_ctx.link, this, [this, path] {
            // The list closes after a successful load, but only if it still exists when the
            // deferred call runs.
            if (loadBackup(path) && m_backups)
                m_backups->close();
        });
    });
    connect(m_backups, &BackupsWindow::compareRequested, this, [this](const QString &path) {
        whenLinkFree(m_ctx.link, this, [this, path] { compareWithBackup(path); });
    });
    placeToolWindow(*m_backups, m_ctx.window, nullptr, {});
    m_backups->show();
}

void ControllerTools::compareWithBackup(const QString &path) {
    const Language l = m_ctx.language;
    BackupProblem why;
    const auto b = m_ctx.writes.store.load(path, &why);
    // A backup the store cannot load shows the store's reason and starts no read.
    if (!b) {
        tellLoad(text(Text::BackupCannotLoad, l).arg(path, backupProblemText(why, l)));
        return;
    }
    const CompareSide side = backupSide(*b);
    // The title carries the backup's time, and the record takes a hash computed from the backup
    // file's path.
    compareAgainst(
        text(Text::CompareBackupTitle, l)
            .arg(b->time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))),
        text(Text::CompareBackup, l), [side] { return side; }, nullptr,
        RecordedFile{path, fileSha256(path)});
}

void ControllerTools::tellLoad(const QString &message) {
    m_ctx.prompter.message(PromptIcon::Information, PromptButtons::Ok, message,
                           text(Text::BackupLoadedTitle, m_ctx.language));
}

bool ControllerTools::loadBackup(const QString &path) {
    const Language l = m_ctx.language;
    BackupProblem why;
    const auto b = m_ctx.writes.store.load(path, &why);
    QString refused;
    // The store's failure and the page's refusal share one message; only a successful load is
    // noted in the record.
    if (!b)
        refused = backupProblemText(why, l);
    else if (putValuesIntoPage(b->values, &refused)) {
        // Written unchanged, it is this backup put back: the record names it.
        ControllerValues shown = b->values;
        for (std::uint8_t item : correctionItems())
            shown.items.erase(item);
        m_ctx.recording.noteLoadedFile(path, shown);
        tellLoad(text(Text::BackupLoaded, l));
        return true;
    }
    tellLoad(text(Text::BackupCannotLoad, l).arg(path, refused));
    return false;
}

// A check pass over all items comes before the apply, so a refusal returns with the page
// untouched.
bool ControllerTools::putValuesIntoPage(const ControllerValues &given, QString *why) {
    const Language l = m_ctx.language;
    // Every value the page shows as a number checked before any is applied: the page takes all
    // of them or none.
    for (std::uint8_t item : parameterItems()) {
        const ItemInfo &row = itemInfo(item);
        // Only scroll bar and choice items have a range to check; every other control passes
        // unchecked.
        if (row.control != Control::ScrollBar && row.control != Control::Choice)
            continue;
        const std::optional<int> v = given.at(item);
        // A missing value passes; a present one outside [min, max] refuses the whole set, e.g.
        // with min 0 and max 100 a value of 101 gives the message with item, 101, 0 and 100.
        if (v && (*v < row.min || *v > row.max)) {
            if (why)
                *why = text(Text::BackupValueRefused, l)
                           .arg(itemName(item, l), QString::number(*v), QString::number(row.min),
                                QString::number(row.max));
            return false;
        }
    }
    ParameterPage &page = m_ctx.page;
    ControllerValues values = given;
    // The corrections are removed from a copy, leaving `given` as it was.
    for (std::uint8_t item : correctionItems())
        values.items.erase(item);
    page.applyValues(values, true);
    // After applying, the parameter page is brought into view.
    m_ctx.showParamPage();
    return true;
}

void ControllerTools::compareWithController(const QString &title, const QString &heading,
                                            const CompareSide &side) {
    // A fixed side from the caller with no file recorded; Refresh compares that same side again.
    compareAgainst(title, heading, [side] { return side; });
}

} // namespace qmx
