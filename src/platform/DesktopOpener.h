#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <functional>

// Hands links to the desktop's opener (xdg-open) and tells when nothing could open
// one: no opener at all, or an opener that ends in an error because no program takes
// that kind of link (no browser installed). An opener still running is taken as
// success: it may be the browser's first window. The UI thread only.
class DesktopOpener : public QObject {
    Q_OBJECT
public:
    explicit DesktopOpener(QObject* parent = nullptr);

    // The opener's command; xdg-open unless a test puts another in its place.
    void setCommand(const QString& program, const QStringList& arguments = {}) {
        FProgram = program;
        FArguments = arguments;
    }
    // Used when the opener cannot be started; false when it could not open the link
    // either. Unset: Qt's own desktop services.
    std::function<bool(const QUrl&)> fallback;

    // Starts opening; the outcome arrives as failed() or not at all.
    void open(const QUrl& url);

signals:
    // From the event loop: nothing opened `url`.
    void failed(const QUrl& url);

private:
    QString FProgram;
    QStringList FArguments;
};
