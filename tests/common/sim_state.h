#pragma once
// What qmx920-sim wrote down in its --state file: items by number.

#include <QFile>
#include <QString>

#include <map>

inline std::map<int, int> simStateItems(const QString &statePath) {
    std::map<int, int> out;
    QFile f(statePath);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("item"))
            out[line.mid(4, line.indexOf('=') - 4).toInt()] =
                line.mid(line.indexOf('=') + 1).toInt();
    return out;
}
