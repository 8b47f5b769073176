/*
 * Helpers shared by the archive reader and writer: the password digest, folder-path handling, and
 * error reporting through an optional string, so that archive code returns errors as text instead
 * of throwing.
 */
#include "archive/ArchiveFormat.h"

#include "crypto/CrypUtils.h"

#include <cstring>

namespace {

constexpr int kPasswordHash = 2; // SHA-1

} // namespace

QString ArchivePasswordDigest(const QString& keyText, const QString& password) {
    return HashToHex(keyText + password, kPasswordHash);
}

QString ParentFolder(const QString& folder) {
    auto isSeparator = [](QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); };
    qsizetype end = folder.size();
    // Trailing separators are skipped first, so "/u/App/Data/" is searched from "Data"; `end > 1`
    // keeps a lone "/", which then returns itself. A name with no separator returns an empty
    // string.
    while (end > 1 && isSeparator(folder.at(end - 1)))
        --end;
    for (qsizetype i = end - 1; i >= 0; --i)
        if (isSeparator(folder.at(i)))
            return folder.left(i + 1);
    return QString();
}

QString ArchivePathOnDisk(const QString& stored) {
    QString path = stored;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

namespace archive_detail {

// Always returns false, so that callers can write `return setError(...)`; a null `error` only
// drops the text.
bool setError(QString* error, const QString& message) {
    if (error)
        *error = message;
    return false;
}

QString systemError(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

} // namespace archive_detail
