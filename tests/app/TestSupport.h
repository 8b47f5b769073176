#pragma once

#include "app/Prompter.h"

#include <QString>
#include <QStringList>

// Records every box and answers questions with a fixed answer.
class FakePrompter : public Prompter {
public:
    struct Box {
        bool question;
        QString caption;
        QString text;
        bool warning = false;
    };
    bool answer = false;
    QList<Box> boxes;

    void information(const QString& caption, const QString& text) override {
        boxes.append({false, caption, text});
    }
    void warning(const QString& caption, const QString& text) override {
        boxes.append({false, caption, text, true});
    }
    bool question(const QString& caption, const QString& text) override {
        boxes.append({true, caption, text});
        return answer;
    }
};

QByteArray ReadFileBytes(const QString& path);
bool WriteFileBytes(const QString& path, const QByteArray& bytes);
// Waits, processing events, until `path` exists or `ms` passed.
bool WaitForFile(const QString& path, int ms = 5000);

// A temporary user environment: $APPDATA and a program folder of its own, restored afterwards.
class TempAppData {
public:
    TempAppData();
    ~TempAppData();
    QString root() const;
    QString programFolder() const; // ends in "/"
    QString userFolder() const;    // $APPDATA/Jotfolio/
    QString dataFolder() const;    // userFolder + "Data/"

private:
    struct Impl;
    Impl* FImpl;
};
