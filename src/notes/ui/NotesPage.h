#pragma once

#include <QWidget>

// The notes page inside the main window's page container.
class NotesPage : public QWidget {
    Q_OBJECT
public:
    explicit NotesPage(QWidget* parent = nullptr);
};
