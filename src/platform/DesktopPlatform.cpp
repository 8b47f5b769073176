#include "platform/DesktopPlatform.h"

#include "platform/DesktopOpener.h"
#include "platform/SysUtils.h"
#include "util/AtomicFile.h"

#include <QAudioDevice>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QProcess>
#include <QSoundEffect>
#include <QSystemTrayIcon>

namespace {

// A title may hold characters a file name cannot.
QString autostartFile(const QString& name) {
    QString file = name;
    file.replace(u'/', u'_');
    if (file.isEmpty() || file == QLatin1String(".") || file == QLatin1String(".."))
        return {};
    return file + QStringLiteral(".desktop");
}

// Folders of system-wide entries, most important first; a user entry of the same
// file name overrides them all.
QStringList systemAutostartFolders() {
    QStringList folders;
    const QStringList dirs = qEnvironmentVariable("XDG_CONFIG_DIRS").split(u':', Qt::SkipEmptyParts);
    for (const QString& dir : dirs)
        if (QDir::isAbsolutePath(dir))
            folders.append(QDir::cleanPath(dir) + QStringLiteral("/autostart"));
    if (folders.isEmpty())
        folders.append(QStringLiteral("/etc/xdg/autostart"));
    return folders;
}

// Whether the desktop starts an entry file: Hidden=true (or GNOME's own switch)
// turns it off. A file we cannot read still counts, so that it can be turned off.
bool entryEnabled(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return true;
    bool inEntry = false;
    // Entry files are a few lines; a huge one is not worth reading in full.
    const QList<QByteArray> lines = file.read(1 << 20).split('\n');
    for (const QByteArray& raw : lines) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        if (!inEntry || eq <= 0)
            continue;
        const QByteArray key = line.left(eq).trimmed();
        const QByteArray value = line.mid(eq + 1).trimmed();
        if ((key == "Hidden" && value == "true") || (key == "X-GNOME-Autostart-enabled" && value == "false"))
            return false;
    }
    return true;
}

// The file the desktop goes by for `link` among `folders`, empty when there is none.
QString firstEntry(const QStringList& folders, const QString& link) {
    for (const QString& folder : folders) {
        const QString path = folder + QLatin1Char('/') + link;
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

bool systemEntryEnabled(const QString& link) {
    const QString path = firstEntry(systemAutostartFolders(), link);
    return !path.isEmpty() && entryEnabled(path);
}

} // namespace

bool DesktopPlatform::createAutostart(const QString& name, const QString& program, const QStringList& arguments) {
    const QString link = autostartFile(name);
    return !link.isEmpty() && CreateShortcut(program, arguments, link, QString(), FolderAutostart);
}

bool DesktopPlatform::autostartExists(const QString& name) {
    const QString link = autostartFile(name);
    if (link.isEmpty())
        return false;
    const QString userFolder = SpecialFolder(FolderAutostart);
    const QStringList folders =
        userFolder.isEmpty() ? systemAutostartFolders() : QStringList{userFolder} + systemAutostartFolders();
    const QString path = firstEntry(folders, link);
    return !path.isEmpty() && entryEnabled(path);
}

bool DesktopPlatform::removeAutostart(const QString& name) {
    const QString link = autostartFile(name);
    if (link.isEmpty() || !autostartExists(name))
        return false;
    const QString userFile = ShortcutFileName(link, QString(), FolderAutostart);
    if (userFile.isEmpty())
        return false;
    if (!systemEntryEnabled(link))
        return QFile::remove(userFile);
    // A system entry cannot be deleted by us; a hidden user entry of the same name hides it.
    QString title = QFileInfo(link).completeBaseName();
    for (QChar& c : title)
        if (c.unicode() < 0x20)
            c = u' ';
    const QByteArray hidden = "[Desktop Entry]\nType=Application\nName=" + title.toUtf8() + "\nHidden=true\n";
    return QDir().mkpath(QFileInfo(userFile).absolutePath()) && WriteFileAtomic(userFile, hidden);
}

void DesktopPlatform::runSessionAction(SessionAction action) {
    const QStringList command = SessionCommand(action, qEnvironmentVariable("XDG_SESSION_ID"));
    if (!command.isEmpty())
        QProcess::startDetached(command.first(), command.mid(1));
}

bool DesktopPlatform::isProgramRunning(const QString& programName) {
    if (programName.isEmpty())
        return false;
    // Processes of other users are known by their kernel name only, cut to 15 characters.
    constexpr int kernelNameLength = 15;
    const QList<ProcessInfo> processes = ProcessTable();
    for (const ProcessInfo& p : processes) {
        if (p.name.compare(programName, Qt::CaseInsensitive) == 0)
            return true;
        if (p.path.isEmpty() && p.name.size() == kernelNameLength &&
            programName.startsWith(p.name, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool DesktopPlatform::openOnDesktop(const QUrl& url) {
    static const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ftp"),
                                     QStringLiteral("mailto"), QStringLiteral("file")};
    if (!url.isValid() || !schemes.contains(url.scheme().toLower()))
        return false;
    if (!FOpener) {
        FOpener = new DesktopOpener(this);
        connect(FOpener, &DesktopOpener::failed, this, &Platform::openFailed);
    }
    FOpener->open(url);
    return true;
}

void DesktopPlatform::playSound(const QString& fileName) {
    const QFileInfo file(fileName);
    if (!file.isFile() || QMediaDevices::audioOutputs().isEmpty())
        return;
    if (!FSound)
        FSound = new QSoundEffect(this);
    FSound->stop();
    FSound->setSource(QUrl::fromLocalFile(file.absoluteFilePath()));
    FSound->play();
}

bool DesktopPlatform::hasSystemTray() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

