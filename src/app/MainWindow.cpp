#include "app/MainWindow.h"

#include "app/Session.h"
#include "app/WindowLifecycle.h"
#include "config/Config.h"
#include "store/DataTable.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

MainWindow::MainWindow(Session& session, const QDate& today, const QSize& screen, QWidget* parent)
    : QWidget(parent), FSession(session) {
    setObjectName(QStringLiteral("MainWindow"));
    TDataTable& config = FSession.config().Table();
    setWindowTitle(FSession.applicationTitle());

    EnsureInstallationId(config, today);
    EnsureServerAddress(config);

    QSize screenSize = screen;
    if (screenSize.isEmpty() && QGuiApplication::primaryScreen())
        screenSize = QGuiApplication::primaryScreen()->geometry().size();
    const WindowPlacement placement = PlaceWindow(config, screenSize);
    move(placement.geometry.topLeft());
    resize(placement.geometry.size());
    FStartMaximised = placement.maximised;
    FSelfHeight = height();

    // Single-page layout: the notes page fills the container below the title bar.
    FContainer = new QWidget(this);
    FContainer->setObjectName(QStringLiteral("pnlContainer"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 27, 6, 23);
    layout->addWidget(FContainer);

    // Notes module, hot keys and the search history.
    FSession.Open();

    FTimerSave.setInterval(SaveIntervalMs);
    connect(&FTimerSave, &QTimer::timeout, this, &MainWindow::onTimerSave);
    FTimerSave.start();

    CountStart(config, FSession.config().ProgramFormat(), today);

    // A session that ends without closing the window still saves; a desktop session
    // that is about to end gets everything written first, in case it ends us hard.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &MainWindow::finish);
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(gui, &QGuiApplication::commitDataRequest, this, [this] { Save(); });
    FLoaded = true;
}

MainWindow::~MainWindow() {
    finish();
}

void MainWindow::showPlaced() {
    if (FStartMaximised)
        showMaximized();
    else
        show();
}

bool MainWindow::Save() {
    const bool maximised = isMaximized();
    StoreWindow(FSession.config().Table(), maximised ? geometry() : QRect(pos(), size()), maximised,
                FSelfHeight, 0);
    QStringList errors;
    const bool ok = FSession.Save(&errors);
    for (const QString& error : errors)
        qWarning("jotfolio: save failed: %s", qPrintable(error));
    return ok;
}

void MainWindow::bringToFront() {
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    finish();
    event->accept();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!isMaximized())
        FSelfHeight = height();
}

void MainWindow::onTimerSave() {
    try {
        Save();
    } catch (const std::exception& e) {
        // A save that throws would throw every ten minutes; the final save still runs.
        FTimerSave.stop();
        qWarning("jotfolio: the ten-minute save is stopped until the next start: %s", e.what());
    }
}

void MainWindow::finish() {
    if (!FLoaded || FFinished)
        return;
    FFinished = true;
    FTimerSave.stop();
    try {
        Save();
    } catch (const std::exception& e) {
        qWarning("jotfolio: the final save failed: %s", e.what());
    }
    QString error;
    if (!FSession.Close(&error))
        qWarning("jotfolio: the hot keys could not be saved: %s", qPrintable(error));
}
