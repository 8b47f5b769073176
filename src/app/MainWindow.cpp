#include "app/MainWindow.h"

#include "app/WindowLifecycle.h"
#include "config/Config.h"
#include "store/DataTable.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

MainWindow::MainWindow(const AppFolders& folders, const QString& title, const QDate& today,
                       const QSize& screen, QWidget* parent)
    : QWidget(parent), FFolders(folders) {
    setObjectName(QStringLiteral("MainWindow"));
    TDataTable& config = *ConfigTable();
    setWindowTitle(title);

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

    SetSearchTable(LoadSearchTable(FFolders.data, InstallationKey()));

    FTimerSave.setInterval(SaveIntervalMs);
    connect(&FTimerSave, &QTimer::timeout, this, &MainWindow::onTimerSave);
    FTimerSave.start();

    CountStart(config, ProgramFormat(), today);

    // A session that ends without closing the window still saves.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &MainWindow::finish);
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
    TDataTable* config = ConfigTable();
    if (!config)
        return false;
    const bool maximised = isMaximized();
    StoreWindow(*config, maximised ? geometry() : QRect(pos(), size()), maximised, FSelfHeight, 0);
    bool ok = config->Save();
    if (TDataTable* search = SearchTable())
        ok = search->Save() && ok;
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
    } catch (const std::exception&) {
        // A save that throws would throw every ten minutes; the final save still runs.
        FTimerSave.stop();
    }
}

void MainWindow::finish() {
    if (!FLoaded || FFinished)
        return;
    FFinished = true;
    FTimerSave.stop();
    try {
        Save();
    } catch (const std::exception&) {
    }
}
