/*
 * Imports files as notes. Run builds a generator that NotesStore::CreateTexts pulls from: each
 * call reads the next file through ReadWith or ReadFile, reports progress, records failures and
 * fills one NewText. ReadFile checks existence, file type and size before reading, caps the read
 * at one byte past the limit, decodes the bytes, and rejects binary or empty content.
 */
#include "notes/NotesImport.h"

#include "notes/NotesStore.h"
#include "util/FileUtils.h"

#include <QFile>
#include <QFileInfo>

NotesImport::Result NotesImport::Run(const QStringList& files, int typeIndex) {
    Result result;
    result.total = int(files.size());
    // Shared by every call of `next`, so the files are taken once each, in list order, across all
    // batches.
    int at = 0;
    auto next = [&](NewText* note) {
        while (at < files.size()) {
            const QString& path = files[at++];
            QString text;
            Failure failure;
            // `at` has already moved on, so at - 1 is the index of the file just taken.
            const bool ok = ReadWith ? ReadWith(at - 1, path, &text, &failure)
                                     : ReadFile(path, FCodePage, &text, &failure);
            // Skipped files count too, so `done` reaches `total` even when some fail.
            if (OnProgress)
                OnProgress(at, result.total);
            if (!ok) {
                result.failures.push_back(std::move(failure));
                continue;
            }
            note->content = std::move(text);
            note->sourceFile = path;
            note->caption = NameWithoutExt(path);
            return true;
        }
        // False ends the sequence for CreateTexts.
        return false;
    };
    QString error;
    int before = 0;
    const int filed = FStore.CreateTexts(typeIndex, next, &error, &before);
    // A negative count means a batch write failed; the count written through `before` is reported
    // as imported.
    if (filed < 0) {
        result.error = error;
        result.imported = before;
        return result;
    }
    result.imported = filed;
    return result;
}

bool NotesImport::ReadFile(const QString& path, CodePage codePage, QString* text, Failure* failure) {
    failure->path = path;
    auto fail = [&](Problem problem, const QString& reason) {
        failure->problem = problem;
        failure->reason = reason;
        return false;
    };
    const QFileInfo info(path);
    if (!info.exists())
        return fail(Problem::Missing, QStringLiteral("there is no such file"));
    // A pipe or a device would block the read or never end it.
    if (!info.isFile())
        return fail(Problem::NotAFile, QStringLiteral("it is not a plain file"));
    if (info.size() > MaxFileBytes)
        return fail(Problem::TooLarge,
                    QStringLiteral("it is larger than %1 MB").arg(MaxFileBytes / (1024 * 1024)));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(Problem::Unreadable, QStringLiteral("it cannot be read (%1)").arg(file.errorString()));
    // Reading one byte past the limit catches a file that grew after the size check.
    const QByteArray bytes = file.read(MaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return fail(Problem::Unreadable, QStringLiteral("it cannot be read (%1)").arg(file.errorString()));
    if (bytes.size() > MaxFileBytes)
        return fail(Problem::TooLarge,
                    QStringLiteral("it is larger than %1 MB").arg(MaxFileBytes / (1024 * 1024)));
    *text = DecodeText(bytes, true, codePage);
    // Past a byte-order mark the bytes are decoded as they are: NUL characters
    // there are binary data as anywhere else (in the last two, tolerated as for
    // files without a mark, unless they are all there is).
    const QStringView decoded(*text);
    // A text made only of NULs, for example two NUL characters, is binary even though its last two
    // characters would otherwise be tolerated.
    const bool onlyNul = !decoded.isEmpty() && decoded.count(QChar(0)) == decoded.size();
    // Everything but the last two characters is checked. "a\0b" (size 3, checks "a") passes, while
    // "ab\0cd" (checks "ab\0") is binary.
    if (onlyNul || decoded.first(qMax<qsizetype>(0, decoded.size() - 2)).contains(QChar(0))) {
        text->clear();
        return fail(Problem::Binary, QStringLiteral("it holds binary data, not text"));
    }
    if (!text->isEmpty())
        return true;
    // An empty decode of bytes that hold a zero byte is reported as binary, not as empty.
    if (bytes.contains('\0'))
        return fail(Problem::Binary, QStringLiteral("it holds binary data, not text"));
    return fail(Problem::Empty, QStringLiteral("it is empty"));
}
