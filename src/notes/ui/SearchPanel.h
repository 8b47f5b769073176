#pragma once

#include "config/TextId.h"
#include "notes/NotesSearch.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class InterfaceTexts;
class NotesPage;
class NotesPageHost;
class NotesStore;
class QCheckBox;
class QComboBox;
class QProgressBar;
class QPushButton;
class QTimer;
class TableNotifier;
class TDataTable;

// What the search panel works with; all outlive it.
struct SearchPanelParts {
    NotesPage& page;
    NotesStore& notes;
    TDataTable& history; // "Search.dat"
    const InterfaceTexts& texts;
    NotesPageHost& host;
    // Closes the note editor when it is open, writing its note back.
    std::function<void()> closeEditor;
};

// The search panel laid over the category panel, and search mode: while it is
// on, the notes list shows the hits of the last search. It lives in the page's
// search frame; the page's search button reaches it through ShowSearch.
class SearchPanel : public QWidget {
    Q_OBJECT
public:
    explicit SearchPanel(const SearchPanelParts& parts);
    ~SearchPanel() override;

    // The search button's hook: enters or leaves search mode.
    void ShowSearch(bool shown);
    void EnterSearchMode();
    // Also for every command that files notes; nothing when not in search mode.
    void LeaveSearchMode();
    bool Active() const { return FResults != nullptr; }
    // Searches for the text in the box and remembers it (the button, or Enter in the box).
    void Search();
    // Pause after the last key before the text typed so far is searched.
    static constexpr int TypingPauseMs = 250;
    void RefreshInteface();

    NotesSearch& Engine() { return FEngine; }
    // The hits table of search mode; nullptr outside it.
    TDataTable* Results() const { return FResults.get(); }

signals:
    // The search under way handed over its last hit.
    void searchFinished();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString text(TextId id) const;
    void fillHistory();
    // Searches for the text in the box; `remember`: into the history too.
    void runSearch(bool remember);
    // The text or an option changed: search again once the typing pauses.
    void typed();
    void showHits(int count);
    void searchDone();
    void setBusy(bool busy);

    SearchPanelParts F;
    NotesSearch FEngine;
    std::unique_ptr<TDataTable> FResults;
    std::unique_ptr<TableNotifier> FNotifier;
    int FRememberedType = -1;
    QString FRememberedPath;

    QComboBox* FDestString = nullptr;
    QPushButton* FBtnSearch = nullptr;
    QProgressBar* FProgress = nullptr;
    QCheckBox* FAllGroup = nullptr;
    QCheckBox* FIncludeBody = nullptr;
    QCheckBox* FMatchCase = nullptr;
    QCheckBox* FWholeWord = nullptr;
    QTimer* FTypingPause = nullptr;
};
