#pragma once

#include "app/Global.h"

class Session;

#include <QDate>
#include <QTimer>
#include <QWidget>

// The main window: placed from the configuration, saving all user state every ten
// minutes and when it closes. Pages go into pageContainer(); menus, tray and skins
// attach to the window as they come.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int SaveIntervalMs = 600000;

    // Opens the session (notes, clipboard, hot keys, search history) in the order of
    // its construction; the session must outlive the window. `today` and `screen`
    // (empty: the primary screen) are for tests.
    explicit MainWindow(Session& session, const QDate& today = QDate::currentDate(),
                        const QSize& screen = QSize(), QWidget* parent = nullptr);
    ~MainWindow() override;

    // Shows the window where the configuration placed it, maximised when it was.
    void showPlaced();
    // Writes every changed table. False when a table could not be written; each
    // failure is logged with its reason.
    bool Save();

    QWidget* pageContainer() const { return FContainer; }
    bool isLoaded() const { return FLoaded; }
    int rememberedHeight() const { return FSelfHeight; }
    bool saveTimerActive() const { return FTimerSave.isActive(); }

public slots:
    // A second start asked to see this copy.
    void bringToFront();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void onTimerSave();
    void finish();

    Session& FSession;
    QWidget* FContainer = nullptr;
    QTimer FTimerSave;
    bool FLoaded = false;
    bool FFinished = false;
    bool FStartMaximised = false;
    int FSelfHeight = DefaultWindowHeight;
};
