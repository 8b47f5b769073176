/*
 * Linux helpers for desktop entries, processes, keyboard state and system folders. CreateShortcut
 * writes an entry at ShortcutFileName's path. Its Exec line comes from DesktopExecValue, which
 * quotes each word for Exec and then escapes the whole value. ProcessTable reads /proc and names
 * each process by its executable link or, when that cannot be read, by its kernel name.
 */
#include "platform/SysUtils.h"

#include "util/AtomicFile.h"
#include "util/FileUtils.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QUrl>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

// Escapes for string values of a desktop entry, applied after Exec quoting.
QString escapeValue(const QString& s) {
    // Only backslash, newline, tab and carriage return are escaped. A leading space becomes \s,
    // the entry format's escape for a space.
    QString out;
    for (QChar c : s) {
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        default:
            out += c;
        }
    }
    if (out.startsWith(QLatin1Char(' ')))
        out.replace(0, 1, QLatin1String("\\s"));
    return out;
}

QString quoteExecWord(const QString& word) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`=");
    // Field codes are expanded inside quotes too.
    QString s = word;
    // Percent is doubled before the quoting test, so "50%" becomes "50%%" and is never read as a
    // field code.
    s.replace(QLatin1Char('%'), QLatin1String("%%"));
    bool needsQuotes = s.isEmpty();
    for (QChar c : s)
        needsQuotes = needsQuotes || reserved.contains(c);
    if (!needsQuotes)
        return s;
    QString out = QStringLiteral("\"");
    for (QChar c : s) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out + QLatin1Char('"');
}

// Newline and tab pass because escapeValue encodes them. Any other control character makes
// CreateShortcut refuse the entry before anything is written.
bool hasControl(const QString& s) {
    for (QChar c : s)
        if (c.unicode() < 0x20 && c != QLatin1Char('\n') && c != QLatin1Char('\t'))
            return true;
    return false;
}

QString readLink(const QString& path) {
    const QByteArray p = QFile::encodeName(path);
    QByteArray buf(4096, '\0');
    // readlink does not terminate the text. A result that fills the 4096-byte buffer may be cut
    // off, so it counts as unreadable, like an error.
    const ssize_t n = ::readlink(p.constData(), buf.data(), size_t(buf.size()));
    if (n <= 0 || n >= buf.size())
        return QString();
    QString target = QFile::decodeName(buf.left(n));
    // The kernel marks an executable replaced on disk since the process started.
    if (target.endsWith(QLatin1String(" (deleted)")))
        target.chop(10);
    return target;
}

Qt::KeyboardModifiers modifiersNow() {
    // Without a QGuiApplication the keyboard cannot be queried, so every modifier reads as up.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return Qt::NoModifier;
    return QGuiApplication::queryKeyboardModifiers();
}

} // namespace

QString SpecialFolder(int kind) {
    switch (kind) {
    case FolderDesktop:
        return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    case FolderApplications:
        return QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    // An empty config location gives an empty folder, which ShortcutFileName turns into an empty
    // path.
    case FolderAutostart: {
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        return config.isEmpty() ? QString() : config + QStringLiteral("/autostart");
    }
    default:
        return QString();
    }
}

QString ShortcutFileName(const QString& linkName, const QString& subFolder, int kind) {
    const QString folder = SpecialFolder(kind);
    // Only the last extension is dropped before .desktop is added: "Notes.desktop" and "Notes"
    // both give "Notes.desktop", while "a.b.c" gives "a.b.desktop".
    const QString name = QFileInfo(linkName).completeBaseName();
    if (folder.isEmpty() || name.isEmpty())
        return QString();
    QString path = folder + QLatin1Char('/');
    if (!subFolder.isEmpty())
        path += subFolder + QLatin1Char('/');
    return path + name + QStringLiteral(".desktop");
}

QString DesktopExecValue(const QString& target, const QStringList& arguments) {
    QStringList words{quoteExecWord(target)};
    for (const QString& a : arguments)
        words.append(quoteExecWord(a));
    return escapeValue(words.join(QLatin1Char(' ')));
}

bool CreateShortcut(const QString& target, const QStringList& arguments, const QString& linkName,
                    const QString& subFolder, int kind) {
    const QString file = ShortcutFileName(linkName, subFolder, kind);
    if (file.isEmpty() || target.isEmpty() || hasControl(target))
        return false;
    for (const QString& a : arguments)
        if (hasControl(a))
            return false;
    const QFileInfo targetInfo(target);
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\n");
    text += QStringLiteral("Name=") + escapeValue(QFileInfo(linkName).completeBaseName()) + QLatin1Char('\n');
    // Exec and Path use the target's absolute path, so a relative target is resolved against the
    // current directory at this moment.
    text += QStringLiteral("Exec=") + DesktopExecValue(targetInfo.absoluteFilePath(), arguments) +
            QLatin1Char('\n');
    text += QStringLiteral("Path=") + escapeValue(targetInfo.absolutePath()) + QLatin1Char('\n');
    text += QStringLiteral("Terminal=false\n");
    if (!QDir().mkpath(QFileInfo(file).absolutePath()) || !WriteFileAtomic(file, text.toUtf8()))
        return false;
    // Desktops launch only launchers marked executable.
    QFile::setPermissions(file, QFile::permissions(file) | QFile::ExeOwner | QFile::ExeUser);
    return true;
}

QString ProcessExePath(qint64 pid) {
    if (pid <= 0)
        return QString();
    return readLink(QStringLiteral("/proc/%1/exe").arg(pid));
}

QList<ProcessInfo> ProcessTable() {
    QList<ProcessInfo> table;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok || pid <= 0)
            continue;
        ProcessInfo info;
        info.pid = pid;
        info.path = ProcessExePath(pid);
        if (!info.path.isEmpty()) {
            info.name = QFileInfo(info.path).fileName();
        } else {
            QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
            if (!comm.open(QIODevice::ReadOnly))
                continue; // the process ended meanwhile
            info.name = QString::fromUtf8(comm.readAll()).trimmed();
        }
        table.append(info);
    }
    return table;
}

bool CtrlDown() {
    return modifiersNow() & Qt::ControlModifier;
}

bool ShiftDown() {
    return modifiersNow() & Qt::ShiftModifier;
}

QString OSVersionText() {
    utsname u{};
    if (::uname(&u) != 0)
        return QString();
    // Keeps up to three dot-separated parts, each cut at its first non-digit and stripped of
    // leading zeros, and joins them with no separator: "6.8.0-45-generic" gives "680". A part
    // without leading digits ends the scan.
    const QStringList parts = QString::fromLatin1(u.release).split(QLatin1Char('.'));
    QString out;
    for (qsizetype i = 0; i < parts.size() && i < 3; ++i) {
        QString digits;
        for (QChar c : parts[i]) {
            if (!c.isDigit())
                break;
            digits += c;
        }
        if (digits.isEmpty())
            break;
        out += QString::number(digits.toLongLong());
    }
    return out;
}

QString WindowsFolder() {
    return QStringLiteral("/usr/bin/");
}

QString SystemFolder() {
    return QStringLiteral("/usr/bin/");
}

QString TempFolder() {
    return WithSlash(QDir::tempPath());
}

bool ShellRun(const QString& file, const QStringList& params) {
    if (file.isEmpty())
        return false;
    const QFileInfo info(file);
    const QUrl url(file);
    // A text counts as an address when it parses as a URL with a scheme of at least two characters
    // and names no existing file.
    const bool address = url.isValid() && url.scheme().size() > 1 && !info.exists();
    if (address && params.isEmpty())
        return QDesktopServices::openUrl(url);
    // Parameters, or an executable file, always start a process, and a StartProcess result of 0
    // counts as failure. Any other existing file or folder goes to its default handler.
    if (!params.isEmpty() || (info.isFile() && info.isExecutable()))
        return StartProcess(info.absoluteFilePath(), params) != 0;
    if (!info.exists())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}
