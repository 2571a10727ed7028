#pragma once
// A progress note for work that may take more than half a second (a read of the controller, the
// drawing of a report): it appears only if the work is still running then, says what is being
// done with a moving bar, and goes when the work ends. It takes no input: the work cannot be
// cancelled half way, and the window stays usable beside it.

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>

namespace qmx {

class BusyNote : public QObject {
    Q_OBJECT
public:
    static constexpr int ShowAfterMs = 500;

    explicit BusyNote(QWidget &window);
    ~BusyNote() override;

    // Starts (or renames) the work in progress; the note shows after ShowAfterMs.
    void start(const QString &what);
    void stop();
    bool running() const { return m_dialog != nullptr; }

private:
    QWidget &m_window;
    QPointer<QProgressDialog> m_dialog;
    QTimer m_showTimer;
};

} // namespace qmx
