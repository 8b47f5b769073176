// Runs twice: as it is and with QT_SCALE_FACTOR=2 (controls_tests_scale2), where
// Qt's offscreen screen of 800x600 pixels is 400x300 in widget units.
#include "controls/WorkAreaFit.h"

#include "controls/ProgramStyle.h"

#include <QDialog>
#include <QMenu>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

class WorkAreaFitTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { WorkAreaFit::install(); }
    QRect work() const { return QGuiApplication::primaryScreen()->availableGeometry(); }
};

TEST_F(WorkAreaFitTest, AWindowTooLargeForTheScreenOpensInside) {
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.move(work().topLeft() + QPoint(100, -50));
    window.resize(work().size() * 2);
    window.show();
    EXPECT_TRUE(work().contains(window.geometry())) << window.geometry().width() << "x" << window.geometry().height();
    EXPECT_EQ(window.size(), work().size());

    // Only the first show: after that the window stays where the user puts it.
    window.hide();
    window.move(work().topLeft() - QPoint(40, 0));
    window.show();
    EXPECT_EQ(window.x(), work().x() - 40);
}

TEST_F(WorkAreaFitTest, ADialogKeepsItsButtonsOnTheScreen) {
    QWidget parent;
    parent.resize(200, 150);
    parent.show();
    QDialog dialog(&parent);
    auto* layout = new QVBoxLayout(&dialog);
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    // A row that asks for more than the screen's width.
    auto* wide = new QWidget(&dialog);
    wide->setMinimumWidth(work().width() + 200);
    layout->addWidget(wide);
    layout->addStretch();
    layout->addWidget(ok);
    dialog.resize(900, 1200);
    dialog.show();
    const QRect frame = dialog.geometry();
    EXPECT_TRUE(work().contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                        << frame.height();
    EXPECT_TRUE(work().contains(QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size())));
    // Room was kept for a title bar above the dialog.
    EXPECT_GT(frame.y(), work().y());
}

TEST_F(WorkAreaFitTest, PopupsAreLeftAlone) {
    QWidget popup(nullptr, Qt::Popup);
    popup.setGeometry(QRect(work().topLeft(), work().size() + QSize(50, 50)));
    popup.show();
    EXPECT_EQ(popup.size(), work().size() + QSize(50, 50));
}

// A menu longer than the screen (a context menu at scale 2, a long list of skins)
// scrolls within the screen, wherever it opens, instead of spreading columns past
// its edge or running off its bottom.
TEST_F(WorkAreaFitTest, MenusOfTheProgramStyleStayOnTheScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    ProgramStyle style;
    for (const int items : {8, 60}) {
        for (const QPoint at : {screen.topLeft(), screen.center(), screen.bottomRight() - QPoint(20, 20)}) {
            QMenu menu;
            menu.setStyle(&style);
            for (int i = 0; i < items; ++i)
                menu.addAction(QStringLiteral("Item number %1").arg(i));
            menu.popup(at);
            // Qt may place a menu a pixel or two off the point it was given.
            const QRect shown = menu.geometry();
            EXPECT_TRUE(screen.contains(shown.topLeft()) && shown.right() <= screen.right() &&
                        shown.height() <= screen.height())
                << items << " items at " << at.x() << "," << at.y() << ": " << shown.x() << "," << shown.y() << " "
                << shown.width() << "x" << shown.height();
            menu.hide();
        }
    }
}

} // namespace
