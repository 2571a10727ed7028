#pragma once
// The switching commands of the one-line diagram (function 13): close onto 1# or 2#,
// automatic mode, manual mode.

#include "link.h"

#include <QObject>
#include <QTimer>

class QPushButton;

namespace qmx {

enum class Command : std::uint8_t { CloseOnto1 = 0, CloseOnto2 = 1, Automatic = 3, Manual = 4 };

class OperatorCommands : public QObject {
    Q_OBJECT
public:
    OperatorCommands(Link &link, QWidget *root, QTimer &Graph_Sample_Timer,
                     QObject *parent = nullptr);

    void Shut_Button_Click(int Index);
    void auto_manu_Click(int Index);

signals:
    void finished(bool confirmed);

private:
    void run(Command c, bool modeCommand, int index);
    void setButtonsEnabled(bool on);

    Link &m_link;
    QWidget *m_root;
    QTimer &m_timer;
    QList<QPushButton *> m_buttons; // Shut_Button(0), Shut_Button(1), auto_manu(0), auto_manu(1)
};

QString noResponseText(std::uint8_t langFlag);
QString noResponseTitle(std::uint8_t langFlag);

} // namespace qmx
