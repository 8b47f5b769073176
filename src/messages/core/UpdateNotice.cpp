/*
 * Decides how the program was installed and words the update notice to match. InstallKindOf looks
 * for the program folder in dpkg's file lists first, then falls back on whether the folder is
 * writable. UpdateHowTo picks the matching advice, which UpdateNoticeLine and UpdateNoticeText
 * append to the version sentence. UpdateCheckOn decides beforehand whether a check runs at all.
 */
#include "messages/core/UpdateNotice.h"

#include "config/Texts.h"
#include "crypto/BuiltinSettings.h"
#include "messages/core/UpdateList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <unistd.h>

namespace {

QString withoutSlash(const QString& folder) {
    // cleanPath drops a trailing separator and resolves "." and "..", so "/opt/jotfolio/" becomes
    // "/opt/jotfolio".
    return QDir::cleanPath(folder);
}

// dpkg keeps one file list per package: "jotfolio.list", or "jotfolio:<arch>.list".
bool dpkgListsFolder(const QString& folder, const QString& infoFolder) {
    const QStringList lists =
        QDir(infoFolder).entryList({QStringLiteral("jotfolio.list"), QStringLiteral("jotfolio:*.list")}, QDir::Files);
    // The cleaned path is tried, and so is the symlink-resolved one when the folder exists. Each
    // list line must equal one of them exactly.
    QStringList wanted{withoutSlash(folder)};
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (!canonical.isEmpty() && !wanted.contains(canonical))
        wanted.append(canonical);
    for (const QString& name : lists) {
        QFile list(infoFolder + QLatin1Char('/') + name);
        if (!list.open(QIODevice::ReadOnly))
            continue;
        // A list is a few hundred lines; a huge one is not dpkg's.
        const QList<QByteArray> lines = list.read(4 << 20).split('\n');
        for (const QByteArray& line : lines)
            if (wanted.contains(QString::fromUtf8(line)))
                return true;
    }
    return false;
}

} // namespace

InstallKind InstallKindOf(const QString& programFolder, const QString& dpkgInfoFolder) {
    if (dpkgListsFolder(programFolder, dpkgInfoFolder))
        return InstallKind::Package;
    const QByteArray path = QFile::encodeName(withoutSlash(programFolder));
    // A folder the user cannot write to, or one that does not exist, counts as Package.
    return ::access(path.constData(), W_OK) == 0 ? InstallKind::OwnFolder : InstallKind::Package;
}

QString UpdateHowTo(InstallKind kind, const QString& title, const QString& programFolder, const UpdateTexts& text) {
    if (kind == InstallKind::Package)
        return text(Texts::UpdateWithPackageManager).arg(title);
    return text(Texts::UpdateReplaceCopy).arg(QDir::toNativeSeparators(withoutSlash(programFolder)));
}

QString UpdateNoticeLine(const UpdateNoticeInput& in, const UpdateTexts& text) {
    // The version text receives title, offered version and running version as %1, %2 and %3.
    return text(Texts::UpdateVersionAvailable).arg(in.title, in.offer.version, in.runningVersion) + u' ' +
           UpdateHowTo(in.kind, in.title, in.programFolder, text);
}

QString UpdateNoticeText(const UpdateNoticeInput& in, const UpdateTexts& text) {
    QString notice = text(Texts::UpdateVersionAvailable).arg(in.title, in.offer.version, in.runningVersion);
    const QString changes = in.offer.changes.trimmed();
    if (!changes.isEmpty())
        notice += QStringLiteral("\n\n") + text(Texts::UpdateChanges) + u'\n' + changes;
    return notice + QStringLiteral("\n\n") + UpdateHowTo(in.kind, in.title, in.programFolder, text);
}

bool UpdateCheckOn(const QString& serverAddress) {
    const QString address = serverAddress.trimmed();
    QString bare = address;
    // Trailing slashes are stripped only for the comparison with the built-in address, so "X/" and
    // "X//" both match it. IsAllowedUpdateServer gets the trimmed address with its slashes.
    while (bare.endsWith(u'/'))
        bare.chop(1);
    if (QUrl(bare) == QUrl(QString::fromUtf16(kServerBaseAddress)))
        return false;
    return IsAllowedUpdateServer(address);
}
