// Hot key to note, on a real X server: a Tk program in front holds a selection and
// copies it at once on Ctrl+C; the capture hot key (Ctrl+Alt+1) is pressed through
// xdotool; the time runs until the note is on disk and in the notes list. Median
// of 20 captures. Without a display it starts itself again under xvfb-run.
#include "app/CaptureService.h"
#include "app/NotesActionsView.h"
#include "app/Session.h"
#include "controls/THyDataGrid.h"
#include "notes/ui/NotesPage.h"
#include "platform/Platform.h"
#include "store/TDataTable.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRuns = 20;

class Host : public NotesPageHost {
public:
    void DisplayStateInfo(const QString&, int) override {}
    void ShowMessage(const QString& text) override {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    bool Confirm(const QString&) override { return false; }
};

// The page as capture sees it.
class PageView : public NotesActionsView {
public:
    explicit PageView(NotesPage& page) : FPage(page) {}
    TDataTable* ShownTable() override { return FPage.ShownTable(); }
    void ShowCategory(int typeIndex, bool scrollToTop) override {
        FPage.LoadData(typeIndex);
        FPage.List().RefreshListAndData();
        if (scrollToTop)
            FPage.List().SetScrollPosition(0);
    }

private:
    NotesPage& FPage;
};

bool waitFor(const std::function<bool()>& done, int ms) {
    const QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int underXvfb(int argc, char** argv) {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfb.isEmpty()) {
        std::printf("capture: skipped, no X display and no xvfb-run\n");
        return 0;
    }
    QStringList args{QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x1024x24"),
                     QString::fromLocal8Bit(argv[0])};
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    qputenv("JOT_CAPTURE_BENCH_CHILD", "1");
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(xvfb, args);
    child.waitForFinished(-1);
    return child.exitCode();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("JOT_CAPTURE_BENCH_CHILD")) {
        QCoreApplication core(argc, argv);
        return underXvfb(argc, argv);
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    Session::Options options = Session::Options::inFolder(dir.path());
    Session session(std::move(options));
    session.Open();
    if (!session.hotKeys().conflictReport().isEmpty()) {
        std::printf("capture: Ctrl+Alt+1 is taken on this display\n");
        return 1;
    }
    Host host;
    NotesPageActions actions;
    NullNoteEditorLauncher editor;
    NotesPage page(NotesPageParts{session.notes(), session.config(), session.texts(), session.unlockKey(),
                                  host, actions, editor});
    page.resize(600, 400);
    // Shown like the main window of a user who works in another program: never in front.
    page.setAttribute(Qt::WA_ShowWithoutActivating);
    page.setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    page.show();
    PageView view(page);
    CaptureService capture(session, view);

    QElapsedTimer clock;
    qint64 pressed = -1;
    qint64 arrived = -1;
    qint64 filed = -1;
    // The capture runs inside the dispatch of the key press event.
    session.hotKeys().OnCapture = [&](int mode) {
        arrived = clock.nsecsElapsed();
        if (capture.CaptureByHK(mode))
            filed = clock.nsecsElapsed();
    };

    QProcess target;
    const QString text =
        QStringLiteral("Text the benchmark captures, with some Grüße: ") + QString(200, u'x');
    target.start(QStringLiteral("python3"), {QStringLiteral(JOT_CAPTURE_TARGET), text});
    if (!target.waitForStarted() || !waitFor([&] { return target.canReadLine(); }, 10000)) {
        std::printf("capture: the Tk target did not start (python3-tk)\n");
        return 1;
    }
    target.readLine();

    std::vector<double> fromPress, fromArrival;
    const int drafts = session.notes().DraftsIndex();
    TDataTable* notes = session.notes().CreateFileDT(drafts);
    for (int run = 0; run < kRuns + 1; ++run) {
        const int before = notes->ItemCount();
        filed = arrived = -1;
        clock.start();
        pressed = clock.nsecsElapsed();
        QProcess::startDetached(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+1")});
        if (!waitFor([&] { return filed >= 0; }, 5000)) {
            std::printf("capture: run %d made no note (hot key %s)\n", run,
                        arrived >= 0 ? "arrived" : "lost");
            return 1;
        }
        const bool onDisk = QFileInfo::exists(session.notes().BodyPath(notes->Items(0)));
        const QString caption = notes->Items(0)->Items(NotesStore::ncCaption)->Text();
        const bool inList = page.ShownTable() == notes && notes->ItemCount() == before + 1 &&
                            page.List().FilledCell(0, 1).Text == caption;
        if (!onDisk || !inList || session.notes().ReadTextBody(notes->Items(0)).text != text) {
            std::printf("capture: run %d: note missing on disk or in the list\n", run);
            return 1;
        }
        if (run > 0) { // the first run warms the caches
            fromPress.push_back((filed - pressed) / 1e6);
            fromArrival.push_back((filed - arrived) / 1e6);
        }
        waitFor([] { return false; }, 150); // let go of the keys between runs
    }
    target.kill();
    target.waitForFinished();
    // xdotool's own start-up lies between the press and the event; the program's part
    // starts with the event.
    std::printf("capture: hot key event to note on disk and in the list, median of %d: %.1f ms "
                "(max %.1f ms; target <= 150 ms); from starting xdotool: %.1f ms\n",
                kRuns, median(fromArrival), *std::max_element(fromArrival.begin(), fromArrival.end()),
                median(fromPress));
    return 0;
}
