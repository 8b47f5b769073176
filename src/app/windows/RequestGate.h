#pragma once

class QWidget;

// True while an event loop of the program's own runs on top of the main one and the
// code that started it may hold note rows across it: a modal dialog (the password
// prompt, file dialogs, message boxes), a popup menu, or a note dragged from a list
// of `window`. Requests that change notes wait meanwhile (ChannelServer::setChangesHeld).
bool NoteRowsHeld(const QWidget* window);
