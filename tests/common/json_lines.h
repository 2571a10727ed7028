#pragma once
// The JSON lines a command printed, one object each; a line that is not a JSON object stands as
// {"not_json": line}, so that a check on the lines sees it instead of losing it.

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace qmx::test {

inline QList<QJsonObject> jsonLines(const QByteArray &text) {
    QList<QJsonObject> out;
    for (const QByteArray &line : text.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const QJsonDocument d = QJsonDocument::fromJson(line);
        out << (d.isObject() ? d.object() : QJsonObject{{"not_json", QString::fromUtf8(line)}});
    }
    return out;
}

} // namespace qmx::test
