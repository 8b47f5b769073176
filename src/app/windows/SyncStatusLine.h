#pragma once

#include <QObject>
#include <QTimer>

class Session;
class TfrmMain;

// Sync rounds in the main window's message line: "Syncing..." while one runs,
// then its summary in the interface language. A summary of success clears itself
// after a while; a failure stays until the next round or the line's close button.
// An account that could not be read is said here once, at start.
class SyncStatusLine : public QObject {
    Q_OBJECT
public:
    static constexpr int ClearAfterMs = 15000;

    SyncStatusLine(TfrmMain& window, Session& session);

private:
    void show(const QString& text);

    TfrmMain& FWindow;
    Session& FSession;
    QString FShown; // ours, so that the line is cleared only while it still shows it
    QTimer FClear;
};
