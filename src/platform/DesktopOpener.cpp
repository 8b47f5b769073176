/*
 * Starts the opener command as a child process for each link. It reports failed() when that
 * process exits abnormally, or when it cannot start and the fallback cannot open the link either.
 */
#include "platform/DesktopOpener.h"

#include <QDesktopServices>
#include <QPointer>
#include <QProcess>
#include <QTimer>

DesktopOpener::DesktopOpener(QObject* parent) : QObject(parent), FProgram(QStringLiteral("xdg-open")) {}

void DesktopOpener::open(const QUrl& url) {
    auto* process = new QProcess(this);
    process->setProgram(FProgram);
    process->setArguments(FArguments + QStringList{url.toString(QUrl::FullyEncoded)});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // A crash or a non-zero exit counts as failure. Each process schedules its own deletion here
    // once it ends.
    connect(process, &QProcess::finished, this, [this, process, url](int code, QProcess::ExitStatus status) {
        process->deleteLater();
        if (status != QProcess::NormalExit || code != 0)
            emit failed(url);
    });
    connect(process, &QProcess::errorOccurred, this, [this, process, url](QProcess::ProcessError error) {
        // Only a failed start is handled here: Qt emits no finished() then, so this branch must
        // free the process itself. Other errors end in finished().
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        const bool opened = fallback ? fallback(url) : QDesktopServices::openUrl(url);
        if (!opened)
            emit failed(url);
    });
    // Killing the opener when the program ends leaves a browser it started running.
    process->start();
}
