#include "Command.h"
#include "NotesTexts.h"
#include "config/Config.h"
#include "config/Language.h"
#include "notes/NotesEnvironment.h"
#include "notes/NotesKeyCheck.h"
#include "notes/NotesStore.h"
#include "store/TDataTable.h"
#include "util/FileUtils.h"
#include "util/StrUtils.h"
#include "util/UserFolders.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

[[noreturn]] void failWith(const QString& message) {
    throw std::runtime_error(message.toStdString());
}

// Config.db and the notes' tables, as the program's first start leaves them, in
// `folder` (which ends in "/").
void writeFirstStart(const QString& folder) {
    const QLocale locale = QLocale::system();
    const NotesKeyCheck noNotes{[] { return false; }, [](const QString&) { return true; }};
    ConfigOpenResult opened = OpenConfig(folder, IsSimplifiedChineseLocale(locale), noNotes);
    if (!opened.table)
        failWith(QStringLiteral("cannot make a configuration: %1").arg(opened.reason));
    TDataTable& config = *opened.table;
    const DateTimeFormat format = DateTimeFormat::fromLocale(locale);
    if (!WriteFirstStartValues(config, folder, format, QDate::currentDate()))
        failWith(QStringLiteral("cannot write %1Config.db: %2").arg(folder, config.SaveError()));
    const int language = config.Props(cpLanguage)->Text().toInt();
    const std::function<QString(int)> texts = BuiltInNotesTexts(language);
    if (!texts)
        failWith(QStringLiteral("the interface texts are missing from jotctl"));
    // The category names in the configured language, as the program files them.
    BasicNotesEnvironment environment(config.Props(cpInstallationKey)->Text(), FormatFromConfig(config), texts);
    FixedUnlockKey unlock;
    NotesStore store(folder, environment, unlock);
    store.Open();
    if (!store.Save())
        failWith(QStringLiteral("cannot write the notes' tables in %1").arg(folder));
}

// jotctl init [--data DIR]: a data folder, for jotctl or another computer's sync,
// without starting the program. Made beside the target and renamed into place,
// which the kernel does only while the target is missing or empty: a second init,
// or a program starting on the folder meanwhile, is never written over.
int init(const QStringList& arguments) {
    QStringList args = arguments;
    QString data = takeOption(args, QStringLiteral("--data"));
    if (!args.isEmpty())
        throw UsageError(QStringLiteral("unexpected argument %1").arg(args.first()).toStdString());
    if (data.isEmpty())
        data = UserFolderFor(EditionName) + QStringLiteral("Data/");
    data = QDir::cleanPath(QDir(data).absolutePath());
    if (QFileInfo::exists(data + QStringLiteral("/Config.db")))
        failWith(QStringLiteral("%1 already holds Jotfolio data; nothing changed").arg(data));
    if (QFileInfo(data).exists() && !QFileInfo(data).isDir())
        failWith(QStringLiteral("%1 is not a folder").arg(data));
    if (QFileInfo(data).isDir() && !QDir(data).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                                       QDir::System))
        failWith(QStringLiteral("%1 is not empty and holds no Jotfolio data; nothing changed").arg(data));
    const QString parent = QFileInfo(data).path();
    if (!QDir().mkpath(parent))
        failWith(QStringLiteral("cannot make %1").arg(parent));

    QTemporaryDir staging(parent + QStringLiteral("/.") + QFileInfo(data).fileName() + QStringLiteral(".init-XXXXXX"));
    if (!staging.isValid())
        failWith(QStringLiteral("cannot make a folder in %1: %2").arg(parent, staging.errorString()));
    QFile::setPermissions(staging.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    writeFirstStart(WithSlash(staging.path()));
    if (std::rename(QFile::encodeName(staging.path()).constData(), QFile::encodeName(data).constData()) != 0) {
        const int error = errno;
        if (error == ENOTEMPTY || error == EEXIST)
            failWith(QStringLiteral("%1 was filled meanwhile; nothing changed").arg(data));
        failWith(QStringLiteral("cannot move the new data into %1: %2").arg(data, QString::fromLocal8Bit(std::strerror(error))));
    }
    staging.setAutoRemove(false);
    writeOut(QStringLiteral("a new Jotfolio data folder in %1\n").arg(data));
    return 0;
}

} // namespace

JOT_COMMAND("init", "init [--data DIR]", init);
