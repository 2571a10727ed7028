#pragma once
// The tools of the "工具" / "Tools" menu around the checked writes: the page, a configuration
// file or a backup compared with the controller, the list of backups (one loads into the page),
// and whether writes read the controller back (remembered in the operator's own settings).

#include "backups_window.h"
#include "compare_window.h"
#include "comparison.h"
#include "parameter_page.h"
#include "tools_context.h"
#include "unit_recording.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QSettings;

namespace qmx {

class BusyNote;

class ControllerTools : public QObject {
    Q_OBJECT
public:
    // The operator's settings file holds this key; the administrator's file is never read.
    static constexpr char VerifyKey[] = "write/verify_after_writing";

    explicit ControllerTools(const ToolsContext &context);

    QAction *verifyAction() const { return m_verify; }

    void compareWithPage();
    void compareWithFile();
    void showBackups();
    void compareWithBackup(const QString &path);
    // Puts the backup's parameters into the page; a refusal changes nothing.
    bool loadBackup(const QString &path);
    // Puts values into the page as a backup's go: every number the page shows checked first, the
    // corrections left out. A refusal changes nothing and gives its reason in `why`.
    bool putValuesIntoPage(const ControllerValues &values, ValuesFrom from, QString *why);
    // `side` against the controller as read now, in the comparison window.
    void compareWithController(const QString &title, const QString &heading,
                               const CompareSide &side);

    // The windows opened last, while they are open.
    CompareWindow *lastComparison() const { return m_comparison; }
    BackupsWindow *lastBackups() const { return m_backups; }

    // The operator's own settings: $XDG_CONFIG_HOME/qmx920/qmx920-user.ini, no fallback to the
    // system-wide files; nullptr when something other than a regular file stands there.
    static std::unique_ptr<QSettings> userSettings();
    static QString userSettingsFile();

private:
    // Reads the controller inside the link guard, then shows `side` against it: in a new window,
    // or in `refreshed` when its Refresh asked.
    // `file` is the file the side came from, for the record.
    void compareAgainst(const QString &title, const QString &heading,
                        std::function<CompareSide()> side,
                        QPointer<CompareWindow> refreshed = nullptr,
                        const std::optional<RecordedFile> &file = std::nullopt);
    CompareSide pageSide() const;
    void chooseFileToCompare();
    void tellLoad(const QString &text);

    ToolsContext m_ctx;
    BusyNote *m_busy;
    QAction *m_verify = nullptr;
    bool m_settingProblemTold = false; // a setting that cannot be saved is said once
    QPointer<CompareWindow> m_comparison;
    QPointer<BackupsWindow> m_backups;
};

} // namespace qmx
