#include "config_io.h"

namespace qmx {

ConfigFileLoad loadConfigFile(const QString &fileName) {
    ConfigFileLoad out;
    const FileRead f = readRegularFile(fileName, ConfigReadLimit);
    if (!f.ok()) {
        out.problem = f.problem();
        return out;
    }
    // One byte, one character: positions in the text are byte positions in the file.
    ConfigLoad r = parseConfigText(QString::fromLatin1(f.bytes));
    out.bytes = f.bytes;
    out.values = std::move(r.values);
    out.refusal = std::move(r.refusal);
    return out;
}

namespace {
bool isConfigFile(const QByteArray &head) {
    // As a load examines it: older files differ after the checked part of the header.
    return head.startsWith(QByteArray(ConfigHeader, ConfigHeaderCheckedLength));
}
} // namespace

OutputKind configFileKind() {
    return {FileKind::Configuration, ConfigHeaderCheckedLength, isConfigFile};
}

std::optional<FileProblem> saveConfigFile(const QString &fileName, const QString &configText,
                                          Overwrite overwrite) {
    return writeOutput(fileName, configText.toLatin1() + "\r\n", configFileKind(), overwrite)
        .problem;
}

} // namespace qmx
