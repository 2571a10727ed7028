#pragma once
// Reading the parameter page from the controller: function 1, then function 3, each with one
// fixed 400 ms wait and no retry. A reply is applied only when every value in it fits the page.

#include "frame.h"
#include "parameter_page.h"
#include "read_check.h"

#include <QByteArray>
#include <QObject>

#include <optional>

class QPushButton;

namespace qmx {

class Link;

class ParameterRead : public QObject {
    Q_OBJECT
public:
    // Connects itself to Read_Command.
    ParameterRead(Link &link, ParameterPage &page, QWidget *root, QObject *parent = nullptr);

    void Read_Command_Click();

signals:
    void finished();

private:
    enum class Step { Continue, End };
    void run();
    // Sends the request and waits out the reply timer; the reply when it has the right length.
    std::optional<QByteArray> exchange(Func f);
    Step readOptions();
    Step readParams();
    void noReply();
    void finish();

    Link &m_link;
    ParameterPage &m_page;
    QWidget *m_rxdLamp;
    QPushButton *m_read;
    QPushButton *m_write;
};

} // namespace qmx
