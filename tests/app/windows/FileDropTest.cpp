/*
 * Tests how local files are taken from a drag-and-drop and handed on. LocalFilesOfDrop is checked
 * alone on URL lists, plain text and null. FileDropFilter is then installed on a plain widget and
 * fed drag-enter and drop events built by hand. Its OnFiles callback collects each drop's file
 * list for the checks.
 */
#include "app/windows/FileDropFilter.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// The caller owns the returned object; the tests hold it in a unique_ptr.
QMimeData* urlData(const QList<QUrl>& urls) {
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

TEST(LocalFilesOfDrop, KeepsLocalFilesInOrderAndSkipsOtherLinks) {
    const QString longName = "/tmp/" + QString(300, u'n') + ".txt";
    std::unique_ptr<QMimeData> data(
        urlData({QUrl::fromLocalFile("/tmp/b.txt"), QUrl("https://example.org/a.txt"),
                 QUrl::fromLocalFile("/tmp/dir with space/a.txt"), QUrl::fromLocalFile(longName),
                 QUrl::fromLocalFile("/tmp/picture.png")}));
    // The web URL is skipped and the others keep their order, including a path with spaces and a
    // file name 300 characters long.
    EXPECT_EQ(LocalFilesOfDrop(data.get()),
              (QStringList{"/tmp/b.txt", "/tmp/dir with space/a.txt", longName, "/tmp/picture.png"}));

    QMimeData text;
    text.setText("/tmp/b.txt");
    // Text that looks like a path is not a file URL, and a null pointer also gives an empty list.
    EXPECT_TRUE(LocalFilesOfDrop(&text).isEmpty());
    EXPECT_TRUE(LocalFilesOfDrop(nullptr).isEmpty());
}

class FileDropFilterTest : public testing::Test {
protected:
    void SetUp() override {
        window.resize(200, 150);
        // Creating the filter is what makes the window accept drops, as the first drop test
        // checks.
        filter = new FileDropFilter(&window);
        filter->OnFiles = [this](const QStringList& files) { received.append(files); };
    }
    // Builds both events but sends only the one asked for. The return value is whether the window
    // accepted it.
    bool send(QEvent::Type type, const QMimeData* data) {
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                              Qt::NoModifier);
        QDropEvent drop(QPointF(50, 50), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                        Qt::NoModifier, type);
        QDropEvent* event = type == QEvent::DragEnter ? &enter : &drop;
        QApplication::sendEvent(&window, event);
        return event->isAccepted();
    }

    QWidget window;
    FileDropFilter* filter = nullptr;
    QList<QStringList> received;
};

TEST_F(FileDropFilterTest, FileDropsAreAcceptedAndHandedOnInOrder) {
    EXPECT_TRUE(window.acceptDrops());
    std::unique_ptr<QMimeData> files(
        urlData({QUrl::fromLocalFile("/tmp/2.txt"), QUrl::fromLocalFile("/tmp/1.txt")}));
    EXPECT_TRUE(send(QEvent::DragEnter, files.get()));
    EXPECT_TRUE(send(QEvent::Drop, files.get()));
    ASSERT_EQ(received.size(), 1);
    // Both files arrive in one call, in the order dropped rather than sorted.
    EXPECT_EQ(received[0], (QStringList{"/tmp/2.txt", "/tmp/1.txt"}));
}

TEST_F(FileDropFilterTest, DropsWithoutLocalFilesAreRefused) {
    std::unique_ptr<QMimeData> web(urlData({QUrl("https://example.org/a.txt")}));
    QMimeData text;
    text.setText("just text");
    for (const QMimeData* data :
         {static_cast<const QMimeData*>(web.get()), static_cast<const QMimeData*>(&text)}) {
        // Web-only and text-only data are refused at drag-enter and at drop, and nothing is handed
        // on.
        EXPECT_FALSE(send(QEvent::DragEnter, data));
        EXPECT_FALSE(send(QEvent::Drop, data));
    }
    EXPECT_TRUE(received.isEmpty());
}

} // namespace
