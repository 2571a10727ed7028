#include "config_io.h"

namespace qmx {

ConfigFileLoad loadConfigFile(const QString &fileName) {
    ConfigFileLoad out;
    const FileRead f = readRegularFile(fileName, ConfigReadLimit);
    if (!f.ok()) {
        out.problem = FileProblem{f.notRegular, f.error};
        return out;
    }
    // One byte, one character: positions in the text are byte positions in the file.
    ConfigLoad r = parseConfigText(QString::fromLatin1(f.bytes));
    out.bytes = f.bytes;
    out.values = std::move(r.values);
    out.refusal = std::move(r.refusal);
    return out;
}

std::optional<FileProblem> saveConfigFile(const QString &fileName, const QString &configText) {
    const FileWrite w = saveRegularFile(fileName, configText.toLatin1() + "\r\n");
    if (w.ok())
        return std::nullopt;
    return FileProblem{w.notRegular, w.error};
}

} // namespace qmx
