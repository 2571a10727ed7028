#include "config_io.h"

#include "texts.h"

namespace qmx {

QString notRegularReason(NotRegular kind, Language lang) {
    switch (kind) {
    case NotRegular::Folder:
        return text(Text::NotRegularFolder, lang);
    case NotRegular::Pipe:
        return text(Text::NotRegularPipe, lang);
    case NotRegular::Device:
        return text(Text::NotRegularDevice, lang);
    case NotRegular::Socket:
        return text(Text::NotRegularSocket, lang);
    case NotRegular::Other:
        break;
    }
    return text(Text::NotRegularOther, lang);
}

ConfigFileLoad loadConfigFile(const QString &fileName, Language lang) {
    ConfigFileLoad out;
    const FileRead f = readRegularFile(fileName, ConfigReadLimit);
    if (!f.ok()) {
        out.message =
            text(Text::ConfigCannotRead, lang)
                .arg(fileName, f.notRegular ? notRegularReason(*f.notRegular, lang) : f.error);
        out.title = text(Text::ConfigErrorTitle, lang);
        return out;
    }
    // One byte, one character: positions in the text are byte positions in the file.
    ConfigLoadResult r = parseConfigText(QString::fromLatin1(f.bytes), lang);
    out.values = r.values;
    out.message = std::move(r.message);
    out.title = std::move(r.title);
    return out;
}

QString saveConfigFile(const QString &fileName, const QString &configText, Language lang) {
    const FileWrite w = saveRegularFile(fileName, configText.toLatin1() + "\r\n");
    if (w.ok())
        return {};
    return text(Text::ConfigCannotSave, lang)
        .arg(fileName, w.notRegular ? notRegularReason(*w.notRegular, lang) : w.error);
}

} // namespace qmx
