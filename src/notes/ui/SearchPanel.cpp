#include "notes/ui/SearchPanel.h"

#include "config/InterfaceTexts.h"
#include "config/Texts.h"
#include "controls/THyDataGrid.h"
#include "controls/THySpeedButton.h"
#include "notes/NotesStore.h"
#include "notes/SearchHistory.h"
#include "notes/ui/NotesPage.h"
#include "store/TDataTable.h"
#include "store/TableNotifier.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

SearchPanel::SearchPanel(const SearchPanelParts& parts)
    : QWidget(&parts.page.SearchFrame()), F(parts), FEngine(parts.notes) {
    setObjectName(QStringLiteral("SearchPanel"));
    // The panel fills the search frame with no margins, so sizing the frame sizes the panel.
    auto* frameLayout = new QVBoxLayout(&F.page.SearchFrame());
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->addWidget(this);

    FDestString = new QComboBox(this);
    FDestString->setObjectName(QStringLiteral("cbDestString"));
    FDestString->setEditable(true);
    FDestString->setMaxVisibleItems(10);
    // Typed texts are not added to the list; fillHistory rebuilds the list from the history table
    // instead.
    FDestString->setInsertPolicy(QComboBox::NoInsert);
    FBtnSearch = new QPushButton(this);
    FBtnSearch->setObjectName(QStringLiteral("btnSearch"));
    FProgress = new QProgressBar(this);
    FProgress->setObjectName(QStringLiteral("SearchProgress"));
    FProgress->setRange(0, 100);
    FProgress->setTextVisible(true);
    FProgress->hide();
    auto check = [this](const char* name, bool on) {
        auto* box = new QCheckBox(this);
        box->setObjectName(QLatin1String(name));
        box->setChecked(on);
        return box;
    };
    FAllGroup = check("chkAllGroup", true);
    FIncludeBody = check("chkIncludeBody", true);
    FMatchCase = check("chkMatchCase", false);
    FWholeWord = check("chkWholeWord", false);
    // Clicks on the header or the frame land in the text box.
    F.page.SearchFrame().setFocusProxy(FDestString);
    setFocusProxy(FDestString);

    FTypingPause = new QTimer(this);
    FTypingPause->setSingleShot(true);
    FTypingPause->setInterval(TypingPauseMs);
    // A search started by the typing pause does not go into the history.
    connect(FTypingPause, &QTimer::timeout, this, [this] { runSearch(false); });
    connect(FDestString->lineEdit(), &QLineEdit::textEdited, this, &SearchPanel::typed);
    for (QCheckBox* box : {FAllGroup, FIncludeBody, FMatchCase, FWholeWord})
        connect(box, &QCheckBox::toggled, this, &SearchPanel::typed);
    // Both the combo box and its line edit are filtered, so Escape is seen whichever of them has
    // focus.
    FDestString->installEventFilter(this);
    FDestString->lineEdit()->installEventFilter(this);
    connect(FBtnSearch, &QPushButton::clicked, this, &SearchPanel::Search);
    connect(FDestString->lineEdit(), &QLineEdit::returnPressed, this, &SearchPanel::Search);
    connect(&FEngine, &NotesSearch::hitsAdded, this, &SearchPanel::showHits);
    connect(&FEngine, &NotesSearch::progress, FProgress, &QProgressBar::setValue);
    connect(&FEngine, &NotesSearch::finished, this, &SearchPanel::searchDone);
    RefreshInteface();
}

SearchPanel::~SearchPanel() {
    // The page unbinds its list itself; only the workers must stop first.
    FEngine.Cancel();
}

QString SearchPanel::text(TextId id) const {
    return F.texts.GetLangText(id);
}

void SearchPanel::RefreshInteface() {
    FAllGroup->setText(text(Texts::AllCategories));
    FIncludeBody->setText(text(Texts::SearchNoteText));
    FMatchCase->setText(text(Texts::MatchCase));
    FWholeWord->setText(text(Texts::WholeWordsOnly));
    FBtnSearch->setText(text(Texts::SearchButton));
    // resizeEvent ignores its argument. Calling it directly lays the widgets out again after the
    // new texts change their size hints.
    if (isVisible())
        resizeEvent(nullptr);
}

void SearchPanel::resizeEvent(QResizeEvent*) {
    constexpr int left = 6, gap = 7;
    // A width of 213 gives a 200-pixel box. The button is at least 60 wide and at most the box
    // width. If its hint is 50, it gets 60 and the progress bar gets 200 - 60 - 7 = 133.
    const int boxWidth = qMax(0, width() - 13);
    const int boxHeight = FDestString->sizeHint().height();
    FDestString->setGeometry(left, 8, boxWidth, boxHeight);
    const int buttonWidth = qMin(boxWidth, qMax(60, FBtnSearch->sizeHint().width()));
    const int rowTop = FDestString->geometry().bottom() + 7;
    const int rowHeight = FBtnSearch->sizeHint().height();
    FBtnSearch->setGeometry(left + boxWidth - buttonWidth, rowTop, buttonWidth, rowHeight);
    FProgress->setGeometry(left, rowTop, qMax(0, boxWidth - buttonWidth - gap), rowHeight);
    int top = rowTop + rowHeight + 10;
    for (QCheckBox* box : {FAllGroup, FIncludeBody, FMatchCase, FWholeWord}) {
        const int height = box->sizeHint().height();
        box->setGeometry(left, top, boxWidth, height);
        top += height + 4;
    }
}

void SearchPanel::ShowSearch(bool shown) {
    if (shown) {
        EnterSearchMode();
    } else {
        // Leaving search mode closes the editor first; EnterSearchMode does the same on its way
        // in.
        if (F.closeEditor)
            F.closeEditor();
        LeaveSearchMode();
    }
}

