#include "config_commands.h"

#include "prompter.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qmx {

ConfigCommands::ConfigCommands(Prompter &prompter, Language language, ParameterPage &page,
                               const ConfigControls &controls, QObject *parent)
    : QObject(parent), m_prompter(prompter), m_language(language), m_page(page),
      m_boxes(controls.corrections) {
    connect(controls.save, &QPushButton::clicked, this, &ConfigCommands::chooseFileAndSave);
    connect(controls.load, &QPushButton::clicked, this, &ConfigCommands::chooseFileAndLoad);
}

namespace {

// Why a path that is there is not taken as a configuration file.
QString notRegularFile(mode_t mode, std::uint8_t lang) {
    const char *zh = "它不是普通文件";
    const char *en = "it is not a regular file";
    if (S_ISDIR(mode)) {
        zh = "它是文件夹，不是普通文件";
        en = "it is a folder, not a regular file";
    } else if (S_ISFIFO(mode)) {
        zh = "它是管道（FIFO），不是普通文件";
        en = "it is a named pipe (FIFO), not a regular file";
    } else if (S_ISCHR(mode) || S_ISBLK(mode)) {
        zh = "它是设备，不是普通文件";
        en = "it is a device, not a regular file";
    } else if (S_ISSOCK(mode)) {
        zh = "它是套接字，不是普通文件";
        en = "it is a socket, not a regular file";
    }
    return QString::fromUtf8(lang == 0 ? zh : en);
}

} // namespace

QString configLoadedNotice(std::uint8_t lang) {
    return lang == 0 ? QStringLiteral("配置已载入参数页面。文件中的六个电压修正值未被采用，"
                                      "修正值框保持原值。")
                     : QStringLiteral("The configuration was loaded into the parameter page. The "
                                      "six voltage corrections in the file were not applied; the "
                                      "correction boxes keep their values.");
}

void ConfigCommands::tell(const QString &text, const QString &title) {
    m_prompter.message(PromptIcon::Information, PromptButtons::Ok, text, title);
}

void ConfigCommands::chooseFileAndSave() {
    const QString name = m_prompter.saveFileName(QString::fromLatin1(ConfigFilter));
    if (!name.isEmpty())
        saveTo(name);
}

void ConfigCommands::chooseFileAndLoad() {
    const QString name = m_prompter.openFileName(QString::fromLatin1(ConfigFilter));
    if (!name.isEmpty())
        loadFrom(name);
}

