#pragma once

#include "config/TextId.h"

#include <QDialog>
#include <functional>

class Prompter;
class QListWidget;
class QSpinBox;
class Session;

// The reminder sound chooser: the ".wav" files of the user's "Media/Timer/"
// folder, how often to play, adding and deleting files. OK stores the choice in
// the reminders row of the configuration; Cancel stores nothing.
class TfrmTimerWave : public QDialog {
    Q_OBJECT
public:
    TfrmTimerWave(Session& session, Prompter& prompter, QWidget* parent = nullptr);

    QString soundFolder() const;
    // Asks for ".wav" files to add; unset opens the file dialog.
    std::function<QStringList()> ChooseFiles;

    void fillList();
    void addFiles();
    void deleteFile();
    void confirm();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString lang(TextId id, bool addColon = false) const;

    Session& FSession;
    Prompter& FPrompter;
    QListWidget* FList = nullptr;
    QSpinBox* FCount = nullptr;
};