void SearchPanel::EnterSearchMode() {
    // A second call is ignored, so the remembered category and path are not overwritten by
    // search-mode values.
    if (Active())
        return;
    if (F.closeEditor)
        F.closeEditor();
    FRememberedType = F.notes.TypeIndex();
    FRememberedPath = F.page.PathLabel().text();
    F.page.TypeLabel().setText(text(Texts::SearchResults));
    F.page.TypeLabel().adjustSize();
    F.page.PathLabel().setText(text(Texts::SearchResultsCategory));
    {
        // The blocker stops the checked-state change from firing the button's own signals, which
        // would come back into ShowSearch.
        const QSignalBlocker blocker(&F.page.QueryButton());
        F.page.QueryButton().setChecked(true);
    }
    F.page.SearchFrame().show();
    F.page.SearchFrame().raise();

    FResults = FEngine.NewResultsTable();
    // The notifier watches the new results table, and the page gets both the table and the
    // notifier.
    FNotifier = std::make_unique<TableNotifier>(*FResults);
    F.page.SetSearchTable(FResults.get(), FNotifier.get());
    F.page.List().SetScrollPosition(0);
    F.host.DisplayStateInfo(QString(), 1);
    F.host.DisplayStateInfo(QString(), 2);
    fillHistory();
    FDestString->setFocus();
}

void SearchPanel::LeaveSearchMode() {
    if (!Active())
        return;
    // The timer and the engine are stopped before FResults is reset, because the running search
    // was given that table.
    FTypingPause->stop();
    FEngine.Cancel();
    setBusy(false);
    F.page.TypeLabel().setText(text(Texts::Categories));
    F.page.TypeLabel().adjustSize();
    F.notes.SetTypeIndex(FRememberedType);
    // The page lets go of the search table before the notifier and the table are destroyed.
    F.page.SetSearchTable(nullptr);
    F.page.PathLabel().setText(FRememberedPath);
    FNotifier.reset();
    FResults.reset();
    {
        const QSignalBlocker blocker(&F.page.QueryButton());
        F.page.QueryButton().setChecked(false);
    }
    F.page.SearchFrame().hide();
    F.page.List().setFocus();
}

bool SearchPanel::eventFilter(QObject* watched, QEvent* event) {
    // Escape closes the panel, unless it only closes the history's list.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        Active() && !FDestString->view()->isVisible()) {
        ShowSearch(false);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void SearchPanel::typed() {
    if (!Active())
        return;
    // An empty text cancels any search under way, clears the results and shows a count of 0.
    if (FDestString->currentText().isEmpty()) {
        // Nothing to look for: no hits rather than those of a text no longer there.
        FTypingPause->stop();
        FEngine.Cancel();
        setBusy(false);
        FResults->Clear();
        showHits(0);
        return;
    }
    // start() restarts a running timer, so each key pushes the search back to TypingPauseMs after
    // the last key.
    FTypingPause->start();
}

void SearchPanel::Search() {
    runSearch(true);
}

void SearchPanel::runSearch(bool remember) {
    FTypingPause->stop();
    const QString what = FDestString->currentText();
    // With no text, or outside search mode, nothing is searched and focus goes back to the box.
    if (what.isEmpty() || !Active()) {
        FDestString->setFocus();
        return;
    }
    NoteSearchOptions options;
    options.allCategories = FAllGroup->isChecked();
    options.includeBody = FIncludeBody->isChecked();
    options.matchCase = FMatchCase->isChecked();
    options.wholeWord = FWholeWord->isChecked();
    // If the engine does not start, the panel stays as it was and the text is not remembered.
    if (!FEngine.Start(what, options, FResults.get()))
        return;
    setBusy(true);
    F.page.PathLabel().setText(text(Texts::SearchResultsCategory));
    F.page.List().SetScrollPosition(0);
    F.host.DisplayStateInfo(QString(), 2);
    FProgress->setValue(0);
    // The bar is shown only when the engine reports a gauge. setBusy(false) hides it again when
    // the search ends.
    FProgress->setVisible(FEngine.GaugeShown());
    // Remembered when asked for, so that a search cut short by the next one counts
    // too; the texts on the way to it while typing are not.
    if (remember) {
        SearchHistory::Add(F.history, what);
        fillHistory();
        FDestString->setEditText(what);
    }
}

void SearchPanel::showHits(int count) {
    // For example, 12 hits give the search-results label followed by "  ( 12 )".
    F.page.PathLabel().setText(text(Texts::SearchResultsCategory) + QStringLiteral("  ( %1 )").arg(count));
}

void SearchPanel::searchDone() {
    showHits(FEngine.Hits());
    if (FEngine.Unreadable() > 0)
        F.host.DisplayStateInfo(
            text(Texts::SearchedByCaptionOnly) + u' ' + QString::number(FEngine.Unreadable()), 2);
    setBusy(false);
    FDestString->setFocus();
    // The signal goes out after the busy state is cleared.
    emit searchFinished();
}

void SearchPanel::setBusy(bool busy) {
    FBtnSearch->setEnabled(!busy);
    if (!busy)
        FProgress->hide();
    // The window stays usable while the workers read: a busy cursor, not a wait cursor.
    if (busy)
        F.page.setCursor(Qt::BusyCursor);
    else
        F.page.unsetCursor();
}

// The blocker keeps the clear and refill from emitting the combo box's signals. The typed text is
// saved first and put back afterwards, because clear() would lose it.
void SearchPanel::fillHistory() {
    const QString current = FDestString->currentText();
    const QSignalBlocker blocker(FDestString);
    FDestString->clear();
    FDestString->addItems(SearchHistory::Texts(F.history));
    FDestString->setEditText(current);
}