bool ConfigCommands::saveTo(const QString &fileName) {
    const auto lang = static_cast<std::uint8_t>(m_language);
    ConfigSaveInput in;
    for (std::size_t i = 0; i < m_boxes.size(); ++i)
        in.corrections[i] = m_boxes[i]->text();
    for (std::size_t i = 0; i < ScrollParamCount; ++i)
        in.positions[i] = m_page.position(static_cast<ScrollParam>(i));
    in.switchDelayText = m_page.display(ScrollParam::SwitchDelay);
    in.overCloseText = m_page.display(ScrollParam::OverClose);
    in.acIndex = m_page.acIndex();
    in.check1 = m_page.check1();
    const ConfigSaveResult r = configText(in, lang);
    if (!r.ok()) {
        tell(r.error, configErrorTitle(lang));
        return false;
    }
    const auto refuse = [&](const QString &why) {
        tell(lang == 0
                 ? QStringLiteral("无法保存配置文件“%1”：%2。原有文件未改动。").arg(fileName, why)
                 : QStringLiteral("Cannot save the configuration file \"%1\": %2. Any "
                                  "existing file was left unchanged.")
                       .arg(fileName, why),
             configErrorTitle(lang));
        return false;
    };
    // A pipe or a device (also behind a link) would be replaced by a regular file.
    struct stat st {};
    if (::stat(QFile::encodeName(fileName).constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return refuse(notRegularFile(st.st_mode, lang));
    // The old file is replaced only once the new one is complete on disk.
    QSaveFile file(fileName);
    QString why;
    if (!file.open(QIODevice::WriteOnly))
        why = file.errorString();
    else
        why = writeCompletely(file, r.text.toLatin1() + "\r\n");
    if (why.isEmpty() && !file.commit())
        why = file.errorString();
    if (!why.isEmpty()) {
        file.cancelWriting();
        return refuse(why);
    }
    return true;
}

bool ConfigCommands::loadFrom(const QString &fileName) {
    const auto lang = static_cast<std::uint8_t>(m_language);
    const auto refuse = [&](const QString &why) {
        tell(lang == 0
                 ? QStringLiteral("无法读取配置文件“%1”：%2。页面未作任何改动。").arg(fileName, why)
                 : QStringLiteral("Cannot read the configuration file \"%1\": %2. Nothing "
                                  "was changed.")
                       .arg(fileName, why),
             configErrorTitle(lang));
        return false;
    };
    const QByteArray path = QFile::encodeName(fileName);
    // The type is checked before opening: opening a pipe waits for a writer and would freeze the
    // window, and opening a device can act on it. The open itself does not wait either, in case
    // something else took the file's place in between, and the opened file is checked again.
    struct stat st {};
    if (::stat(path.constData(), &st) != 0)
        return refuse(QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISREG(st.st_mode))
        return refuse(notRegularFile(st.st_mode, lang));
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return refuse(QString::fromLocal8Bit(std::strerror(errno)));
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const QString why = notRegularFile(st.st_mode, lang);
        ::close(fd);
        return refuse(why);
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return refuse(file.errorString());
    }
    const QByteArray bytes = file.read(ReadLimit);
    if (file.error() != QFileDevice::NoError)
        return refuse(file.errorString());
    // One byte, one character: positions in the text are byte positions in the file.
    const ConfigLoadResult r = parseConfigText(QString::fromLatin1(bytes), lang);
    if (!r.values) {
        tell(r.message, r.title);
        return false;
    }
    apply(*r.values);
    // The corrections are one unit's calibration: a file from another unit must not put its
    // values into the boxes, where one click writes them. Say so, as the file holds them.
    tell(configLoadedNotice(lang),
         lang == 0 ? QStringLiteral("载入配置") : QStringLiteral("Load config"));
    return true;
}

void ConfigCommands::apply(const ConfigValues &v) {
    using P = ScrollParam;
    m_page.setPosition(P::Abnormal1, v.abnormal1);
    m_page.setPosition(P::Abnormal2, v.abnormal2);
    m_page.setPosition(P::StopDelay, v.stopDelay);
    m_page.setPosition(P::OverVolt, v.overVolt);
    m_page.setPosition(P::BelowVolt, v.belowVolt);
    m_page.setAcIndex(v.acIndex);
    m_page.setPosition(P::SwitchDelay, v.switchDelay);
    m_page.setPosition(P::OverClose, v.overClose);
    // Again from the positions: this also replaces a text typed into ABNormalⅡ_Delay whose
    // position did not change.
    for (P p : {P::Abnormal1, P::Abnormal2, P::StopDelay, P::OverVolt, P::BelowVolt, P::SwitchDelay,
                P::OverClose})
        m_page.setDisplay(p, QString::number(m_page.position(p)));
    m_page.setCheck1(v.check1);
}

QString writeCompletely(QFileDevice &file, const QByteArray &bytes) {
    const auto reason = [&file](const char *fallback) {
        const QString why = file.errorString();
        return why.isEmpty() || file.error() == QFileDevice::NoError ? QString::fromLatin1(fallback)
                                                                     : why;
    };
    // QSaveFile buffers small writes and on this Qt commits even when the later flush failed,
    // so the flush is made and checked here.
    if (file.write(bytes) != bytes.size())
        return reason("incomplete write");
    if (!file.flush())
        return reason("incomplete write");
    // A file system that reports lost writes only when they reach the disk (NFS, some full
    // disks) says so here. A file that cannot be synchronised at all (a device) has nothing
    // more to lose.
    if (::fsync(file.handle()) != 0 && errno != EINVAL)
        return QString::fromLocal8Bit(std::strerror(errno));
    return {};
}

} // namespace qmx
