#pragma once

#include <QTranslator>

class InterfaceTexts;

// Qt's own texts in the interface's language: the standard buttons of message boxes
// and dialogs, which Qt words in English when it has no translations of its own. Read
// from the interface texts at each use, so a change of language reaches the next dialog.
class QtTexts : public QTranslator {
public:
    explicit QtTexts(const InterfaceTexts& texts, QObject* parent = nullptr);

    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return false; }

private:
    const InterfaceTexts& FTexts;
};

// Qt's own file dialog (where the desktop offers none) lays its columns out for
// English words at one scale: "10 bytes" shows as "10...es". Installed on the
// application, it sizes the size and date columns of every such dialog to their
// contents as the dialog shows.
class FileDialogFit : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
