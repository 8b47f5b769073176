#include "notes/ui/NotesPage.h"

NotesPage::NotesPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmText"));
}
